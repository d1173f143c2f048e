// The reader threads against the real shared-memory block and semaphores (this process plays
// the controller's side as their owner).
#include "core/wxSHM.h"
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugFifoThread.h"
#include "plugin/framework/WTPlugLimits.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTPlugRecThread.h"
#include "plugin/framework/WTValueList.h"
#include "tests/support/WTScriptedController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace ovk;
using ovk::test::WTScriptedController;

namespace ovk {
// A window in the middle of a long read holds the store's lock.
struct WTPlugFifoSrcProbe
{
    static std::mutex& Lock(WTPlugFifoSrc& source) { return source.m_lock; }
};
} // namespace ovk

namespace {

// An upper bound for what normally takes a millisecond (a loaded machine under a sanitizer
// can hold a thread back for seconds).
constexpr auto kLimit = std::chrono::seconds(60);

template <class F> bool WaitFor(F done)
{
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ReaderThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.Create()) << m_owner.GetLastError();
        m_owner.SetConsumedTimeout(60000); // only a broken reader keeps a cycle this long
        m_first = m_owner.CreateSemaphores(1);
        ASSERT_GE(m_first, 0);
        ASSERT_TRUE(m_reader.Open()) << m_reader.GetLastError();
        ASSERT_TRUE(m_reader.OpenPair(unsigned(m_first)));
    }

    wxSHM m_owner{true};
    wxSHM m_reader{false};
    int m_first = -1;
};

} // namespace

