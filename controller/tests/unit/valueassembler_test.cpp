#include "DataPathOwner.h"

#include "controller/core/WTValueAssembler.h"
#include "tests/support/WTTimeZoneScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace ovk;
using datapath_test::DateMs;
using datapath_test::Owner;
using datapath_test::TimeMs;
using datapath_test::Value;

namespace {

uint32_t FloatItem(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Feeds one cycle: the stamp (microseconds since 1970) as the two time items, then the rest.
int FeedCycle(WTValueAssembler& a, uint64_t micros, const std::vector<uint32_t>& rest)
{
    a.AddValue(static_cast<uint32_t>(micros >> 32));
    int r = a.AddValue(static_cast<uint32_t>(micros));
    for (uint32_t item : rest)
        r = a.AddValue(item);
    return r;
}

std::string TempPath(const char* name)
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/" + name;
}

} // namespace

TEST(WTValueAssembler, ItemsWalkTheBlocks)
{
    Owner owner;
    owner.mode = 0;
    WTValueAssembler a(owner, {});
    a.Reset(std::vector<WTRequest>{Value("A", 1), Value("B", 1), Value("C", 2, 1, 0, 2)});
    std::vector<int> results;
    for (int i = 0; i < 6; ++i) {
        results.push_back(a.AddValue(static_cast<uint32_t>(i)));
        if (results.back() == 3)
            a.FinishFrame();
    }
    EXPECT_EQ(results, (std::vector<int>{2, 2, 1, 1, 3, 2}));

    // Integer, float and bit-field items.
    a.Reset(std::vector<WTRequest>{Value("L", 1), Value("F", 2), Value("U", 0), Value("B", 8)});
    a.AddValue(static_cast<uint32_t>(-5));
    a.AddValue(FloatItem(2.5f));
    a.AddValue(FloatItem(-1.25f));
    EXPECT_EQ(a.AddValue(0x81u), 3);
    EXPECT_EQ(a.GetValue(0), -5.0);
    EXPECT_EQ(a.GetValue(1), 2.5);
    EXPECT_EQ(a.GetValue(2), -1.25);
    EXPECT_EQ(a.GetValue(3), 129.0);
    EXPECT_EQ(a.GetValue(4), 0.0) << "out of range";
}

// The run's path takes the items of a read in runs of a block; it must give what the items one
// by one give: the same results where a cycle completes, the same cycles, the same stamps,
// whatever the block layout and wherever the reads cut the stream.
TEST(WTValueAssembler, ItemRunsGiveWhatSingleItemsGive)
{
    wttest::TimeZoneScope tz("CET-1CEST,M3.5.0,M10.5.0/3");
    std::srand(7);
    const int types[] = {0, 1, 2, 3, 4, 5, 8};
    for (int layout = 0; layout < 40; ++layout) {
        SCOPED_TRACE(layout);
        std::vector<WTRequest> requests{DateMs(), TimeMs()};
        const int blocks = 1 + std::rand() % 6;
        for (int b = 0; b < blocks; ++b) {
            const int type = types[std::rand() % 7];
            const int count = std::rand() % 3 == 0 ? 1 : 1 + std::rand() % 300;
            requests.push_back(count == 1 ? Value("V", type, b) : Value("V", type, b, 0, count - 1));
        }
        Owner owner;
        owner.mode = 0;
        WTValueAssembler single(owner, {}), runs(owner, {});
        single.Reset(requests);
        runs.Reset(requests);
        const size_t perCycle = single.GetValues().size();
        std::vector<uint32_t> items;
        uint64_t micros = 1711846800000000ull; // around a change to summer time
        for (int cycle = 0; cycle < 5; ++cycle, micros += 1800000000ull) {
            items.push_back(uint32_t(micros >> 32));
            items.push_back(uint32_t(micros));
            for (size_t i = 2; i < perCycle; ++i)
                items.push_back(uint32_t(std::rand()) * 2654435761u);
        }
        struct Seen
        {
            size_t at;
            int finished;
            uint64_t stamp;
            std::vector<double> values;
        };
        std::vector<Seen> one, many;
        std::vector<int> lastResults;
        for (size_t i = 0; i < items.size(); ++i) {
            const int r = single.AddValue(items[i]);
            lastResults.push_back(r);
            if (r == WTValueAssembler::ADD_CYCLE_DONE) {
                const int f = single.FinishFrame();
                one.push_back({i + 1, f, single.GetStamp(), single.GetValues()});
            }
        }
        const uint32_t* const all = items.data();
        for (const uint32_t* p = all; p != all + items.size();) {
            const uint32_t* end = std::min(p + 1 + std::rand() % 400, all + items.size());
            while (p != end) {
                int r = 0;
                p = runs.AddValues(p, end, r);
                ASSERT_EQ(r, lastResults[size_t(p - items.data()) - 1]) << "at item " << (p - items.data());
                if (r == WTValueAssembler::ADD_CYCLE_DONE) {
                    const int f = runs.FinishFrame();
                    many.push_back({size_t(p - items.data()), f, runs.GetStamp(), runs.GetValues()});
                }
            }
        }
        ASSERT_EQ(one.size(), 5u);
        ASSERT_EQ(many.size(), one.size());
        for (size_t c = 0; c < one.size(); ++c) {
            EXPECT_EQ(many[c].at, one[c].at);
            EXPECT_EQ(many[c].finished, one[c].finished);
            EXPECT_EQ(many[c].stamp, one[c].stamp);
            ASSERT_EQ(many[c].values.size(), one[c].values.size());
            for (size_t v = 0; v < one[c].values.size(); ++v) {
                // NaN payloads compare unequal as numbers: compare the bits.
                EXPECT_EQ(std::memcmp(&many[c].values[v], &one[c].values[v], 8), 0) << "cycle " << c << " value " << v;
            }
        }
    }
    // A layout that cannot be filled overruns at once on both paths.
    Owner owner;
    WTValueAssembler broken(owner, {});
    broken.Reset(std::vector<WTRequest>{Value("A", 1), WTRequest()});
    const uint32_t two[] = {1, 2};
    int r = -1;
    EXPECT_EQ(broken.AddValues(two, two + 2, r), two);
    EXPECT_EQ(r, WTValueAssembler::ADD_OVERRUN);
}

