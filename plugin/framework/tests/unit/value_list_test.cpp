// The value list: one entry per single value, formatted for the windows.
#include "plugin/framework/WTValueList.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

#include <cmath>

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
