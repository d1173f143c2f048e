/*
 * Checks how a WTRequestList turns the requests of several plug-ins and of the controller into
 * blocks, one query line for the instrument and a layout for each plug-in. A request is looked up
 * in the catalogue, then joined with blocks of the same value and channel that it overlaps or
 * touches, or given a new block. Each plug-in entry points to the block that carries it, so a
 * merge, shrink or split has to update those pointers along with the offsets. The expected numbers
 * depend on the order of calls, because blocks stand in the query in the order they were added and
 * a merged or split block moves to the end.
 */
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTRequestList.h"
#include "instrument/catalogue/KMXCommandDatabase.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <cstdlib>

using namespace ovk;

namespace {

const KMXModeSet kAll(static_cast<int>(KMXModeSet::AllModes));

// Builds one catalogue row. A first and last of -1 make a plain value, while a range such as 0 to
// 99 makes a list. Without a query text the name itself is the text sent to the instrument.
KMXValueEntry Entry(const char* name, int channels, int first, int last, int datatype = 2,
                    KMXModeSet modes = kAll, const char* query = nullptr)
{
    return KMXValueEntry(KMXMeasuringValue(name, "", "", modes, channels, 0, first, last, "V", "", datatype),
                         query ? query : name);
}

// The controller's two values, a plain value with three channels, harmonic lists, a text value,
// a value without modes and a script variable.
KMXValueEntryArray Catalogue()
{
    // Several tests depend on the order and details here: the model test keeps just the first two
    // rows, and the refusal test needs the text type of LABL, the empty mode set of DEAD and the
    // index fixed inside the query of myvar.
    return {Entry("DATE_MS", 0, -1, -1, 6, kAll, "*TST? 20"),
            Entry("TIME_MS", 0, -1, -1, 7, kAll, "*TST? 21"),
            Entry("UTRMS", 3, -1, -1),
            Entry("UHAM", 3, 0, 99),
            Entry("LABL", 3, -1, -1, 9),
            Entry("DEAD", 3, -1, -1, 2, KMXModeSet()),
            Entry("LONGVALUENAME", 3, 0, 3999),
            Entry("myvar", 0, 2, 2, 2, kAll, "VAR? (2:2)")};
}

// What a plug-in sends: its own request string, data type and unit, which never reach the
// instrument.
WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    WTRequest r;
    r.Set(name, "EVIL;RST", kAll, 9, "x", channel, first, last);
    return r;
}

// The controller's requests are added without a catalogue, so the query text and data type given
// here are the ones the list uses.
WTRequest Controller(const char* name, const char* query, int datatype)
{
    WTRequest r;
    r.Set(name, query, kAll, datatype, "", -1, -1, -1);
    return r;
}

struct ListFixture : ::testing::Test
{
    void SetUp() override
    {
        EXPECT_EQ(list.AddForController(Controller("DATE_MS", "*TST? 20", 6)), 7);
        EXPECT_EQ(list.AddForController(Controller("TIME_MS", "*TST? 21", 7)), 7);
    }
    int Add(WTPluginConnection& p, const WTRequest& r)
    {
        // The part that was really added is dropped here. A test that needs it calls AddForPlugin
        // itself.
        WTRequest added;
        return list.AddForPlugin(r, &p, added, catalogue);
    }
    // Gives offset and count pairs in the order the plug-in made its requests, not in block order.
    // Both are counted in values, so with the two controller values in front the next block begins
    // at offset 2.
    std::vector<std::pair<int, int>> Layout(const WTPluginConnection& p) const
    {
        std::vector<std::pair<int, int>> out;
        for (const wxSHMRange& r : list.GetLayout(&p))
            out.emplace_back(r.offset, r.count);
        return out;
    }
    // Every entry of every plug-in points to a block in the list, inside its bounds.
    void ExpectConsistent(std::initializer_list<const WTPluginConnection*> plugins) const
    {
        for (const WTPluginConnection* p : plugins)
            for (const WTPluginRequest& e : p->requests.entries) {
                const auto& blocks = list.GetBlocks();
                // The assertion leaves this helper before a pointer to a block no longer in the
                // list is followed in the range checks. It does not end the calling test, which
                // runs on after the failure.
                ASSERT_NE(std::find(blocks.begin(), blocks.end(), e.block), blocks.end());
                if (!e.IsPlain()) {
                    EXPECT_LE(e.block->request.GetMinList(), e.first);
                    EXPECT_GE(e.block->request.GetMaxList(), e.last);
                }
            }
    }