TEST(WTValueAssembler, ABrokenLayoutOverrunsInsteadOfWritingPastTheCycle)
{
    Owner owner;
    WTValueAssembler a(owner, {});
    EXPECT_EQ(a.AddValue(1), WTValueAssembler::ADD_OVERRUN) << "no blocks";
    a.Reset(std::vector<WTRequest>{Value("A", 1), WTRequest()}); // the second counts 0 values
    EXPECT_EQ(a.AddValue(1), WTValueAssembler::ADD_OVERRUN);
    EXPECT_EQ(a.GetValues().size(), 1u);
}

TEST(WTValueAssembler, StampAndClockGoingBack)
{
    wttest::TimeZoneScope tz("UTC0");
    Owner owner;
    owner.mode = 0;
    WTValueAssembler a(owner, {});
    a.Reset(std::vector<WTRequest>{DateMs(), TimeMs()});
    // h * 2^32 + l with l unsigned: 1 * 2^32 + 0xFFFFFFFF microseconds.
    const uint64_t micros = (uint64_t(1) << 32) + 0xFFFFFFFFull;
    ASSERT_EQ(FeedCycle(a, micros, {}), 3);
    EXPECT_EQ(a.FinishFrame(), 1);
    EXPECT_EQ(a.GetStamp(), micros / 1000);
    EXPECT_EQ(a.GetValue(0), std::floor(double(micros / 1000) / 1000));
    ASSERT_EQ(FeedCycle(a, micros, {}), 3);
    EXPECT_EQ(a.FinishFrame(), 1) << "an equal stamp is published";
    ASSERT_EQ(FeedCycle(a, micros - 1000, {}), 3);
    EXPECT_EQ(a.FinishFrame(), WTValueAssembler::FINISH_CLOCK_BACK);
    uint64_t stamp = 0;
    std::vector<double> latest;
    ASSERT_TRUE(a.GetLatest(stamp, latest));
    EXPECT_EQ(stamp, micros / 1000) << "nothing of the older cycle is kept";
}

