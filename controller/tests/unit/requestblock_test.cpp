/*
 * Exercises the bookkeeping of shared list requests: a block keeps one range per entry and owner,
 * and derives from them its query bounds, its user count and the groups it could be split into.
 * Ranges come in through AddRange and go out through RemoveRange or RemoveOwner. RemoveRange
 * returns before/after pairs, which the tests pass to the plug-in's own list with ApplyChanges so
 * that both sides agree again. Owners are plain pointers to connections on the test's stack, and
 * blocks returned by SplitGroups belong to the caller.
 */
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTRequestBlock.h"

#include <gtest/gtest.h>

using namespace ovk;

namespace {

// Bounds of -1 and -1 make a plain value instead of a list. The channel matters for lookups: the
// same name on channel 2 is a different request.
WTRequest ListRequest(const char* name, int first, int last, int channel = 1)
{
    WTRequest r;
    r.Set(name, name, KMXModeSet(static_cast<int>(KMXModeSet::AllModes)), 2, "V", channel, first, last);
    return r;
}

// Drops the owner and keeps the order, so results can be compared with literal pairs; where
// ownership matters it is checked separately.
std::vector<std::pair<int, int>> Spans(const std::vector<WTRequestRange>& ranges)
{
    std::vector<std::pair<int, int>> out;
    for (const WTRequestRange& r : ranges)
        out.emplace_back(r.first, r.last);
    return out;
}

using Spanlist = std::vector<std::pair<int, int>>;

} // namespace

// Both bounds are inclusive: taking 3 to 5 out of 0 to 10 leaves 0 to 2 and 6 to 10, and a shared
// end such as 0 already overlaps. Without an overlap the whole range is left.
TEST(WTRequestRange, SubtractAndOverlap)
{
    WTPluginConnection a(1001, -1), b(1002, -1);
    struct Case
    {
        WTRequestRange self, other;
        bool overlaps;
        Spanlist rest;
    };
    const Case cases[] = {
        {{0, 10, &a}, {3, 5, &a}, true, {{0, 2}, {6, 10}}},
        {{3, 5, &a}, {0, 10, &a}, true, {}},
        {{0, 10, &a}, {8, 12, &a}, true, {{0, 7}}},
        {{0, 10, &a}, {-2, 0, &a}, true, {{1, 10}}},
        {{0, 10, &a}, {0, 10, &a}, true, {}},
        {{0, 10, &a}, {11, 12, &a}, false, {{0, 10}}}, // touching is not overlapping
        {{0, 10, &a}, {3, 5, &b}, false, {{0, 10}}},   // owners never subtract
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.self.Overlaps(c.other), c.overlaps) << c.self.first << ".." << c.self.last;
        const auto rest = c.self.Subtract(c.other);
        EXPECT_EQ(Spans(rest), c.rest) << c.self.first << ".." << c.self.last << " - " << c.other.first;
        // What remains still belongs to the range it was cut from.
        for (const WTRequestRange& r : rest)
            EXPECT_EQ(r.owner, c.self.owner);
    }
}

TEST(WTRequestBlock, AddRangeKeepsOnlyWhatTheOwnerLacks)
{
    WTPluginConnection a(1001, -1), b(1002, -1);
    WTRequestBlock block(ListRequest("HARM", 2, 4));
    block.AddRange({2, 4, &a});
    block.AddRange({8, 9, &a});
    block.AddRange({3, 12, &b});
    // Users are counted per range, not per owner: a has two ranges and b one. The bounds given to
    // the constructor add no user.
    ASSERT_EQ(block.users, 3);

    // Owner a already holds 2 to 4 and 8 to 9, so 0 to 10 leaves the gaps 0 to 1, 5 to 7 and 10.
    // The range of b covers some of these but does not count for a. Each gap is a range of its
    // own, which takes the users from 3 to 6.
    const auto added = block.AddRange({0, 10, &a});
    EXPECT_EQ(Spans(added), (Spanlist{{0, 1}, {5, 7}, {10, 10}}));
    EXPECT_EQ(block.users, 6);
    EXPECT_EQ(block.request.GetMinList(), 0);
    EXPECT_EQ(block.request.GetMaxList(), 12);

    EXPECT_TRUE(block.AddRange({2, 4, &a}).empty()) << "nothing new for a";
    EXPECT_EQ(block.users, 6);
    EXPECT_TRUE(block.HasOwner(&b));
}

