/*
 * Checks which channels the KMX8 and KMX6 drivers report for a given wiring answer. Each table row
 * scripts the answers of a fresh driver's io; the driver's getters then query it, and the channel
 * numbers they derive are compared as ordered lists. No instrument takes part, so a query whose
 * text changes in a driver has to change in these scripts too.
 */
#include "instrument/tests/DriverFixture.h"

#include <gtest/gtest.h>

using wttest::ScriptedDriver;
using wttest::ScriptedIO;

namespace {

// Every wiring answer of a KMX8 group, in the first and in the second group, with the other
// group unwired: the present channels (four physical ones) and the calculated ones.
TEST(ChannelLayout, Kmx8ChannelsByWiringAnswer)
{
    const struct
    {
        const char* wiring;
        std::vector<int> group0, group1; // added after the physical channels
        std::vector<int> calc0, calc1;
        // What the group adds to GetWiringGroupCount, while the other group answers -1 and adds
        // nothing. The count does not follow from the channels: code 7 adds no channel but counts
        // 2.
        int weight;
    } table[] = {
        {"-1", {}, {}, {}, {}, 0},
        {"0", {15}, {17}, {}, {}, 1},
        {"1", {15}, {17}, {}, {}, 2},
        {"11", {15}, {17}, {}, {}, 1},
        {"2", {9, 10, 15, 16}, {12, 13, 17, 18}, {9, 10}, {12, 13}, 2},
        {"3", {9, 10, 11, 15}, {12, 13, 14, 17}, {9, 10, 11}, {12, 13, 14}, 2},
        {"4", {9, 10, 11, 15}, {12, 13, 14, 17}, {9, 10, 11}, {12, 13, 14}, 2},
        {"5", {9, 10, 11, 15}, {12, 13, 14, 17}, {9, 10, 11}, {12, 13, 14}, 2},
        {"12", {9, 10, 11, 15}, {12, 13, 14, 17}, {9, 10, 11}, {12, 13, 14}, 1},
        {"13", {9, 10, 11, 15}, {12, 13, 14, 17}, {9, 10, 11}, {12, 13, 14}, 1},
        {"14", {9, 10, 11, 15}, {12, 13, 14, 17}, {9, 10, 11}, {12, 13, 14}, 1},
        {"9", {9, 15}, {12, 17}, {9}, {12}, 1},
        {"15", {9, 11, 15}, {12, 14, 17}, {9, 11}, {12, 14}, 2},
        {"7", {}, {}, {}, {}, 2},
    };
    for (const auto& row : table) {
        for (int group = 0; group < 2; ++group) {
            // A new driver for each row and group: the channel list is kept once it has been read,
            // so a reused driver could report the previous row's layout.
            ScriptedDriver k8("KMX8");
            for (int n = 1; n <= 8; ++n)
                k8.io.Answer("IDNI" + std::to_string(n) + "?",
                             ScriptedIO::Text(n <= 4 ? "Channel" : "Channel not available"));
            k8.io.Answer("WIRE? 0", ScriptedIO::Text(group == 0 ? row.wiring : "-1"));
            k8.io.Answer("WIRE? 1", ScriptedIO::Text(group == 1 ? row.wiring : "-1"));
            std::vector<int> expected = {1, 2, 3, 4};
            // Code 2 in group 1 gives 1 to 4, then 12, 13, 17, 18. Only 12 and 13 of the added
            // ones are calculated channels.
            const std::vector<int>& added = group == 0 ? row.group0 : row.group1;
            expected.insert(expected.end(), added.begin(), added.end());
            EXPECT_EQ(k8->GetChannels(), expected) << row.wiring << " in group " << group;
            EXPECT_EQ(k8->GetCalculatedChannels(), group == 0 ? row.calc0 : row.calc1) << row.wiring;
            EXPECT_EQ(k8->GetWiringGroupCount(), row.weight) << row.wiring;
            EXPECT_EQ(k8->GetPowerChannels(), (std::vector<int>{1, 2, 3, 4}));
        }
    }
}

TEST(ChannelLayout, Kmx6CalculatedChannelsByWiringAnswer)
{
    const struct
    {
        const char* wiring;
        std::vector<int> calculated;
    } table[] = {{"2", {5, 6}},
                 {"3", {5, 6, 7}},
                 {"4", {5, 6, 7}},
                 {"5", {5, 6, 7}},
                 {"6", {5, 6, 7, 8, 9, 10, 11, 12}},
                 {"7", {5, 6, 7, 8, 9, 10, 11, 12}},
                 {"0", {}},
                 {"-1", {}}};
    for (const auto& row : table) {
        ScriptedDriver k6("KMX6");
        k6.io.Answer("WIRE?", ScriptedIO::Text(row.wiring));
        EXPECT_EQ(k6->GetCalculatedChannels(), row.calculated) << row.wiring;
        // Unlike on the KMX8, the calculated channels stay out of this list: code 6 yields 5 to 12
        // above and still 1 to 4 here.
        EXPECT_EQ(k6->GetChannels(), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(k6->GetPowerChannels(), (std::vector<int>{1, 2, 3, 4}));
    }
}

} // namespace