TEST(WTValueAssembler, TimeColumnsInLocalTime)
{
    struct Case
    {
        const char* tz;
        int64_t stampMs;
        double seconds;
        double msOfDay;
    };
    // 1970-01-01 00:00 in a zone one hour east lies before 1970 in UTC.
    const Case cases[] = {
        {"UTC0", 86399999, 86399, 86399999},
        {"CET-1", 0, -1, 0},
        {"CET-1", 2 * 86400000LL - 1, 2 * 86400 - 3601, 86399999 - 3600000},
    };
    for (const Case& c : cases) {
        wttest::TimeZoneScope tz(c.tz);
        Owner owner;
        owner.mode = 0;
        WTValueAssembler a(owner, {});
        a.Reset(std::vector<WTRequest>{DateMs(), TimeMs()});
        FeedCycle(a, uint64_t(c.stampMs) * 1000, {});
        ASSERT_EQ(a.FinishFrame(), 1);
        EXPECT_EQ(a.GetValue(0), c.seconds) << c.tz << " " << c.stampMs;
        int32_t s = 0, ms = 0;
        WTRecordFile::ComputeTimeColumns(c.stampMs, s, ms);
        EXPECT_EQ(a.GetValue(1), ms) << "the recording files' own conversion";
    }
}

// A fast run converts the local time once a second; every cycle must still get the columns
// the recording files' own conversion gives, across a change to summer time, its way back and
// a midnight, with cycles landing on and just beside whole seconds.
TEST(WTValueAssembler, TimeColumnsOfAFastRunAcrossZoneChanges)
{
    wttest::TimeZoneScope tz("CET-1CEST,M3.5.0,M10.5.0/3");
    Owner owner;
    owner.mode = 0;
    WTValueAssembler a(owner, {});
    a.Reset(std::vector<WTRequest>{DateMs(), TimeMs()});
    // 2026-03-29 01:00 UTC (summer time begins), 2026-10-25 01:00 UTC (it ends), 2026-12-31
    // 23:00 UTC (local midnight).
    const int64_t changes[] = {1774746000000LL, 1792890000000LL, 1798758000000LL};
    int mismatches = 0;
    for (int64_t at : changes) {
        for (int64_t ms = at - 2003; ms <= at + 2003; ms += 7) {
            for (int64_t m : {ms, ms + 1}) {
                FeedCycle(a, uint64_t(m) * 1000, {});
                ASSERT_EQ(a.FinishFrame(), 1);
                int32_t s = 0, day = 0;
                WTRecordFile::ComputeTimeColumns(m, s, day);
                if (a.GetValue(0) != s || a.GetValue(1) != day)
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << at;
    }
}

TEST(WTValueAssembler, LookupsReadTheBlockOffset)
{
    Owner owner;
    owner.mode = 0;
    WTValueAssembler a(owner, {});
    a.Reset(std::vector<WTRequest>{DateMs(), TimeMs(), Value("UHAM", 2, 1, 0, 49), Value("DIST", 8, 1),
                                   Value("DIST", 8, 2)});
    std::vector<uint32_t> rest;
    for (int i = 0; i < 50; ++i)
        rest.push_back(FloatItem(float(i)));
    rest.push_back(5);
    rest.push_back(3);
    ASSERT_EQ(FeedCycle(a, 1000000, rest), 3);
    EXPECT_EQ(a.GetValueByName("DIST1"), 5.0);
    EXPECT_EQ(a.GetValueByName("DIST2"), 3.0);
    EXPECT_EQ(a.GetValueByName("UHAM1 (0:49)"), 0.0);
    EXPECT_EQ(a.GetValueOf(Value("UHAM", 2, 1, 0, 49)), 0.0);
    EXPECT_EQ(a.GetValueOf(Value("DIST", 8, 2)), 3.0);
    EXPECT_EQ(a.GetValueByName("NONE"), 0.0);
}

// Three plug-ins: the second does not wake for a cycle. The writer leaves it behind: the next
// cycle reaches all three (the second takes it as its next), nothing is handed out to be
// detached; a pair dropped because its plug-in went is not waited for at all.
TEST(WTValueAssembler, HandOverThroughSharedMemory)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create()) << shm.GetLastError();
    const int first = shm.CreateSemaphores(3);
    ASSERT_GE(first, 0);
    shm.SetConsumedTimeout(20);
    shm.SetFirstCycleLimit(0);
    Owner owner;
    owner.shm = &shm;
    WTValueAssembler a(owner, {});
    a.Reset(std::vector<WTRequest>{DateMs(), TimeMs(), Value("U", 2, 1)});
    ASSERT_TRUE(shm.InitBlocks(3));

    wxSHM readers[3] = {wxSHM(false), wxSHM(false), wxSHM(false)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(readers[i].Open());
        ASSERT_TRUE(readers[i].OpenPair(static_cast<unsigned>(first + i)));
    }
    const wxSHMRange layout[] = {{2, 1}};
    auto read = [&](wxSHM& r, int64_t wantStamp, double want) {
        ASSERT_TRUE(r.WaitReadyFor(1000));
        int64_t stamp = 0;
        double out[1] = {};
        ASSERT_TRUE(r.ReadCycle(layout, stamp, out));
        EXPECT_EQ(stamp, wantStamp);
        EXPECT_EQ(out[0], want);
        r.SignalConsumed();
    };
    ASSERT_EQ(FeedCycle(a, 5000000, {FloatItem(230.0f)}), 3);
    ASSERT_EQ(a.FinishFrame(), 1);
    EXPECT_EQ(shm.GetCurrentOffset(), 16u + 8u * 3u) << "a run's first cycle";
    read(readers[0], 5000, 230.0);
    read(readers[2], 5000, 230.0);

    ASSERT_EQ(FeedCycle(a, 6000000, {FloatItem(231.0f)}), 3);
    EXPECT_EQ(a.FinishFrame(), WTValueAssembler::FINISH_DONE);
    for (wxSHM& r : readers)
        read(r, 6000, 231.0);
    EXPECT_EQ(shm.GetPairCounts().at(1).missed, 1u);
    EXPECT_TRUE(shm.TakeLatePairs().empty()) << "not ready once is no reason to detach";

    // The third plug-in goes: its pair is dropped, and the next cycle waits for neither.
    shm.SetConsumedTimeout(60000);
    shm.DropPair(unsigned(first + 2));
    ASSERT_EQ(FeedCycle(a, 7000000, {FloatItem(232.0f)}), 3);
    EXPECT_EQ(a.FinishFrame(), WTValueAssembler::FINISH_DONE);
    read(readers[0], 7000, 232.0);
    read(readers[1], 7000, 232.0);
    EXPECT_FALSE(readers[2].WaitReadyFor(10)) << "a dropped pair is released no more";
    EXPECT_TRUE(shm.TakeLatePairs().empty()) << "a plug-in that went is no silent one";
    shm.CloseSemaphores();
}

