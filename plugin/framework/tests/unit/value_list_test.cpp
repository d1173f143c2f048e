// The value list: one entry per single value, formatted for the windows.
#include "plugin/framework/WTValueList.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

#include <cmath>

#include <wx/fileconf.h>
#include <wx/sstream.h>

using namespace ovk;
using ovk::test::WTScriptedController;

TEST(ValueList, OneEntryPerElementInRequestOrder)
{
    WTValueList list;
    const WTRequest plain = WTScriptedController::MakeRequest("Urms", 1);
    const WTRequest range = WTScriptedController::MakeRequest("HU", 2, 2, 4);
    list.SetRequests({plain, range, WTRequest()});
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetEntry(0)->requestIndex, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(list.GetEntry(i)->requestIndex, 1);
    EXPECT_EQ(list.IndexOfRequest(range), 1);
    // An unset request equals anything, so the one at the end catches what nothing else does.
    EXPECT_EQ(list.IndexOfRequest(WTScriptedController::MakeRequest("P", 1)), 4);
    list.SetRequests({plain, range});
    EXPECT_EQ(list.IndexOfRequest(WTScriptedController::MakeRequest("P", 1)), 0);
    EXPECT_EQ(list.GetLabel(0), plain.GetLabel(0));
    EXPECT_EQ(list.GetLabel(3), range.GetLabel(2));
    EXPECT_TRUE(list.GetLabel(4).empty());
    EXPECT_EQ(list.GetEntry(-1), nullptr);
}

TEST(ValueList, ValuesShowSixDigitsWithACommaAndNoUnit)
{
    WTValueList list;
    list.SetRequests({WTScriptedController::MakeRequest("Urms", 1, -1, -1, "V")});
    EXPECT_EQ(list.Format(0, 1234.5), "1,23450E3");
    EXPECT_EQ(list.Format(0, 230.0), "230,000");
    EXPECT_EQ(list.Format(0, NAN), "----");
    EXPECT_TRUE(list.Format(1, 1.0).empty());
    list.GetEntry(0)->formatter.SetWithUnit(true);
    EXPECT_TRUE(list.Format(0, 230.0).EndsWith("V"));
}

// The user's number format reaches the numbers; a bit field keeps all its characters.
TEST(ValueList, TheChosenNumberFormatAppliesToNumbersOnly)
{
    WTValueList list;
    WTRequest bits = WTScriptedController::MakeRequest("STAT", 1);
    bits.SetDatatype(8);
    list.SetRequests({WTScriptedController::MakeRequest("Urms", 1, -1, -1, "V"), bits});
    list.SetNumberFormat(WTNumberFormat(4, '.'));
    EXPECT_EQ(list.Format(0, 230.456789), "230.5");
    EXPECT_EQ(list.Format(0, 1234.5), "1.235E3");
    EXPECT_EQ(list.Format(1, 5), "101000");
    // Kept through the next request list.
    list.SetRequests({WTScriptedController::MakeRequest("Irms", 1, -1, -1, "A")});
    EXPECT_EQ(list.Format(0, 0.012345678), "12.35E-3");
}

// What a plug-in makes of the stored format, as the controller's options write it or as a hand
// edit leaves it: anything unusable keeps its default and is named.
TEST(ValueList, TheStoredNumberFormatIsReadWithItsDefaults)
{
    struct Case
    {
        const char* file;
        int digits;
        char separator;
        const char* problem; // a part of the named problem; empty: none
    };
    const Case cases[] = {
        {"", 6, ',', ""},
        {"[settings]\nnumdigits=3\ndecimalseparator=.\n", 3, '.', ""},
        {"[settings]\nnumdigits=6\ndecimalseparator=,\n", 6, ',', ""},
        {"[settings]\nnumdigits=2\n", 6, ',', "numdigits=\"2\""},
        {"[settings]\nnumdigits=7\ndecimalseparator=.\n", 6, '.', "numdigits=\"7\""},
        {"[settings]\nnumdigits=four\n", 6, ',', "numdigits"},
        {"[settings]\nnumdigits=5\ndecimalseparator=;\n", 5, ',', "decimalseparator=\";\""},
        {"[settings]\ndecimalseparator=..\n", 6, ',', "decimalseparator"},
    };
    for (const Case& c : cases) {
        wxStringInputStream in(c.file);
        wxFileConfig config(in);
        wxString problem;
        const WTNumberFormat format = WTNumberFormat::Read(config, &problem);
        EXPECT_EQ(format.GetDigits(), c.digits) << c.file;
        EXPECT_EQ(format.GetSeparator(), c.separator) << c.file;
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.empty()) << c.file << problem;
        else
            EXPECT_NE(problem.Find(c.problem), wxNOT_FOUND) << c.file << problem;
    }
}
