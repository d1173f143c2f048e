#include "core/wxSHM.h"
#include "tests/support/WTBusyCores.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using ovk::wxSHM;
using ovk::wxSHMBase;
using ovk::wxSHMRange;

namespace {

// Tests run through the isolating runner get a prefix of their own; a direct run must not
// meet a controller of the same user either.
class ShmTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("WATTORA_IPC_PREFIX")) {
            const std::string p = "tdirect" + std::to_string(getpid()) + "_";
            setenv("WATTORA_IPC_PREFIX", p.c_str(), 1);
        }
    }
};

// Waits for the child and returns its exit code, or -1 when it did not exit normally.
int Reap(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// One cycle of one value k, stamped k, through the writer's whole hand-over; false when it
// was kept back for nobody.
bool WriteOneValueCycle(wxSHM& shm, int64_t k)
{
    if (!shm.BeginCycle())
        return false;
    const double v = double(k);
    EXPECT_TRUE(shm.WriteCycle(k, {&v, 1}));
    shm.EndCycle();
    return true;
}

bool SemaphoreExists(unsigned number, char kind)
{
    sem_t* s = sem_open(wxSHM::MakeSemaphoreName(number, kind).c_str(), 0);
    if (s == SEM_FAILED)
        return false;
    sem_close(s);
    return true;
}

} // namespace

TEST_F(ShmTest, NamesCarryThePrefix)
{
    const std::string saved = std::getenv("WATTORA_IPC_PREFIX");
    setenv("WATTORA_IPC_PREFIX", "t1_", 1);
    EXPECT_EQ(wxSHMBase::MakeIpcName(wxSHM::kBlockName), "/t1_WTCTRL_SHM");
    EXPECT_EQ(wxSHM::MakeSemaphoreName(0, 'r'), "/t1_SEM_0_r");
    EXPECT_EQ(wxSHM::MakeSemaphoreName(12, 'w'), "/t1_SEM_12_w");
    setenv("WATTORA_IPC_PREFIX", "", 1);
    EXPECT_EQ(wxSHMBase::MakeIpcName(wxSHM::kBlockName), "/WTCTRL_SHM");
    setenv("WATTORA_IPC_PREFIX", "/t2_", 1);
    EXPECT_EQ(wxSHMBase::MakeIpcName(wxSHM::kBlockName), "/t2_WTCTRL_SHM");
    setenv("WATTORA_IPC_PREFIX", saved.c_str(), 1);
}

// A slash inside the prefix used to be dropped, so "a/b_" and "ab_" met on the same objects.
TEST_F(ShmTest, PrefixWithInnerSlashIsRefused)
{
    const std::string saved = std::getenv("WATTORA_IPC_PREFIX");
    for (const char* bad : {"t1/x_", "t1_/", "//t1_"}) {
        setenv("WATTORA_IPC_PREFIX", bad, 1);
        std::string why;
        std::string prefix;
        EXPECT_FALSE(wxSHMBase::GetIpcPrefix(prefix, &why)) << bad;
        EXPECT_NE(why.find("WATTORA_IPC_PREFIX"), std::string::npos) << why;
        EXPECT_EQ(wxSHMBase::MakeIpcName(wxSHM::kBlockName), "") << bad;
        wxSHM owner(true);
        EXPECT_FALSE(owner.Create()) << bad;
        EXPECT_NE(owner.GetLastError().find("slash"), std::string::npos) << owner.GetLastError();
        EXPECT_EQ(owner.CreateSemaphores(1), -1);
        wxSHM reader(false);
        EXPECT_FALSE(reader.Open());
        EXPECT_NE(reader.GetLastError().find("WATTORA_IPC_PREFIX"), std::string::npos);
        EXPECT_FALSE(reader.OpenPair(0));
    }
    setenv("WATTORA_IPC_PREFIX", saved.c_str(), 1);
    wxSHM owner(true);
    EXPECT_TRUE(owner.Create()) << owner.GetLastError();
}