    KMXValueEntryArray catalogue = Catalogue();
    WTRequestList list;
    // The list keeps the addresses of these connections as requesters, and their entries point
    // back to its blocks, so neither side may be copied or moved during a test.
    WTPluginConnection a{1001, -1}, b{1002, -1}, c{1003, -1};
};

using Layouts = std::vector<std::pair<int, int>>;

} // namespace

TEST_F(ListFixture, ControllerValuesComeFirst)
{
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21\n");
    EXPECT_EQ(list.GetValueCount(), 2);
    // Two values at 32 bits each.
    EXPECT_EQ(list.GetBitCount(), 64);
    EXPECT_TRUE(list.GetRequesters().empty());
}

TEST_F(ListFixture, RequestsAreBuiltFromTheCatalogue)
{
    ASSERT_EQ(Add(a, Ask("UTRMS", 2)), 0);
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 0, 10)), 0);
    ASSERT_EQ(Add(b, Ask("myvar", -1, 2, 2)), 0);
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21;UTRMS2?;UHAM1? (00:10);VAR? (2:2)\n");
    // Index 2 is the first block behind the two controller values. Its text, type and unit are
    // those of the catalogue row, not the ones that Ask filled in.
    const WTRequest& r = list.GetBlocks()[2]->request;
    EXPECT_EQ(r.GetRequestString(), "UTRMS");
    EXPECT_EQ(r.GetDatatype(), 2);
    EXPECT_EQ(r.GetUnit(), "V");
    EXPECT_EQ(list.GetRequesters().size(), 2u);
}

TEST_F(ListFixture, RefusedRequestsChangeNothing)
{
    // The limit of one entry does not get in the way of the refusals below: they expect code 10,
    // and since none leaves an entry behind, the first good request afterwards still fits.
    a.maxValues = 1;
    struct Case
    {
        WTRequest request;
        int code;
    };
    const Case cases[] = {
        {Ask("NOPE", 1), 10},
        {Ask("UTRMS", 4), 10},             // three channels only
        {Ask("UHAM", 1, 90, 100), 10},     // outside the list
        {Ask("UHAM", 1, 5, 3), 10},        // not a range
        {Ask("UTRMS", 1, 0, 3), 10},       // a plain value asked as a list
        {Ask("LABL", 1), 10},              // text never arrives as an item
        {Ask("DEAD", 1), 10},              // no modes: no value count
        {Ask("myvar", -1, 0, 5), 10},      // a variable's query names its own index
    };
    // Comparing the whole query before and after catches a refused request that left a block
    // behind or widened one.
    const wxString before = list.BuildQuery();
    for (const Case& c : cases)
        EXPECT_EQ(Add(a, c.request), c.code) << c.request.GetValue() << " " << c.request.GetMinList();
    EXPECT_EQ(list.BuildQuery(), before);
    EXPECT_TRUE(a.requests.empty());
    EXPECT_TRUE(list.GetRequesters().empty());

    ASSERT_EQ(Add(a, Ask("UTRMS", 1)), 0);
    EXPECT_EQ(Add(a, Ask("UTRMS", 2)), 8) << "the plug-in's maximum counts entries";
    a.maxValues = 0;
    EXPECT_EQ(Add(a, Ask("UTRMS", 1)), 7);
    EXPECT_EQ(a.resultCode, 7);
    EXPECT_EQ(Add(b, Ask("UTRMS", 1)), 0) << "another plug-in shares the block";
    EXPECT_EQ(list.GetBlocks().size(), 3u);
}