TEST_F(ReaderThreadTest, EachCycleTakesTheLayoutsSlicesInOrder)
{
    // 8 values per cycle; the plug-in's layout {(0,2), (5,1)}: the block starts at offset 8,
    // so the record gets the doubles at bytes 16, 24 and 56 and the stamp from bytes 8..15.
    ASSERT_TRUE(m_owner.InitBlocks(8));
    WTValueList values;
    WTPlugFifoSrc src(values);
    WTPlugFifoThread thread(m_reader, src, {{0, 2}, {5, 1}});
    ASSERT_TRUE(WTPlugFifoThread::CanRun(m_reader));
    ASSERT_EQ(thread.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
    for (int c = 0; c < 200; ++c) {
        std::vector<double> cycle(8);
        for (int i = 0; i < 8; ++i)
            cycle[size_t(i)] = c * 10 + i;
        ASSERT_TRUE(m_owner.WaitConsumed(0)) << "cycle " << c;
        ASSERT_TRUE(m_owner.WriteCycle(5000 + c, cycle));
        m_owner.SignalReady(0);
    }
    ASSERT_TRUE(WaitFor([&] { return src.GetCount() == 200; }));
    thread.Stop();
    EXPECT_EQ(src.GetCount(), 200);
    EXPECT_EQ(src.GetValueCount(0), 3);
    EXPECT_EQ(src.GetStamp(0), 5000);
    EXPECT_EQ(src.GetValue(0, 0), 0);
    EXPECT_EQ(src.GetValue(0, 2), 5);
    EXPECT_EQ(src.GetStamp(199), 5199);
    EXPECT_EQ(src.GetValue(199, 1), 1991);
    EXPECT_EQ(src.GetValue(199, 2), 1995);
    EXPECT_EQ(thread.GetSkipped(), 0);
}

TEST_F(ReaderThreadTest, AWindowHoldingTheStoreNeverHoldsUpTheReader)
{
    // While the window reads (here: holds the store's lock throughout), the reader still
    // releases every cycle and goes back to waiting, so the controller never leaves it behind;
    // the window then finds every cycle, in order, the moment it reads again.
    ASSERT_TRUE(m_owner.InitBlocks(2));
    WTValueList values;
    WTPlugFifoSrc src(values);
    WTPlugFifoThread thread(m_reader, src, {{0, 2}});
    ASSERT_EQ(thread.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
    constexpr int kCycles = 50;
    {
        std::lock_guard<std::mutex> busyWindow(WTPlugFifoSrcProbe::Lock(src));
        for (int c = 0; c < kCycles; ++c) {
            ASSERT_TRUE(m_owner.WaitConsumed(0)) << "the reader kept cycle " << c - 1;
            ASSERT_TRUE(m_owner.WriteCycle(100 + c, std::vector<double>{double(c), -double(c)}));
            m_owner.SignalReady(0);
        }
        ASSERT_TRUE(m_owner.WaitConsumed(0)) << "the reader kept the last cycle";
    }
    ASSERT_TRUE(WaitFor([&] { return src.GetCount() == kCycles; })) << src.GetCount();
    thread.Stop();
    for (int c = 0; c < kCycles; ++c) {
        EXPECT_EQ(src.GetStamp(c), 100 + c);
        EXPECT_EQ(src.GetValue(c, 1), -double(c));
    }
    EXPECT_EQ(thread.GetTorn(), 0);
}

TEST_F(ReaderThreadTest, StopWakesAWaitingReaderWithoutARecord)
{
    ASSERT_TRUE(m_owner.InitBlocks(2));
    WTValueList values;
    WTPlugFifoSrc src(values);
    WTPlugFifoThread thread(m_reader, src, {{0, 2}});
    ASSERT_EQ(thread.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.Stop();
    EXPECT_EQ(src.GetCount(), 0);
}

// The controller's side handing cycles back to back until told to stop.
class Feeder
{
public:
    explicit Feeder(wxSHM& owner) : m_owner(owner)
    {
        m_owner.SetConsumedTimeout(10); // a reader that stopped only slows the loop
        m_thread = std::thread([this] {
            std::vector<double> cycle{1, 2};
            for (int64_t c = 0; !m_done.load(); ++c) {
                if (m_owner.WaitConsumed(0) && m_owner.WriteCycle(c, cycle))
                    m_owner.SignalReady(0);
            }
        });
    }
    ~Feeder()
    {
        m_done = true;
        m_thread.join();
    }

private:
    wxSHM& m_owner;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

TEST_F(ReaderThreadTest, StopEndsAReaderWhileCyclesKeepComing)
{
    ASSERT_TRUE(m_owner.InitBlocks(2));
    WTValueList values;
    WTPlugFifoSrc src(values);
    {
        WTPlugFifoThread thread(m_reader, src, {{0, 2}});
        ASSERT_EQ(thread.Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
        Feeder feeder(m_owner);
        ASSERT_TRUE(WaitFor([&] { return src.GetCount() >= 100; }));
        thread.Stop();
        const int kept = src.GetCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(src.GetCount(), kept) << "a record came in after Stop returned";
    }
    // The base's own Stop, without the wake, ends the reader too while cycles come.
    WTPlugFifoThread thread(m_reader, src, {{0, 2}});
    ASSERT_EQ(thread.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
    Feeder feeder(m_owner);
    const int before = src.GetCount();
    ASSERT_TRUE(WaitFor([&] { return src.GetCount() > before; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        thread.WTThread::Stop();
        stopped = true;
    });
    EXPECT_TRUE(WaitFor([&] { return stopped.load(); })) << "the base's Stop never returned";
    thread.Stop(); // with the wake: lets a stuck stopper return
    stopper.join();
}

TEST_F(ReaderThreadTest, ABlockOffsetOutsideTheMappingIsSkippedAndStillReleased)
{
    ASSERT_TRUE(m_owner.InitBlocks(4));
    WTValueList values;
    WTPlugFifoSrc src(values);
    WTPlugFifoThread thread(m_reader, src, {{0, 4}});
    ASSERT_EQ(thread.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(thread.Run(), wxTHREAD_NO_ERROR);
    // A controller that writes nonsense into the current-offset word.
    auto* base = static_cast<uint8_t*>(const_cast<void*>(m_owner.GetBase()));
    ASSERT_TRUE(m_owner.WaitConsumed(0));
    const uint32_t bad = uint32_t(wxSHMBase::kBlockSize - 16);
    std::memcpy(base, &bad, 4);
    m_owner.SignalReady(0);
    // The reader gives the cycle back although it took nothing from it.
    ASSERT_TRUE(m_owner.WaitConsumed(0));
    // The reader releases the cycle before it counts the skip, so that the controller waits
    // for nothing but the copy.
    EXPECT_TRUE(WaitFor([&] { return thread.GetSkipped() == 1; })) << thread.GetSkipped();
    EXPECT_EQ(src.GetCount(), 0);
    ASSERT_TRUE(m_owner.InitBlocks(4));
    ASSERT_TRUE(m_owner.WriteCycle(7, std::vector<double>{1, 2, 3, 4}));
    m_owner.SignalReady(0);
    ASSERT_TRUE(WaitFor([&] { return src.GetCount() == 1; }));
    thread.Stop();
    EXPECT_EQ(src.GetValue(0, 3), 4);
}

TEST(ReaderThreadPreconditions, NoThreadWithoutMappingOrPair)
{
    wxSHM reader(false);
    EXPECT_FALSE(WTPlugFifoThread::CanRun(reader));
    EXPECT_FALSE(WTPlugRecThread::CanRun(reader));
    // A pair that failed to open is not open.
    EXPECT_FALSE(reader.OpenPair(987654));
    EXPECT_FALSE(reader.IsPairOpen());
    EXPECT_FALSE(reader.WaitReady());
}

TEST_F(ReaderThreadTest, ThePollerPauseFollowsHowFastRowsCome)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/poll-" + std::to_string(getpid()) + ".wtr";
    ASSERT_TRUE(WTScriptedController::WriteRecording(path, {WTScriptedController::MakeRequest("U", 1)}, 0));
    WTValueList values;
    values.SetRequests({WTScriptedController::MakeRequest("U", 1)});
    WTPlugRecSrc src(values);
    ASSERT_TRUE(src.Open(path));
    m_owner.AttachRecordCounter();
    m_owner.SetRecordCount(0);
    m_reader.AttachRecordCounter();
    WTPlugRecThread poller(m_reader, src);
    std::vector<int> pauses;
    for (int i = 0; i < 9; ++i) {
        poller.PollOnce();
        pauses.push_back(poller.GetInterval());
    }
    EXPECT_EQ(pauses, (std::vector<int>{55, 80, 105, 130, 155, 180, 205, 205, 205}));
    m_owner.SetRecordCount(3);
    EXPECT_EQ(poller.PollOnce(), 3);
    EXPECT_EQ(poller.GetInterval(), 130);
    m_owner.SetRecordCount(4);
    poller.PollOnce();
    EXPECT_EQ(poller.GetInterval(), 130);
    m_owner.SetRecordCount(100);
    poller.PollOnce();
    EXPECT_EQ(poller.GetInterval(), 30);
    EXPECT_EQ(src.GetRowCount(), 100);
    // A counter that goes back (a new recording) never lowers the rows shown.
    m_owner.SetRecordCount(2);
    poller.PollOnce();
    EXPECT_EQ(src.GetRowCount(), 100);
    std::filesystem::remove(path);
}