TEST(WTRequestBlock, BoundsAndGroups)
{
    WTPluginConnection a(1001, -1), b(1002, -1);
    struct Case
    {
        Spanlist ranges;
        int groups;
        int min, max;
    };
    const Case cases[] = {
        {{{0, 4}, {5, 9}}, 1, 0, 9},              // touching ranges join
        {{{0, 4}, {6, 9}}, 2, 0, 9},
        {{{6, 9}, {0, 20}, {30, 31}}, 2, 0, 31},  // nested and apart
        {{{120, 130}}, 1, 100, 130},              // the minimum search starts at 100
        {{{0, 2}, {10, 12}, {3, 9}}, 1, 0, 12},   // the middle range closes the gap
    };
    for (const Case& c : cases) {
        // The 0 and 0 given here do not hold the bounds down: the case starting at 120 ends with a
        // minimum of 100.
        WTRequestBlock block(ListRequest("HARM", 0, 0));
        bool first = true;
        for (const auto& [f, l] : c.ranges) {
            // Owners alternate from range to range, so the expected groups show that ranges join
            // across owners.
            block.AddRange({f, l, first ? &a : &b});
            first = !first;
        }
        EXPECT_EQ(block.CountGroups(), c.groups) << c.ranges.front().first;
        EXPECT_EQ(block.request.GetMinList(), c.min);
        EXPECT_EQ(block.request.GetMaxList(), c.max);
        const auto groups = block.SplitGroups();
        ASSERT_EQ(static_cast<int>(groups.size()), c.groups);
        // Summed over the groups, the moves must equal the block's ranges, so none is lost or
        // moved twice.
        size_t moved = 0;
        for (const WTBlockGroup& g : groups) {
            EXPECT_EQ(g.block->users, static_cast<int>(g.block->ranges.size()));
            for (const WTRangeMove& m : g.moves) {
                // A move changes the block an entry points to, not where its range starts, so a
                // plug-in can find its entry by the old block.
                EXPECT_EQ(m.change.before.block, &block);
                EXPECT_EQ(m.change.after.block, g.block);
                EXPECT_EQ(m.change.before.first, m.change.after.first);
            }
            moved += g.moves.size();
            // The new blocks are owned by the caller; the moves refer to them, so they are deleted
            // last.
            delete g.block;
        }
        EXPECT_EQ(moved, c.ranges.size());
        EXPECT_EQ(block.ranges.size(), c.ranges.size()) << "the split block is left as it was";
    }
}

// The ranges are added as 30, 0, 7, so the result shows sorting by value and not by insertion.
TEST(WTRequestBlock, SplitGroupsInAscendingOrder)
{
    WTPluginConnection a(1001, -1);
    WTRequestBlock block(ListRequest("HARM", 0, 0));
    block.AddRange({30, 40, &a});
    block.AddRange({0, 3, &a});
    block.AddRange({7, 10, &a});
    const auto groups = block.SplitGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].block->request.GetMinList(), 0);
    EXPECT_EQ(groups[1].block->request.GetMinList(), 7);
    EXPECT_EQ(groups[2].block->request.GetMaxList(), 40);
    for (const WTBlockGroup& g : groups)
        delete g.block;
}

TEST(WTRequestBlock, RemoveRangeReportsChangesThatTheListApplies)
{
    WTPluginConnection a(1001, -1), b(1002, -1);
    WTRequestBlock block(ListRequest("HARM", 0, 10));
    block.AddRange({0, 10, &a});
    block.AddRange({20, 25, &a});
    block.AddRange({5, 20, &b});
    // The plug-in's list must mirror the ranges a holds in the block, because changes are matched
    // to its entries by their `before`.
    a.requests.AppendRequests({{&block, 0, 10}, {&block, 20, 25}});

    // A middle piece: two changes with the same before.
    auto changes = block.RemoveRange({3, 5, &a});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].before, (WTPluginRequest{&block, 0, 10}));
    EXPECT_EQ(changes[1].before, (WTPluginRequest{&block, 0, 10}));
    EXPECT_EQ(changes[0].after, (WTPluginRequest{&block, 0, 2}));
    EXPECT_EQ(changes[1].after, (WTPluginRequest{&block, 6, 10}));
    EXPECT_EQ(block.users, 4);
    // Two changes share one `before`: the entry becomes the first piece and the second is inserted
    // right behind it, which pushes 20 to 25 to index 2.
    a.requests.ApplyChanges(changes);
    ASSERT_EQ(a.requests.size(), 3u);
    EXPECT_EQ(a.requests.entries[0], (WTPluginRequest{&block, 0, 2}));
    EXPECT_EQ(a.requests.entries[1], (WTPluginRequest{&block, 6, 10}));
    EXPECT_EQ(a.requests.entries[2], (WTPluginRequest{&block, 20, 25}));

    // Across two ranges of a, from the last to the first; b's range is not a's to lose.
    changes = block.RemoveRange({8, 22, &a});
    // Each range is trimmed, none vanishes: 20 to 25 loses up to 22 and keeps 23 to 25, while 6 to
    // 10 keeps 6 to 7.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].after, (WTPluginRequest{&block, 23, 25}));
    EXPECT_EQ(changes[1].after, (WTPluginRequest{&block, 6, 7}));
    a.requests.ApplyChanges(changes);
    EXPECT_EQ(a.requests.entries[1], (WTPluginRequest{&block, 6, 7}));
    EXPECT_EQ(a.requests.entries[2], (WTPluginRequest{&block, 23, 25}));

    // A whole range goes: the entry goes.
    changes = block.RemoveRange({0, 2, &a});
    ASSERT_EQ(changes.size(), 1u);
    // A first bound of -1 in `after` marks an entry to be dropped, as nothing of the range is
    // left.
    EXPECT_EQ(changes[0].after.first, -1);
    a.requests.ApplyChanges(changes);
    EXPECT_EQ(a.requests.size(), 2u);
    EXPECT_EQ(block.users, 3);
    // The bounds shrink to what is still held: 5 comes from b's range, 25 from a's last piece.
    EXPECT_EQ(block.request.GetMinList(), 5);
    EXPECT_EQ(block.request.GetMaxList(), 25);

    block.RemoveOwner(&a);
    EXPECT_EQ(block.users, 1);
    EXPECT_EQ(Spans(block.ranges), (Spanlist{{5, 20}}));
}