TEST_F(ShmTest, SecondOwnerIsRefusedAndFirstBlockStays)
{
    wxSHM first(true);
    ASSERT_TRUE(first.Create()) << first.GetLastError();
    EXPECT_EQ(first.GetSize(), wxSHMBase::kBlockSize);
    struct stat st{};
    ASSERT_EQ(stat(("/dev/shm" + wxSHMBase::MakeIpcName(wxSHM::kBlockName)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, wxSHMBase::kBlockSize);
    ASSERT_TRUE(first.InitBlocks(3));

    {
        wxSHM second(true);
        EXPECT_FALSE(second.Create());
        EXPECT_NE(second.GetLastError().find("another controller"), std::string::npos);
    }
    // The refused owner's destruction must not have removed the first one's block.
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open()) << reader.GetLastError();
    EXPECT_EQ(reader.GetCurrentOffset(), 8u);
    EXPECT_EQ(reader.GetNextOffset(), 16u + 24u);
}

TEST_F(ShmTest, BlockOfKilledOwnerIsTakenOver)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        wxSHM owner(true);
        // The dying controller's current run uses the pairs 1 to 4; the next one starts again
        // at 0 and reaches only some of those numbers.
        if (!owner.Create() || !owner.InitBlocks(10) || owner.CreateSemaphores(1) != 0 ||
            owner.CreateSemaphores(4) != 1)
            _exit(1);
        owner.SignalReady(0); // a stale count (on pair 1) the next controller must not inherit
        char c = 1;
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    kill(pid, SIGKILL);
    Reap(pid);
    for (unsigned k = 2; k <= 4; ++k)
        ASSERT_TRUE(SemaphoreExists(k, 'r') && SemaphoreExists(k, 'w')) << k;
    // Names that merely begin like a pair belong to someone else.
    const std::string foreign = wxSHM::MakeSemaphoreName(7, 'r') + "x";
    sem_t* keep = sem_open(foreign.c_str(), O_CREAT, 0600, 0u);
    ASSERT_NE(keep, SEM_FAILED);
    sem_close(keep);

    wxSHM next(true);
    ASSERT_TRUE(next.Create()) << next.GetLastError();
    for (unsigned k = 2; k <= 4; ++k)
        EXPECT_FALSE(SemaphoreExists(k, 'r') || SemaphoreExists(k, 'w')) << k;
    keep = sem_open(foreign.c_str(), 0);
    EXPECT_NE(keep, SEM_FAILED) << "a foreign name was removed";
    if (keep != SEM_FAILED)
        sem_close(keep);
    sem_unlink(foreign.c_str());
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.GetCurrentOffset(), 0u) << "a new block reads as zero bytes";
    ASSERT_EQ(next.CreateSemaphores(2), 0);
    ASSERT_TRUE(reader.OpenPair(1));
    EXPECT_FALSE(reader.WaitReadyFor(0));
    EXPECT_TRUE(next.WaitConsumed(1));
}

TEST_F(ShmTest, SemaphorePairsAreNumberedOnwards)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    EXPECT_EQ(shm.CreateSemaphores(2), 0);
    EXPECT_TRUE(SemaphoreExists(0, 'r') && SemaphoreExists(1, 'w'));
    EXPECT_EQ(shm.CreateSemaphores(1), 2);
    // The pairs closed keep their names until the plug-ins have answered the stop after them.
    EXPECT_TRUE(SemaphoreExists(0, 'r') && SemaphoreExists(1, 'w'));
    EXPECT_EQ(shm.GetRetiredPairCount(), 2u);
    shm.RemoveRetiredPairs();
    EXPECT_FALSE(SemaphoreExists(0, 'r'));
    EXPECT_FALSE(SemaphoreExists(1, 'w'));
    EXPECT_TRUE(SemaphoreExists(2, 'r'));
    EXPECT_EQ(shm.CreateSemaphores(3), 3);
    EXPECT_EQ(shm.GetPairCount(), 3);
    shm.RemoveRetiredPairs();
    EXPECT_FALSE(SemaphoreExists(2, 'w'));
    for (unsigned k = 3; k <= 5; ++k)
        EXPECT_TRUE(SemaphoreExists(k, 'r') && SemaphoreExists(k, 'w')) << k;
    shm.CloseSemaphores();
    EXPECT_FALSE(shm.ArePairsCreated());
    EXPECT_TRUE(SemaphoreExists(4, 'r'));
    shm.RemoveRetiredPairs();
    EXPECT_FALSE(SemaphoreExists(4, 'r'));
    EXPECT_EQ(shm.CreateSemaphores(1), 6);
}

// A run's end takes back the offer a reader has not woken for: woken later, it would read the
// block after the next run laid it out anew. The pair still opens, and a read of a block laid
// out anew before any cycle is seen as no cycle.
TEST_F(ShmTest, ARunsEndTakesBackTheOffersNobodyWokeFor)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    ASSERT_EQ(shm.CreateSemaphores(2), 0);
    shm.SetFirstCycleLimit(0);
    ASSERT_TRUE(shm.BeginCycle());
    const double v = 1.0;
    ASSERT_TRUE(shm.WriteCycle(1, {&v, 1}));
    shm.EndCycle();
    wxSHM woken(false), late(false);
    ASSERT_TRUE(woken.Open() && woken.OpenPair(0));
    ASSERT_TRUE(woken.WaitReadyFor(0));
    shm.CloseSemaphores();
    ASSERT_TRUE(late.Open() && late.OpenPair(1)) << late.GetLastError();
    EXPECT_FALSE(late.WaitReadyFor(0)) << "an offer of a run that is over";
    ASSERT_TRUE(shm.InitBlocks(3));
    const wxSHMRange layout[] = {{0, 1}};
    int64_t stamp = 0;
    double out = 0;
    bool torn = false;
    EXPECT_FALSE(woken.ReadCycle(layout, stamp, {&out, 1}, nullptr, &torn));
    EXPECT_TRUE(torn) << "no cycle of the new layout yet";
    shm.RemoveRetiredPairs();
    EXPECT_FALSE(SemaphoreExists(1, 'r'));
}