TEST_F(ListFixture, OverlappingListsShareOneBlock)
{
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 0, 10)), 0);
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 5, 20)), 0);
    ASSERT_EQ(list.GetBlocks().size(), 3u);
    // The ranges 0 to 10 and 5 to 20 become one block 0 to 20 at offset 2. The plug-in b starts at
    // index 5 of it, hence offset 7, and 5 to 20 is 16 values.
    EXPECT_EQ(list.GetBlocks()[2]->request.GetMaxList(), 20);
    EXPECT_EQ(Layout(a), (Layouts{{2, 11}}));
    EXPECT_EQ(Layout(b), (Layouts{{7, 16}}));

    // a asks for a part that only b receives: it is a's now, not "already requested".
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 15, 18)), 0);
    EXPECT_EQ(Layout(a), (Layouts{{2, 11}, {17, 4}}));
    // The range 2 to 9 lies wholly in a's own 0 to 10, so nothing is new. What counts is the
    // plug-in's own entries, not what the block already covers.
    EXPECT_EQ(Add(a, Ask("UHAM", 1, 2, 9)), 7);
    // Partly new: only the new part is added.
    WTRequest added;
    ASSERT_EQ(list.AddForPlugin(Ask("UHAM", 1, 8, 30), &a, added, catalogue), 0);
    // The plug-in a holds 0 to 10 and 15 to 18, so 8 to 30 leaves two gaps, 11 to 14 and 19 to 30.
    // Both become entries, at offsets 2 + 11 = 13 and 2 + 19 = 21, but the request handed back
    // describes just the last one.
    EXPECT_EQ(added.GetMinList(), 19);
    EXPECT_EQ(added.GetMaxList(), 30);
    EXPECT_EQ(Layout(a), (Layouts{{2, 11}, {17, 4}, {13, 4}, {21, 12}}));
    ExpectConsistent({&a, &b});
}

TEST_F(ListFixture, AdjoiningRequestMergesBlocksAtTheEnd)
{
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 0, 20)), 0);
    ASSERT_EQ(Add(a, Ask("UTRMS", 1)), 0);
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 30, 40)), 0);
    ASSERT_EQ(list.GetBlocks().size(), 5u);
    // The range 21 to 29 touches 20 on one side and 30 on the other, so two blocks become one.
    ASSERT_EQ(Add(c, Ask("UHAM", 1, 21, 29)), 0);
    ASSERT_EQ(list.GetBlocks().size(), 4u);
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21;UTRMS1?;UHAM1? (00:40)\n");
    // The merged block now stands behind UTRMS, which moves up to offset 2, and the list starts at
    // 3. The entries of a keep their own order, so the larger offset comes first.
    EXPECT_EQ(Layout(a), (Layouts{{3, 21}, {2, 1}}));
    EXPECT_EQ(Layout(b), (Layouts{{33, 11}}));
    EXPECT_EQ(Layout(c), (Layouts{{24, 9}}));
    ExpectConsistent({&a, &b, &c});
}

