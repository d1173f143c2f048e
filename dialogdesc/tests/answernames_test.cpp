// The names a Ranges page gives the answers of its choices, for instruments that answer a
// range with its value and for those that answer with its place in the page's list.
#include "dialogdesc/KMXDAnswerNames.h"

#include <gtest/gtest.h>

namespace {

// A page as an instrument with an "Auto" entry first in each list describes it.
const char* const kRanges = "BOXSIZER ORIENT=1 ID=100 CHILDREN=2\n"
                            "  CHOICE ID=110 ACTIVE=3 CHILDREN=4\n"
                            "    OPTION LABEL='Auto' IFACE='URNG1 AUTO'\n"
                            "    OPTION LABEL='150' IFACE='URNG1 150'\n"
                            "    OPTION LABEL='300' IFACE='URNG1 300'\n"
                            "    OPTION LABEL='600' IFACE='URNG1 600'\n"
                            "  CHOICE ID=120 CHILDREN=4\n"
                            "    OPTION LABEL='Auto' IFACE='IRNG AUTO'\n"
                            "    OPTION LABEL='1 A' IFACE='IRNG 1'\n"
                            "    OPTION LABEL='5 A' IFACE='IRNG 5'\n"
                            "    OPTION LABEL='20 A' IFACE='IRNG 20'\n";

TEST(AnswerNames, AValueOrItsPlaceNamesTheOption)
{
    KMXDAnswerNames names;
    ASSERT_TRUE(names.AddPage(kRanges));
    struct Case
    {
        const char* query;
        const char* answer;
        const char* named; // nullptr: not named
    };
    const Case cases[] = {
        {"URNG1?", "600", "600"},      {"URNG1?", "6.000E+02", "600"}, {"URNG1?", "3", "600"},
        {"urng7?", "1", "150"},        {"URNG1?", "auto", "Auto"},     {"URNG1?", " 0\n", "Auto"},
        {"IRNG2?", "3", "20 A"},       {"IRNG2?", "5", "5 A"},         {"IRNG2?", "1", "1 A"},
        {"URNG1?", "4", nullptr},      {"URNG1?", "-1", nullptr},      {"URNG1?", "", nullptr},
        {"URNG1?", "read error", nullptr},
        {"URNG1", "3", nullptr},       {"UAM1?", "1", nullptr},        {"?", "1", nullptr},
    };
    for (const Case& c : cases) {
        wxString named = "unchanged";
        EXPECT_EQ(names.Name(c.query, c.answer, named), c.named != nullptr) << c.query << " " << c.answer;
        EXPECT_EQ(named, c.named ? wxString(c.named) : wxString("unchanged")) << c.query << " " << c.answer;
    }
}

TEST(AnswerNames, APageThatDoesNotParseNamesNothing)
{
    KMXDAnswerNames names;
    EXPECT_FALSE(names.AddPage("CHOICE ID=1 CHILDREN=2\n  OPTION LABEL='a' IFACE='X 1'\n"));
    EXPECT_TRUE(names.IsEmpty());
    wxString named;
    EXPECT_FALSE(names.Name("X?", "1", named));
}

} // namespace