TEST_F(ShmTest, DoubleBufferLayoutAndBounds)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    // 24 + 16n <= 262144 holds up to 16382 values.
    EXPECT_TRUE(shm.InitBlocks(16382));
    EXPECT_FALSE(shm.InitBlocks(16383));
    const int n = 5;
    ASSERT_TRUE(shm.InitBlocks(n));
    EXPECT_EQ(shm.GetCurrentOffset(), 8u);
    EXPECT_EQ(shm.GetNextOffset(), 16u + 8u * n);
    std::vector<double> a{1, 2, 3, 4, 5}, b{6, 7, 8, 9, 10};
    ASSERT_TRUE(shm.WriteCycle(100, a));
    EXPECT_EQ(shm.GetCurrentOffset(), 16u + 8u * n);
    EXPECT_EQ(shm.GetNextOffset(), 8u);
    ASSERT_TRUE(shm.WriteCycle(101, b));
    EXPECT_EQ(shm.GetCurrentOffset(), 8u);

    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    const wxSHMRange layout[] = {{0, 2}, {4, 1}};
    int64_t stamp = 0;
    double out[3] = {};
    size_t copied = 0;
    ASSERT_TRUE(reader.ReadCycle(layout, stamp, out, &copied));
    EXPECT_EQ(stamp, 101);
    EXPECT_EQ(copied, 3u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], 10);
    // The cycle written before is intact in the other block: the blocks never overlap.
    EXPECT_EQ(static_cast<const double*>(reader.GetBase())[(16 + 8 * n + 8) / 8 + 4], 5.0);

    // A writer cannot be tricked into writing past the block.
    ASSERT_TRUE(shm.InitBlocks(16382));
    EXPECT_FALSE(shm.WriteCycle(1, std::vector<double>(16384, 0.0)));
    EXPECT_FALSE(reader.InitBlocks(1)) << "a reader never writes";
}

TEST_F(ShmTest, ReaderRefusesRangesAndOffsetsOutsideTheBlock)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(2));
    ASSERT_TRUE(shm.WriteCycle(7, std::vector<double>{1.5, 2.5}));
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    int64_t stamp = -1;
    double out[4] = {-1, -1, -1, -1};
    const int32_t last = wxSHMBase::kBlockSize / 8;
    const std::vector<std::vector<wxSHMRange>> bad = {
        {{-1, 1}}, {{0, -1}}, {{last, 1}}, {{0, 1}, {last - 3, 5}}, {{0, 5}}, {{INT32_MAX, INT32_MAX}}};
    for (const auto& layout : bad) {
        EXPECT_FALSE(reader.ReadCycle(layout, stamp, out));
        EXPECT_EQ(stamp, -1);
        EXPECT_EQ(out[0], -1);
    }
    // A current word pointing past the end, as a torn or foreign block might hold.
    const int fd = shm_open(wxSHMBase::MakeIpcName(wxSHM::kBlockName).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    void* raw = mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(raw, MAP_FAILED);
    const uint32_t outside = wxSHMBase::kBlockSize - 4;
    std::memcpy(raw, &outside, 4);
    const wxSHMRange none[] = {{0, 0}};
    EXPECT_FALSE(reader.ReadCycle(none, stamp, out));
    munmap(raw, 8);
}

TEST_F(ShmTest, RecordCounterPolling)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    shm.AttachRecordCounter();
    shm.SetRecordCount(0);
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    reader.AttachRecordCounter();
    EXPECT_EQ(reader.PollRecordCount(), 0);
    shm.SetRecordCount(5);
    EXPECT_EQ(reader.PollRecordCount(), 5);
    EXPECT_EQ(reader.PollRecordCount(), 0);
    shm.SetRecordCount(8);
    EXPECT_EQ(reader.PollRecordCount(), 3);
    // A long recording passes 2^31 rows: the difference stays the rows added.
    shm.SetRecordCount(2147483640u);
    reader.PollRecordCount();
    shm.SetRecordCount(2147483650u);
    EXPECT_EQ(reader.PollRecordCount(), 10);
    shm.SetRecordCount(4294967295u);
    reader.PollRecordCount();
    shm.SetRecordCount(4u);
    EXPECT_EQ(reader.PollRecordCount(), 5) << "the word wraps after 2^32 - 1";
}

TEST_F(ShmTest, StrictAlternationWithAnotherProcess)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    constexpr int n = 4;
    constexpr int cycles = 2000;
    ASSERT_TRUE(shm.InitBlocks(n));
    const int first = shm.CreateSemaphores(1);
    ASSERT_GE(first, 0);
    shm.SetConsumedTimeout(5000);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        wxSHM reader(false);
        if (!reader.Open() || !reader.OpenPair(unsigned(first)))
            _exit(10);
        const wxSHMRange layout[] = {{1, 2}, {0, 1}};
        for (int i = 0; i < cycles; ++i) {
            if (!reader.WaitReadyFor(5000))
                _exit(11);
            int64_t stamp = 0;
            double v[3];
            if (!reader.ReadCycle(layout, stamp, v))
                _exit(12);
            // Each cycle exactly once and in order, its values from the same cycle.
            if (stamp != i || v[0] != i + 1 || v[1] != i + 2 || v[2] != i)
                _exit(13);
            reader.SignalConsumed();
        }
        _exit(0);
    }
    bool ok = true;
    for (int i = 0; i < cycles && ok; ++i) {
        ok = shm.WaitConsumed(0);
        const double values[n] = {double(i), double(i + 1), double(i + 2), double(i + 3)};
        ok = ok && shm.WriteCycle(i, values);
        shm.SignalReady(0);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(Reap(pid), 0);
}