TEST(WTValueAssembler, RecordingAppendsEveryCycleOrOneStep)
{
    const std::string path = TempPath("assembler.wtr");
    const std::vector<WTRequest> requests{DateMs(), TimeMs(), Value("U", 2, 1)};
    WTRecordFile file(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(requests));
    ASSERT_TRUE(file.Create(path)) << file.GetLastError();
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    shm.AttachRecordCounter();
    shm.SetRecordCount(0);

    Owner owner;
    owner.mode = 3;
    owner.shm = &shm;
    owner.record = &file;
    WTValueAssembler a(owner, {});
    a.Reset(requests);
    a.WriteLatestFrame(false);
    EXPECT_EQ(file.GetRowCount(), 0) << "no cycle yet: no step";

    FeedCycle(a, 1000000, {FloatItem(1.0f)});
    ASSERT_EQ(a.FinishFrame(), 1);
    EXPECT_EQ(file.GetRowCount(), 0) << "not recording every cycle";
    EXPECT_EQ(shm.GetRecordCount(), 0u);
    a.WriteLatestFrame(false);
    EXPECT_EQ(file.GetRowCount(), 1) << "one step: exactly the latest cycle";
    EXPECT_EQ(shm.GetRecordCount(), 1u);

    a.WriteLatestFrame(true);
    for (int i = 2; i <= 4; ++i) {
        FeedCycle(a, uint64_t(i) * 1000000, {FloatItem(float(i))});
        ASSERT_EQ(a.FinishFrame(), 1);
    }
    EXPECT_EQ(file.GetRowCount(), 4);
    EXPECT_EQ(shm.GetRecordCount(), 4u);
    EXPECT_EQ(file.GetStamp(3), 4000);
    EXPECT_EQ(file.GetValue(3, 2), 4.0);
    EXPECT_EQ(file.GetStamp(0), 1000);

    // A file that can no longer be written ends the run with 4.
    owner.record = nullptr;
    FeedCycle(a, 5000000, {FloatItem(5.0f)});
    EXPECT_EQ(a.FinishFrame(), WTValueAssembler::FINISH_RECORD_FAILED);

    // A new layout of the same size: the cycle kept from the old one belongs to other columns,
    // so a step before the first new cycle writes nothing.
    owner.record = &file;
    a.Reset(std::vector<WTRequest>{DateMs(), TimeMs(), Value("I", 2, 1)});
    a.WriteLatestFrame(false);
    EXPECT_EQ(file.GetRowCount(), 4) << "no row of the old layout under the new names";
}