TEST_F(ListFixture, RemovalsShrinkAndSplit)
{
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 0, 10)), 0);
    ASSERT_EQ(Add(c, Ask("UHAM", 1, 11, 12)), 0);
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 5, 20)), 0);
    // Kept to prove that a shrinking block stays the same object, since the entries of the other
    // plug-ins point to it.
    WTRequestBlock* block = list.GetBlocks()[2];
    std::vector<WTRequestRecord> changes;
    list.Remove(Ask("UHAM", 1, 5, 20), &b, changes);
    // Changes come in pairs, the entry before and the entry after, so one removed entry gives two
    // records.
    EXPECT_EQ(changes.size(), 2u);
    ASSERT_EQ(list.GetBlocks().size(), 3u);
    EXPECT_EQ(list.GetBlocks()[2], block) << "touching ranges stay one block";
    // Without b, the ranges 0 to 10 of a and 11 to 12 of c remain. They touch, so the block
    // shrinks from 20 to 12 and is not split.
    EXPECT_EQ(block->request.GetMaxList(), 12);
    EXPECT_EQ(list.GetRequesters().count(&b), 0u);
    changes.clear();
    list.Remove(Ask("UHAM", 1, 11, 12), &c, changes);
    EXPECT_EQ(block->request.GetMaxList(), 10);

    // A middle piece: two change pairs with one before, and the block splits in two at the end.
    ASSERT_EQ(Add(b, Ask("UTRMS", 3)), 0);
    changes.clear();
    list.Remove(Ask("UHAM", 1, 4, 6), &a, changes);
    ASSERT_EQ(changes.size(), 4u);
    // Even records hold the entry before, here 0 to 10 both times, and odd records hold what is
    // left of it: 0 to 3 and 7 to 10.
    EXPECT_EQ(WTRequest(changes[0]).GetMaxList(), 10);
    EXPECT_EQ(WTRequest(changes[2]).GetMaxList(), 10);
    EXPECT_EQ(WTRequest(changes[1]).GetMaxList(), 3);
    EXPECT_EQ(WTRequest(changes[3]).GetMinList(), 7);
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21;UTRMS3?;UHAM1? (00:03);UHAM1? (07:10)\n");
    // UTRMS3 takes offset 2, then 0 to 3 fills offsets 3 to 6 and 7 to 10 fills 7 to 10. The
    // indexes 4 to 6 are no longer queried, so the second offset follows directly on the first
    // piece.
    EXPECT_EQ(Layout(a), (Layouts{{3, 4}, {7, 4}}));
    ExpectConsistent({&a, &b});

    changes.clear();
    // Removing a range the plug-in does not hold is no error, so a caller has to look at the
    // changes to learn whether anything happened.
    EXPECT_EQ(list.Remove(Ask("UHAM", 1, 50, 60), &a, changes), 0);
    EXPECT_TRUE(changes.empty()) << "nothing removed";
    list.Remove(Ask("UTRMS", 3), &b, changes);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(list.GetBlocks().size(), 4u);
    EXPECT_TRUE(list.GetRequesters().count(&b) == 0);
}

TEST_F(ListFixture, RemovePluginLeavesTheOthersWhole)
{
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 0, 5)), 0);
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 6, 10)), 0);
    ASSERT_EQ(Add(c, Ask("UHAM", 1, 11, 20)), 0);
    ASSERT_EQ(Add(b, Ask("UTRMS", 2)), 0);
    ASSERT_EQ(list.GetBlocks().size(), 4u);
    list.RemovePlugin(&b);
    EXPECT_TRUE(b.requests.empty());
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21;UHAM1? (00:05);UHAM1? (11:20)\n");
    EXPECT_EQ(Layout(a), (Layouts{{2, 6}}));
    // The middle 6 to 10 belonged to b alone, so the block splits. The first piece has six values
    // from offset 2, which puts the second at 8.
    EXPECT_EQ(Layout(c), (Layouts{{8, 10}}));
    ExpectConsistent({&a, &c});
    list.RemovePlugin(&b); // not a requester any more
    list.RemovePlugin(&a);
    list.RemovePlugin(&c);
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21\n");
}

TEST_F(ListFixture, HeldBlockKeepsTheUnionAndItsHold)
{
    WTRequest trigger = Ask("UHAM", 1, 40, 42);
    // Sets the request again with the real query text, since a controller request is not rebuilt
    // from the catalogue and the text from Ask would go into the query.
    trigger.Set("UHAM", "UHAM", kAll, 2, "V", 1, 40, 42);
    ASSERT_EQ(list.AddForController(trigger), 0);
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 43, 60)), 0);
    WTRequestBlock* held = list.GetBlocks()[2];
    EXPECT_TRUE(held->IsHeld());
    EXPECT_EQ(held->request.GetMaxList(), 60) << "the plug-in's range is queried";
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 0, 10)), 0);
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 11, 39)), 0) << "adjoins both: merge";
    ASSERT_EQ(list.GetBlocks().size(), 3u);
    // The block is fetched again because a merge may leave a different object in the list, so the
    // earlier pointer must not be relied on.
    WTRequestBlock* merged = list.GetBlocks()[2];
    EXPECT_TRUE(merged->IsHeld()) << "a merge keeps the hold";
    EXPECT_EQ(merged->request.GetMinList(), 0);
    EXPECT_EQ(merged->request.GetMaxList(), 60);

    list.RemovePlugin(&a);
    list.RemovePlugin(&b);
    ASSERT_EQ(list.GetBlocks().size(), 3u);
    // The hold keeps its own range apart from the widened one, so the block falls back from 0 to
    // 60 to exactly 40 to 42.
    EXPECT_EQ(list.GetBlocks()[2]->request.GetMinList(), 40) << "the controller's range stays";
    EXPECT_EQ(list.GetBlocks()[2]->request.GetMaxList(), 42);
    EXPECT_EQ(list.RemoveForController(trigger), 0);
    // The first release dropped the hold and its block, so the second finds nothing and returns 1.
    EXPECT_EQ(list.RemoveForController(trigger), 1);
    EXPECT_EQ(list.GetBlocks().size(), 2u);
}