TEST_F(ShmTest, ReaderThatStopsConsumingTimesTheWriterOut)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_EQ(shm.CreateSemaphores(2), 0);
    shm.SetConsumedTimeout(50);
    EXPECT_TRUE(shm.WaitConsumed(0));
    EXPECT_TRUE(shm.WaitConsumed(1));
    shm.SignalReady(0);
    shm.SignalReady(1);
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(reader.OpenPair(1));
    ASSERT_TRUE(reader.WaitReadyFor(1000));
    reader.SignalConsumed();
    // Pair 0 never consumed: the wait gives up after the (shortened) limit.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(shm.WaitConsumed(0));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(45));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_TRUE(shm.WaitConsumed(1));
    EXPECT_FALSE(shm.WaitConsumed(2)) << "no such pair";
}

// The writer's side of a slow reader, step by step in one thread: a reader that does not wake
// for its cycles is left behind (the offer is taken back), misses them and takes the newest; a
// reader caught inside its copy keeps its block: the other one is written once, then the
// cycle goes to nobody until it lets go or the held-block limit passes; one that takes nothing
// for the silent limit is handed out once. The other reader gets every cycle written.
TEST_F(ShmTest, AReaderThatIsNotReadyIsLeftBehindAndTakesTheNextCycle)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    const int first = shm.CreateSemaphores(2);
    ASSERT_GE(first, 0);
    shm.SetConsumedTimeout(1);
    shm.SetFirstCycleLimit(0);
    shm.SetHeldBlockLimit(60000);
    wxSHM fast(false), slow(false);
    ASSERT_TRUE(fast.Open() && fast.OpenPair(unsigned(first)));
    ASSERT_TRUE(slow.Open() && slow.OpenPair(unsigned(first + 1)));
    const wxSHMRange layout[] = {{0, 1}};
    auto write = [&](int64_t k) { return WriteOneValueCycle(shm, k); };
    // The stamp of the cycle the reader finds (-1: none for it), released unless `keep`.
    auto take = [&](wxSHM& r, bool keep = false) -> int64_t {
        if (!r.WaitReadyFor(0))
            return -1;
        int64_t stamp = 0;
        double v = 0;
        EXPECT_TRUE(r.ReadCycle(layout, stamp, {&v, 1}));
        EXPECT_EQ(v, double(stamp)) << "one cycle's values";
        if (!keep)
            r.SignalConsumed();
        return stamp;
    };
    auto counts = [&](int i) { return shm.GetPairCounts().at(size_t(i)); };

    ASSERT_TRUE(write(1));
    EXPECT_EQ(take(fast), 1);
    for (int64_t k = 2; k <= 5; ++k) { // the slow reader sleeps
        ASSERT_TRUE(write(k));
        EXPECT_EQ(take(fast), k);
    }
    EXPECT_EQ(take(slow), 5) << "the newest cycle, not the first it missed";
    EXPECT_EQ(take(slow), -1) << "and that once";
    ASSERT_TRUE(write(6));
    EXPECT_EQ(take(fast), 6);
    EXPECT_EQ(take(slow), 6);
    EXPECT_EQ(counts(1).missed, 4u);
    EXPECT_EQ(counts(0).missed, 0u);

    // Held inside its copy of cycle 7.
    ASSERT_TRUE(write(7));
    EXPECT_EQ(take(fast), 7);
    EXPECT_EQ(take(slow, true), 7);
    ASSERT_TRUE(write(8)) << "the block it does not read, once";
    EXPECT_EQ(take(fast), 8);
    EXPECT_FALSE(write(9)) << "the block it reads is kept";
    EXPECT_EQ(take(fast), -1);
    EXPECT_EQ(counts(0).missed, 1u) << "a cycle kept back reaches nobody: the others' miss too";
    EXPECT_EQ(counts(1).missed, 6u) << "the one written aside and the one kept back for its copy";
    slow.SignalConsumed();
    ASSERT_TRUE(write(10));
    EXPECT_EQ(take(fast), 10);
    EXPECT_EQ(take(slow), 10);
    // Held past the held-block limit: the others go on.
    shm.SetHeldBlockLimit(0);
    ASSERT_TRUE(write(11));
    take(fast);
    EXPECT_EQ(take(slow, true), 11);
    ASSERT_TRUE(write(12));
    take(fast);
    ASSERT_TRUE(write(13));
    EXPECT_EQ(take(fast), 13);
    slow.SignalConsumed();
    EXPECT_TRUE(shm.TakeLatePairs().empty()) << "slow is no reason to detach";

    // Silent: it takes nothing at all any more.
    shm.SetSilentLimit(30);
    std::vector<unsigned> late;
    for (int64_t k = 14; k < 1000 && late.empty(); ++k) {
        ASSERT_TRUE(write(k));
        EXPECT_EQ(take(fast), k);
        late = shm.TakeLatePairs();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(late, std::vector<unsigned>{unsigned(first + 1)});
    EXPECT_TRUE(shm.IsPairDropped(1));
    EXPECT_TRUE(shm.TakeLatePairs().empty()) << "handed out once";
    ASSERT_TRUE(write(2000));
    EXPECT_EQ(take(fast), 2000);
    EXPECT_GT(counts(0).taken, 20u);

    // The run's end keeps what the pairs saw, for a report after the stop.
    const std::vector<wxSHM::PairCounts> atEnd = shm.GetPairCounts();
    shm.CloseSemaphores();
    EXPECT_TRUE(shm.GetPairCounts().empty());
    ASSERT_EQ(shm.GetLastRunCounts().size(), 2u);
    EXPECT_EQ(shm.GetLastRunCounts()[0].taken, atEnd[0].taken + 1) << "the last cycle, taken before the close";
    EXPECT_EQ(shm.GetLastRunCounts()[1].missed, atEnd[1].missed);
    EXPECT_GT(shm.GetLastRunCounts()[1].missed, 4u);
}