// Being held counts as a user of its own, hence 3 with two plug-ins. A plain range is already -1
// to -1, so its removal reports equal `before` and `after`; removing it a second time reports
// nothing.
TEST(WTRequestBlock, PlainValuesCountUsers)
{
    WTPluginConnection a(1001, -1), b(1002, -1);
    WTRequest plain = ListRequest("P", -1, -1);
    WTRequestBlock block(plain, true);
    EXPECT_TRUE(block.IsHeld());
    block.AddRange({-1, -1, &a});
    block.AddRange({-1, -1, &b});
    EXPECT_EQ(block.users, 3);
    EXPECT_EQ(block.CountGroups(), 1);
    auto changes = block.RemoveRange({-1, -1, &a});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].before, changes[0].after);
    EXPECT_TRUE(block.RemoveRange({-1, -1, &a}).empty());
    EXPECT_EQ(block.users, 2);
    EXPECT_TRUE(block.IsHeld());
    EXPECT_EQ(block.request.GetMinList(), -1);
}

TEST(WTRequestBlock, HeldBlockCoversItsOwnAndEveryPluginRange)
{
    WTPluginConnection a(1001, -1);
    WTRequestBlock block(ListRequest("HARM", 4, 6), true);
    block.AddRange({10, 20, &a});
    EXPECT_EQ(block.request.GetMinList(), 4);
    EXPECT_EQ(block.request.GetMaxList(), 20) << "a plug-in range is never outside the query";
    // The gap from 7 to 9 would otherwise make two groups.
    EXPECT_EQ(block.CountGroups(), 1) << "a held block does not split";
    block.RemoveOwner(&a);
    EXPECT_EQ(block.request.GetMinList(), 4);
    EXPECT_EQ(block.request.GetMaxList(), 6) << "the controller's range stays";
    block.AddRange({0, 2, &a});
    // After the release the held range 4 to 6 no longer counts, and the bounds follow the
    // plug-in's 0 to 2 alone.
    block.Release();
    EXPECT_FALSE(block.IsHeld());
    EXPECT_EQ(block.request.GetMinList(), 0);
    EXPECT_EQ(block.request.GetMaxList(), 2);
}

TEST(WTPluginRequestList, FindReplaceCollect)
{
    WTPluginConnection a(1001, -1);
    WTRequestBlock harm(ListRequest("HARM", 0, 20));
    WTRequestBlock other(ListRequest("HARM", 40, 50));
    WTRequestBlock plain(ListRequest("P", -1, -1));
    a.requests.AppendRequests({{&harm, 0, 5}, {&plain, -1, -1}, {&harm, 10, 12}, {&other, 40, 41}});

    EXPECT_EQ(a.requests.FindBlock(ListRequest("P", -1, -1)), &plain);
    EXPECT_EQ(a.requests.FindBlock(ListRequest("P", -1, -1, 2)), nullptr);
    EXPECT_EQ(a.requests.FindBlock(ListRequest("HARM", 0, 20)), &harm);

    // The search goes by the entries' ranges: 4 to 41 meets 0 to 5, 10 to 12 and 40 to 41, the
    // first two in the same block. A request for 6 to 9 finds nothing, although the block itself
    // spans 0 to 20.
    const auto blocks = a.requests.CollectBlocks(ListRequest("HARM", 4, 41));
    EXPECT_EQ(blocks, (std::vector<WTRequestBlock*>{&harm, &other})) << "each block once";
    EXPECT_TRUE(a.requests.CollectBlocks(ListRequest("HARM", 6, 9)).empty());
    EXPECT_EQ(a.requests.CollectBlocks(ListRequest("P", -1, -1)), (std::vector<WTRequestBlock*>{&plain}));

    // The entry is exchanged in place, so its position in the list stays the same.
    a.requests.ReplaceRequest({{&harm, 10, 12}, {&other, 10, 12}});
    EXPECT_EQ(a.requests.entries[2], (WTPluginRequest{&other, 10, 12}));
    a.requests.ReplaceRequest({{&harm, 99, 99}, {&other, 1, 1}}); // no such entry
    EXPECT_EQ(a.requests.size(), 4u);
    // The request made from an entry carries the entry's own bounds, here 0 to 5, not those of its
    // block.
    EXPECT_EQ(a.requests.entries[0].ToRequest().GetMaxList(), 5);
}