TEST_F(ListFixture, ControllerReleaseSplitsWhatNoLongerTouches)
{
    WTRequest trigger;
    trigger.Set("UHAM", "UHAM", kAll, 2, "V", 1, 10, 20);
    ASSERT_EQ(list.AddForController(trigger), 0);
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 0, 5)), 0);  // adjoins nothing: own block
    ASSERT_EQ(Add(a, Ask("UHAM", 1, 21, 25)), 0); // joins the held block
    ASSERT_EQ(Add(b, Ask("UHAM", 1, 6, 9)), 0);   // bridges: one block 0..25
    ASSERT_EQ(list.GetBlocks().size(), 3u);
    EXPECT_EQ(list.RemoveForController(trigger), 0);
    // Without the held 10 to 20, the ranges 0 to 5 and 6 to 9 still touch and stay one block,
    // while 21 to 25 stands apart.
    EXPECT_EQ(list.BuildQuery(), "ACTN;*TST? 20;*TST? 21;UHAM1? (00:09);UHAM1? (21:25)\n");
    ExpectConsistent({&a, &b});
}

TEST_F(ListFixture, QueryLimitsCountTheFullText)
{
    // Each block adds ";LONGVALUENAME1? (03:03)" (24 characters) to the query; the request
    // string alone would count 14.
    int added = 0;
    for (int i = 0; i < 100; ++i) {
        // Steps of three leave two unused indexes between requests, so no two ranges touch and
        // each one adds a block and its full text.
        WTRequest r = Ask("LONGVALUENAME", 1, 3 * i, 3 * i);
        WTRequest built;
        // CanAdd has to see the request rebuilt from the catalogue, because it counts the query
        // text and the text from Ask is a different one.
        ASSERT_EQ(WTRequestList::IsInCatalogue(r, catalogue, &built), 0);
        if (!list.CanAdd(built))
            break;
        ASSERT_EQ(Add(a, r), 0);
        ++added;
    }
    const int length = static_cast<int>(list.BuildQuery().length());
    EXPECT_LE(length, WTRequestList::kMaxQueryLength);
    EXPECT_GT(length + 24, WTRequestList::kMaxQueryLength);
    // The two controller values with ACTN and the line end take 23 characters, which leaves 488.
    // Twenty blocks of 24 fit and make 503 characters, and one more would make 527.
    EXPECT_EQ(added, (511 - 23) / 24);

    // A request that widens an existing block is counted with its new bounds.
    WTRequest wide;
    ASSERT_EQ(WTRequestList::IsInCatalogue(Ask("LONGVALUENAME", 1, 0, 3999), catalogue, &wide), 0);
    EXPECT_TRUE(list.CanAdd(wide)) << "merging everything shortens the query";

    // For the controller the same rule gives 14.
    WTRequestList other;
    WTRequest big;
    big.Set("LONGVALUENAME", "LONGVALUENAME", kAll, 2, "", 1, 0, 3999);
    ASSERT_EQ(other.AddForController(big), 0);
    WTRequest more;
    more.Set("UHAM", "UHAM", kAll, 2, "", 1, 0, 95);
    // The limit looks at the values already requested, not at the sum. With 4000 in the list the
    // 96 values of 0 to 95 are still accepted, which makes 4096.
    EXPECT_EQ(other.AddForController(more), 0) << "4000 values before: still room";
    // Channel 2 cannot join the block of channel 1, so this would be a new block.
    more.Set("UHAM", "UHAM", kAll, 2, "", 2, 0, 1);
    EXPECT_EQ(other.AddForController(more), 14) << "4096 values are requested";
    EXPECT_EQ(other.GetValueCount(), 4096);
}