// Every cycle is either taken or missed by each reader, a cycle written for nobody included: one
// kept back for a reader not yet started, one kept back for a reader still copying, and at the
// run's end the last offer (let go: taken; never woken for: missed; still being copied: the one
// cycle left open). Reader a keeps up, b holds its copy of cycle 3 over cycles 4 and 5, c takes
// its first cycle only after cycle 2 was kept back for it; at the end b copies cycle 7 and c
// sleeps.
TEST_F(ShmTest, EveryCycleIsTakenOrMissedByEachReaderWhateverItWasKeptBackFor)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    shm.SetConsumedTimeout(1);
    ASSERT_EQ(shm.CreateSemaphores(3), 0);
    shm.SetFirstCycleLimit(60000);
    shm.SetHeldBlockLimit(60000);
    wxSHM readers[3] = {wxSHM(false), wxSHM(false), wxSHM(false)};
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_TRUE(readers[i].Open() && readers[i].OpenPair(i));
    wxSHM& b = readers[1];
    const wxSHMRange layout[] = {{0, 1}};
    int got[3] = {0, 0, 0}; // what each reader took, by its own count
    auto write = [&](int64_t k) { return WriteOneValueCycle(shm, k); };
    auto take = [&](int i, bool release = true) {
        if (!readers[i].WaitReadyFor(0))
            return false;
        int64_t stamp = 0;
        double v = 0;
        EXPECT_TRUE(readers[i].ReadCycle(layout, stamp, {&v, 1}));
        ++got[i];
        if (release)
            readers[i].SignalConsumed();
        return true;
    };

    ASSERT_TRUE(write(1));
    EXPECT_TRUE(take(0) && take(1));
    EXPECT_FALSE(write(2)) << "kept back for c, which has not taken its first cycle";
    EXPECT_TRUE(take(2)) << "c takes the run's first cycle";
    ASSERT_TRUE(write(3));
    EXPECT_TRUE(take(0) && take(1, false) && take(2)); // b holds its copy of 3
    ASSERT_TRUE(write(4)) << "the block b does not read";
    EXPECT_TRUE(take(0) && take(2));
    EXPECT_FALSE(write(5)) << "kept back for b's copy";
    b.SignalConsumed();
    ASSERT_TRUE(write(6));
    EXPECT_TRUE(take(0) && take(1) && take(2));
    ASSERT_TRUE(write(7));
    EXPECT_TRUE(take(0) && take(1, false)); // b is still copying 7 at the close, c never wakes
    shm.CloseSemaphores();

    struct Expected
    {
        uint64_t taken, missed;
        int got;
    };
    const Expected expected[3] = {
        {5, 2, 5}, // 1 3 4 6 7 taken; 2 and 5 reached nobody
        {3, 3, 4}, // 1 3 6 taken; 2, 4 (it still copied 3) and 5; 7 it copies as the run ends
        {4, 3, 4}, // 1 3 4 6 taken; 2, 5, and 7 it never woke for
    };
    const std::vector<wxSHM::PairCounts>& counts = shm.GetLastRunCounts();
    ASSERT_EQ(counts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counts[i].cycles, 7u);
        EXPECT_EQ(counts[i].taken, expected[i].taken);
        EXPECT_EQ(counts[i].missed, expected[i].missed);
        EXPECT_EQ(got[i], expected[i].got);
    }
    EXPECT_EQ(shm.GetWriterCounts().keptBack, 2u);
    b.SignalConsumed();
}

// A reader hung or killed inside its copy is waited for only while its block is kept for it:
// past the held-block limit the writer no longer spends the wait each cycle earns on it, and
// the reader that keeps up gets every cycle.
TEST_F(ShmTest, AReaderHungInsideItsCopyIsNotWaitedForPastTheHeldBlockLimit)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    ASSERT_EQ(shm.CreateSemaphores(2), 0);
    shm.SetFirstCycleLimit(0);
    shm.SetHeldBlockLimit(0);
    shm.SetConsumedTimeout(2000); // each cycle, a second of the instrument apart, earns 750 ms
    wxSHM fast(false), hung(false);
    ASSERT_TRUE(fast.Open() && fast.OpenPair(0));
    ASSERT_TRUE(hung.Open() && hung.OpenPair(1));
    const wxSHMRange layout[] = {{0, 1}};
    int64_t taken = 0;
    auto cycle = [&](int64_t k) {
        const int64_t stamp = k * 1000;
        ASSERT_TRUE(shm.BeginCycle(stamp));
        const double v = double(k);
        ASSERT_TRUE(shm.WriteCycle(stamp, {&v, 1}));
        shm.EndCycle();
        int64_t s = 0;
        double out = 0;
        if (fast.WaitReadyFor(0) && fast.ReadCycle(layout, s, {&out, 1}))
            ++taken;
        fast.SignalConsumed();
    };
    cycle(1);
    ASSERT_TRUE(hung.WaitReadyFor(0)); // and never lets go
    const double before = shm.GetWriterCounts().waitedMs;
    for (int64_t k = 2; k <= 6; ++k)
        cycle(k);
    EXPECT_EQ(taken, 6);
    // Waiting its earned share on the hung reader every cycle would be several seconds.
    EXPECT_LT(shm.GetWriterCounts().waitedMs - before, 1000.0);
}

// After the acquisition was held up, the instrument's backlog is read in a burst: cycles come
// back to back, each a cycle's time of the instrument apart. A reader that keeps up but needs
// a moment to wake must still get every one of them: the writer's wait is earned by the
// cycles' own time, not by the few microseconds the burst took on the machine's clock.
TEST_F(ShmTest, CyclesOfABurstAreWaitedForByTheirOwnTime)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    ASSERT_EQ(shm.CreateSemaphores(1), 0);
    shm.SetFirstCycleLimit(0);
    // The run starts with the usual whole wait; a cycle may now earn up to a second of it.
    shm.SetConsumedTimeout(1000);
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open() && reader.OpenPair(0));
    constexpr int64_t kCycles = 100;
    constexpr int64_t kCycleMs = 1000;
    const wxSHMRange layout[] = {{0, 1}};
    std::vector<int64_t> seen;
    std::thread thread([&] {
        while (seen.empty() || seen.back() < kCycles * kCycleMs) {
            if (!reader.WaitReadyFor(60000))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // woken a little late
            int64_t stamp = 0;
            double v = 0;
            if (reader.ReadCycle(layout, stamp, {&v, 1}))
                seen.push_back(stamp);
            reader.SignalConsumed();
        }
    });
    for (int64_t k = 1; k <= kCycles; ++k) {
        const int64_t stamp = k * kCycleMs;
        if (!shm.BeginCycle(stamp))
            continue;
        const double v = double(stamp);
        EXPECT_TRUE(shm.WriteCycle(stamp, {&v, 1}));
        shm.EndCycle();
    }
    thread.join();
    EXPECT_EQ(shm.GetPairCounts().at(0).missed, 0u);
    ASSERT_EQ(seen.size(), size_t(kCycles));
    for (int64_t k = 1; k <= kCycles; ++k)
        EXPECT_EQ(seen[size_t(k - 1)], k * kCycleMs);
}

// A copy the writer overwrote is not one cycle: the reading side sees it by the stamp.
TEST_F(ShmTest, ACycleBeingWrittenIsSeenAsTorn)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    const double v = 1.0;
    ASSERT_TRUE(shm.WriteCycle(42, {&v, 1}));
    const wxSHMRange layout[] = {{0, 1}};
    int64_t stamp = 0;
    double out = 0;
    bool torn = true;
    EXPECT_TRUE(shm.ReadCycle(layout, stamp, {&out, 1}, nullptr, &torn));
    EXPECT_FALSE(torn);
    EXPECT_EQ(stamp, 42);
    auto* base = static_cast<uint8_t*>(const_cast<void*>(shm.GetBase()));
    const int64_t writing = wxSHMBase::kStampBeingWritten;
    std::memcpy(base + shm.GetCurrentOffset(), &writing, 8);
    EXPECT_FALSE(shm.ReadCycle(layout, stamp, {&out, 1}, nullptr, &torn));
    EXPECT_TRUE(torn);
}

TEST_F(ShmTest, CountsNeverExceedOne)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_EQ(shm.CreateSemaphores(1), 0);
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(reader.OpenPair(0));
    shm.SignalReady(0);
    shm.SignalReady(0);
    EXPECT_TRUE(reader.WaitReadyFor(0));
    EXPECT_FALSE(reader.WaitReadyFor(0));
    reader.SignalConsumed(); // already 1 from creation
    EXPECT_TRUE(shm.WaitConsumed(0));
    shm.SetConsumedTimeout(1);
    EXPECT_FALSE(shm.WaitConsumed(0));
}