TEST(WTRequestListLimits, DoubleBufferMustFitTheBlock)
{
    WTRequestList list;
    WTRequest r;
    const KMXModeSet all(static_cast<int>(KMXModeSet::AllModes));
    // This is 3001 values, few enough that the limit of 4096 values already requested does not
    // decide the two answers below.
    r.Set("X", "X", all, 2, "", 1, 0, 3000);
    ASSERT_EQ(list.AddForController(r), 0);
    r.Set("Y", "Y", all, 2, "", 1, 0, 16382 - 3002); // 24 + 16 n lands exactly on the block
    EXPECT_TRUE(list.CanAdd(r));
    // One index more raises the total from 3001 + 13381 = 16382 values to 16383, which no longer
    // fits.
    r.SetRange(0, 16382 - 3001);
    EXPECT_FALSE(list.CanAdd(r));
}

// The query a set of requests gives on each model, with the catalogue the build makes.
TEST(WTRequestListModels, QueryTextPerModel)
{
    // The fallback path is relative, so without the variable the test has to run from the
    // directory that contains build.
    const char* app = std::getenv("WT_APP_DIR");
    const wxString path = wxString(app ? app : "build/app") + "/dist/kmxcommands.db";
    ASSERT_TRUE(wxFileName::FileExists(path)) << path;
    struct Case
    {
        const char* model;
        const char* query;
    };
    const Case cases[] = {
        {"KMX8", "ACTN;*TST? 20;*TST? 21;UTRMS1?;P8?;UHAM2? (00:40);DIST1?;DIST2?;DIST?\n"},
        {"KMX6", "ACTN;*TST? 20;*TST? 21;UTRMS1?;UHAM2? (00:40);DIST1?;DIST2?;DIST?\n"},
        // No numbered channels: channel 1 and none are taken, 2 is not.
        {"KMX2", "ACTN;*TST? 20;*TST? 21;UTRMS1?;DIST1?;DIST?\n"},
    };
    for (const Case& c : cases) {
        KMXCommandDatabase db(path);
        ASSERT_EQ(db.SetDevice(DeviceData(wxString::Format("OVK,%s,1,4.066", c.model)), wxArrayString(), "en",
                               KMXModeSet(31)),
                  0);
        const KMXMeasuringValueArray values = db.LoadMeasuringValues();
        KMXValueEntryArray catalogue = Catalogue();
        // Keeps just the date and time rows, so the remaining values come from the database of the
        // model and not from the made-up rows.
        catalogue.resize(2);
        for (size_t i = 0; i < values.GetCount(); ++i)
            catalogue.emplace_back(values[i], values[i].GetName());
        WTRequestList list;
        WTPluginConnection p(1001, -1);
        WTRequest added;
        // This list gets its date and time from the plug-in, and they are asked for first so that
        // they lead the query.
        for (const char* name : {"DATE_MS", "TIME_MS"})
            ASSERT_EQ(list.AddForPlugin(Ask(name, -1), &p, added, catalogue), 0);
        const std::vector<WTRequest> asks = {Ask("UTRMS", 1), Ask("P", 8), Ask("UHAM", 2, 0, 40), Ask("DIST", 1),
                                             Ask("DIST", 2), Ask("DIST", -1)};
        // The result is not checked because it differs by model. A refused request leaves no text
        // behind, so the query comparison shows which ones were taken.
        for (const WTRequest& r : asks)
            list.AddForPlugin(r, &p, added, catalogue); // what a model lacks is refused
        EXPECT_EQ(list.BuildQuery(), c.query) << c.model;
    }
}