TEST_F(ShmTest, WakeReaderEndsAnUnlimitedWait)
{
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_EQ(shm.CreateSemaphores(1), 0);
    wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    EXPECT_FALSE(reader.OpenPair(9)) << "pair 9 was never created";
    EXPECT_FALSE(reader.IsPairOpen());
    EXPECT_FALSE(reader.WaitReady());
    ASSERT_TRUE(reader.OpenPair(0));
    std::thread t([&] { EXPECT_TRUE(reader.WaitReady()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader.WakeReader();
    t.join();
}

TEST_F(ShmTest, OpenWithoutControllerFails)
{
    wxSHM reader(false);
    EXPECT_FALSE(reader.Open());
    EXPECT_FALSE(reader.IsMapped());
    EXPECT_EQ(reader.PollRecordCount(), 0);
}

namespace {

// Makes the object at `path` another user's. Only root can hand a file to someone else;
// elsewhere the test is skipped.
bool GiveToAnotherUser(const std::string& path)
{
    return chown(path.c_str(), 65534, 65534) == 0;
}

std::string BlockPath()
{
    return "/dev/shm" + wxSHMBase::MakeIpcName(wxSHM::kBlockName);
}

std::string SemaphorePath(unsigned number, char kind)
{
    return "/dev/shm/sem." + wxSHM::MakeSemaphoreName(number, kind).substr(1);
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

} // namespace

// Another user's objects under our names are never attached to, taken over or removed, even
// by a process that the permissions would let do so; the failure names the object.
TEST_F(ShmTest, ObjectsOfAnotherUserAreLeftAlone)
{
    const std::string lock = wxSHM::MakeLockPath();
    {
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
        if (!GiveToAnotherUser(lock)) {
            unlink(lock.c_str());
            GTEST_SKIP() << "only root can make a file another user's";
        }
        wxSHM owner(true);
        EXPECT_FALSE(owner.Create());
        EXPECT_TRUE(owner.IsForeignOwner());
        EXPECT_EQ(owner.GetForeignName(), lock);
        EXPECT_NE(owner.GetLastError().find("another user"), std::string::npos);
        EXPECT_NE(owner.GetLastError().find("WATTORA_IPC_PREFIX"), std::string::npos);
    }
    EXPECT_TRUE(Exists(lock)) << "another user's lock file was removed";
    unlink(lock.c_str());

    // A block of another user's (with no lock beside it) is neither replaced nor read.
    const std::string name = wxSHMBase::MakeIpcName(wxSHM::kBlockName);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, wxSHMBase::kBlockSize), 0);
    close(fd);
    ASSERT_TRUE(GiveToAnotherUser(BlockPath()));
    {
        wxSHM owner(true);
        EXPECT_FALSE(owner.Create());
        EXPECT_EQ(owner.GetForeignName(), BlockPath());
        wxSHM reader(false);
        EXPECT_FALSE(reader.Open());
        EXPECT_TRUE(reader.IsForeignOwner());
    }
    EXPECT_TRUE(Exists(BlockPath())) << "another user's block was removed";
    EXPECT_FALSE(Exists(lock)) << "the refused owner left its lock file";
    shm_unlink(name.c_str());

    // Pairs of another user's: the block is ours; a pair number whose name is taken is refused
    // to readers and stays, the stale-pair sweep of Create passes it by, and the run's pairs
    // follow each other behind it (a taken name inside a run moves the whole run on, and the
    // pairs made before it go again).
    const auto makeForeign = [](unsigned number, char kind) {
        sem_t* foreign =
            sem_open(wxSHM::MakeSemaphoreName(number, kind).c_str(), O_CREAT | O_EXCL, 0644, 0u);
        if (foreign == SEM_FAILED)
            return false;
        sem_close(foreign);
        return GiveToAnotherUser(SemaphorePath(number, kind));
    };
    ASSERT_TRUE(makeForeign(0, 'r'));
    ASSERT_TRUE(makeForeign(4, 'w'));
    const unsigned firstOfRow = 7;
    const unsigned afterRow = firstOfRow + unsigned(wxSHM::kForeignPairSkips);
    for (unsigned k = firstOfRow; k <= afterRow; ++k)
        ASSERT_TRUE(makeForeign(k, 'r')) << k;
    {
        wxSHM owner(true);
        ASSERT_TRUE(owner.Create()) << owner.GetLastError();
        EXPECT_TRUE(Exists(SemaphorePath(0, 'r')));
        EXPECT_EQ(owner.CreateSemaphores(2), 1) << owner.GetLastError();
        EXPECT_EQ(owner.GetPairCount(), 2);
        EXPECT_FALSE(owner.IsForeignOwner()) << "the run's pairs are all this user's";
        wxSHM reader(false);
        EXPECT_FALSE(reader.OpenPair(0));
        EXPECT_TRUE(reader.IsForeignOwner());
        EXPECT_TRUE(reader.OpenPair(2)) << reader.GetLastError();
        // 3 is made, 4 is taken: the run is 5 and 6, and 3 does not stay behind.
        EXPECT_EQ(owner.CreateSemaphores(2), 5) << owner.GetLastError();
        EXPECT_FALSE(Exists(SemaphorePath(3, 'r')));
        EXPECT_TRUE(reader.OpenPair(6)) << reader.GetLastError();
        // A row of taken names longer than the skip limit fails and names one of them.
        EXPECT_EQ(owner.CreateSemaphores(1), -1);
        EXPECT_EQ(owner.GetPairCount(), 0);
        EXPECT_NE(owner.GetLastError().find("another user"), std::string::npos) << owner.GetLastError();
        EXPECT_NE(owner.GetForeignName().find("SEM_"), std::string::npos);
        // The next call goes on behind the row.
        EXPECT_EQ(owner.CreateSemaphores(1), int(afterRow) + 1) << owner.GetLastError();
    }
    for (unsigned k = firstOfRow; k <= afterRow; ++k) {
        EXPECT_TRUE(Exists(SemaphorePath(k, 'r'))) << "another user's semaphore was removed";
        sem_unlink(wxSHM::MakeSemaphoreName(k, 'r').c_str());
    }
    EXPECT_TRUE(Exists(SemaphorePath(4, 'w')));
    sem_unlink(wxSHM::MakeSemaphoreName(4, 'w').c_str());
    EXPECT_TRUE(Exists(SemaphorePath(0, 'r'))) << "another user's semaphore was removed";
    sem_unlink(wxSHM::MakeSemaphoreName(0, 'r').c_str());
}

// A reader that is slow but alive, at a 1 ms cycle on a busy machine: it stops for 200 ms of
// every 500 (now inside its copy, holding its block, now between cycles), beside two that keep
// up and threads that keep every core busy. It takes cycles in every second, so however long it
// runs it is never handed out as silent (the limit here five times its pause). And for every
// reader, what it took and what it missed add up to every cycle of the run: the cycles kept back
// while the slow one held its block reached none of them and are each one's miss.
TEST_F(ShmTest, ASlowButLiveReaderIsNeverSilentAndEveryReaderTakesOrMissesEveryCycle)
{
    constexpr int kReaders = 3;
    constexpr int kPausing = kReaders - 1;
    wxSHM shm(true);
    ASSERT_TRUE(shm.Create());
    ASSERT_TRUE(shm.InitBlocks(1));
    ASSERT_EQ(shm.CreateSemaphores(kReaders), 0);
    shm.SetFirstCycleLimit(0);
    shm.SetSilentLimit(1000);
    const char* s = std::getenv("WT_SLOW_READER_SECONDS");
    const int seconds = s ? std::max(1, std::atoi(s)) : 12;
    std::atomic<bool> stop{false};
    std::optional<wttest::BusyCores> busy;
    busy.emplace();
    struct Reader
    {
        wxSHM shm{false};
        std::atomic<uint64_t> took{0};
        std::thread thread;
    };
    Reader readers[kReaders];
    const wxSHMRange layout[] = {{0, 1}};
    for (int i = 0; i < kReaders; ++i) {
        Reader& r = readers[i];
        ASSERT_TRUE(r.shm.Open() && r.shm.OpenPair(unsigned(i)));
        const bool pauses = i == kPausing;
        r.thread = std::thread([&, pauses] {
            const auto start = std::chrono::steady_clock::now();
            int64_t lastPause = -1;
            while (!stop.load()) {
                if (!r.shm.WaitReadyFor(50))
                    continue;
                int64_t stamp = 0;
                double v = 0;
                r.shm.ReadCycle(layout, stamp, {&v, 1});
                const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
                const bool pauseNow = pauses && ms / 500 != lastPause;
                if (pauseNow && (ms / 500) % 2 == 0) // holding the block it copies
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                r.took.fetch_add(1);
                r.shm.SignalConsumed();
                if (pauseNow && (ms / 500) % 2 == 1) // between cycles
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (pauseNow)
                    lastPause = ms / 500;
            }
        });
    }
    uint64_t cycles = 0, written = 0;
    std::vector<unsigned> late;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 1; k <= int64_t(seconds) * 1000; ++k) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(k));
        ++cycles;
        if (shm.BeginCycle(k)) {
            const double v = double(k);
            ASSERT_TRUE(shm.WriteCycle(k, {&v, 1}));
            shm.EndCycle();
            ++written;
        }
        for (unsigned number : shm.TakeLatePairs())
            late.push_back(number);
    }
    // The run closes while the readers still run, as the controller closes it: a reader
    // caught copying the last cycle then is the one cycle its count may lack.
    shm.CloseSemaphores();
    const std::vector<wxSHM::PairCounts> counts = shm.GetLastRunCounts();
    stop = true;
    for (Reader& r : readers)
        r.thread.join();
    busy.reset();
    EXPECT_TRUE(late.empty()) << "handed out as silent: pair " << late.front();
    const uint64_t keptBack = shm.GetWriterCounts().keptBack;
    EXPECT_EQ(written + keptBack, cycles);
    EXPECT_GT(keptBack, 0u) << "the slow reader's holds kept no cycle back: the test shows nothing";
    ASSERT_EQ(counts.size(), size_t(kReaders));
    for (int i = 0; i < kReaders; ++i) {
        SCOPED_TRACE(i);
        const wxSHM::PairCounts& c = counts[size_t(i)];
        const uint64_t took = readers[i].took.load();
        std::printf("reader %d: %llu cycles (%llu written, %llu kept back), %llu taken (%llu by its own count), "
                    "%llu missed\n",
                    i, (unsigned long long)cycles, (unsigned long long)written, (unsigned long long)keptBack,
                    (unsigned long long)c.taken, (unsigned long long)took, (unsigned long long)c.missed);
        EXPECT_EQ(c.cycles, cycles);
        EXPECT_LE(c.taken + c.missed, cycles);
        EXPECT_GE(c.taken + c.missed + 1, cycles) << "cycles it neither took nor missed";
        // Its own count is ahead by the copy it made as the run closed, at most.
        EXPECT_GE(took, c.taken);
        EXPECT_LE(took, c.taken + 1);
        EXPECT_GE(c.missed, keptBack) << "a cycle written for nobody is each reader's miss";
    }
}
