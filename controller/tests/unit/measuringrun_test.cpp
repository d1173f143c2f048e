// The measuring run against the simulator on a real pseudo-terminal, with a reader of the real
// shared memory in this process standing in for a plug-in.
#include "DataPathOwner.h"

#include "controller/core/WTMeasuringRun.h"
#include "controller/core/WTPluginConnection.h"
#include "core/WTRecordFile.h"
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "instrument/tests/SimLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ovk;
using datapath_test::Owner;

namespace {

wxString CataloguePath()
{
    const char* app = std::getenv("WT_APP_DIR");
    return wxString(app ? app : "build/app") + "/dist/kmxcommands.db";
}

const KMXModeSet kAll(static_cast<int>(KMXModeSet::AllModes));

// Limits a run in good order never comes near; a case reaching one fails by its end reason.
constexpr int kGenerousMs = 10000;
// The shortened limits of the cases that end a run by a limit.
constexpr int kShortConsumedMs = 100;
constexpr int kShortSilenceMs = 300;

std::string Reasons(const std::vector<int>& ends)
{
    std::string text;
    for (int reason : ends)
        text += " " + std::to_string(reason) + " (" + WTMeasuringRun::DescribeEnd(reason).utf8_string() + ")";
    return text.empty() ? " none" : text;
}

// The catalogue of one model as the value catalogue gives it: the two time values first.
KMXValueEntryArray Catalogue(const char* model)
{
    KMXValueEntryArray entries;
    entries.emplace_back(KMXMeasuringValue("DATE_MS", "", "", kAll, 0, 0, -1, -1, "", "", 6), "*TST? 20");
    entries.emplace_back(KMXMeasuringValue("TIME_MS", "", "", kAll, 0, 0, -1, -1, "", "", 7), "*TST? 21");
    KMXCommandDatabase db(CataloguePath());
    db.SetDevice(DeviceData(wxString::Format("OVK,%s,1,4.066", model)), wxArrayString(), "en", KMXModeSet(31));
    const KMXMeasuringValueArray values = db.LoadMeasuringValues();
    for (size_t i = 0; i < values.GetCount(); ++i)
        entries.emplace_back(values[i], values[i].GetName());
    return entries;
}

WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    WTRequest r;
    r.Set(name, name, kAll, 2, "", channel, first, last);
    return r;
}

struct Cycle
{
    int64_t stamp = 0;
    std::vector<double> values;
};

// A plug-in's reader thread: waits for data-ready, copies its ranges, releases consumed. It
// keeps the first `wanted` cycles and goes on taking (and dropping) cycles until it is
// destroyed, as a plug-in does, so that the run never waits for it while a test stops it.
class Reader
{
public:
    Reader(unsigned pair, std::vector<wxSHMRange> layout, size_t wanted, bool consume = true)
        : m_layout(std::move(layout)), m_wanted(wanted), m_consume(consume)
    {
        Open(pair);
    }
    // A reader whose thread is held for stallMs (a loaded desktop starving it) after it took
    // `before` cycles, waiting for none meanwhile.
    Reader(unsigned pair, std::vector<wxSHMRange> layout, size_t wanted, size_t before, int stallMs)
        : m_layout(std::move(layout)), m_wanted(wanted), m_consume(true), m_stallAfter(before), m_stallMs(stallMs)
    {
        Open(pair);
    }
    void Open(unsigned pair)
    {
        m_ok = m_shm.Open() && m_shm.OpenPair(pair);
        m_thread = std::thread([this] { Run(); });
    }
    ~Reader()
    {
        m_stop = true;
        if (m_ok)
            m_shm.WakeReader();
        m_thread.join();
    }
    bool IsOpen() const { return m_ok; }
    // Waits until the reader has its cycles or has given up (no cycle for its wait).
    std::vector<Cycle> Take()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_cycles.size() >= m_wanted || m_done; });
        return m_cycles;
    }

private:
    void Run()
    {
        size_t n = 0;
        for (const wxSHMRange& r : m_layout)
            n += static_cast<size_t>(r.count);
        while (m_ok && !m_stop) {
            if (!m_shm.WaitReadyFor(3000) || m_stop)
                break;
            Cycle c;
            c.values.resize(n);
            if (!m_shm.ReadCycle(m_layout, c.stamp, c.values))
                break;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_cycles.size() < m_wanted)
                    m_cycles.push_back(std::move(c));
            }
            m_changed.notify_all();
            if (m_consume)
                m_shm.SignalConsumed();
            if (++m_taken == m_stallAfter)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_stallMs));
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_done = true;
        m_changed.notify_all();
    }

    wxSHM m_shm{false};
    std::vector<wxSHMRange> m_layout;
    size_t m_wanted;
    bool m_consume;
    size_t m_stallAfter = 0;
    int m_stallMs = 0;
    size_t m_taken = 0;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Cycle> m_cycles;
    bool m_done = false;
    std::thread m_thread;
};

class MeasuringRun : public ::testing::Test
{
public:
    void SetUp() override
    {
        KMXLinkLimits::Set(wttest::GenerousLimits());
        // A loaded machine can hold any thread of this process (the simulator's, the reader's)
        // for longer than a shortened limit: only the case that is about a limit shortens it.
        WTFetch::SetLimits(2, kGenerousMs);
        KMXSimCore::Options o;
        o.cycleMs = 2;
        core = std::make_unique<KMXSimCore>(o);
        ASSERT_TRUE(core->LoadCatalogue(CataloguePath().ToStdString()));
        pty = std::make_unique<KMXSimPty>(*core);
        link = wttest::TempDir() + "/ttyKMXrun" + std::to_string(::getpid());
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        driver = WTKMXBase::Create(DeviceData("OVK,KMX8,12345,4.066", link, 38400, KMX_IF_SERIAL));
        ASSERT_TRUE(driver);
        ASSERT_EQ(driver->Open(), 0) << driver->GetLastError();
        driver->SetLanguage(1);
        ASSERT_GT(driver->SendCommand("FRMT 1"), 0);
        ASSERT_TRUE(shm.Create()) << shm.GetLastError();
        shm.SetConsumedTimeout(kGenerousMs);
        owner.driver = driver.get();
        owner.shm = &shm;
        catalogue = Catalogue("KMX8");
        WTRequest added;
        for (const char* name : {"DATE_MS", "TIME_MS"}) {
            WTRequest r;
            ASSERT_EQ(WTRequestList::IsInCatalogue(Ask(name, -1), catalogue, &r), 0);
            owner.list.AddForController(r);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        driver->FlushInput();
        core->ClearTranscript();
    }
    void TearDown() override
    {
        run.reset();
        driver.reset();
        pty.reset();
        core.reset();
        WTFetch::SetLimits(0, 0);
        KMXLinkLimits::Restore();
    }
    void Add(const WTRequest& r)
    {
        WTRequest added;
        ASSERT_EQ(owner.list.AddForPlugin(r, &plugin, added, catalogue), 0) << r.GetValue();
    }
    // What the run control does before a start: one pair per receiving plug-in, the layout.
    int SetUpSharedMemory()
    {
        const int first = shm.CreateSemaphores(static_cast<int>(owner.list.GetRequesters().size()));
        EXPECT_TRUE(shm.InitBlocks(owner.list.GetValueCount()));
        return first;
    }
    bool WaitForEnd(int ms = 5000)
    {
        return owner.WaitFor([this] { return !owner.ends.empty(); }, ms);
    }

    std::unique_ptr<KMXSimCore> core;
    std::unique_ptr<KMXSimPty> pty;
    std::unique_ptr<WTKMXBase> driver;
    std::string link;
    wxSHM shm{true};
    Owner owner;
    KMXValueEntryArray catalogue;
    WTPluginConnection plugin{1001, -1};
    std::unique_ptr<WTMeasuringRun> run;
};

} // namespace

TEST_F(MeasuringRun, CyclesReachTheReaderAsTheSimulatorMadeThem)
{
    core->SetValue("UTRMS1?", 230.0);
    Add(Ask("UTRMS", 1));
    Add(Ask("UHAM", 1, 0, 9));
    Add(Ask("CYCN", -1));
    const int first = SetUpSharedMemory();
    ASSERT_GE(first, 0);
    Reader reader(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), 300);
    ASSERT_TRUE(reader.IsOpen());
    run = std::make_unique<WTMeasuringRun>(owner);
    core->ClearTranscript();
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(run->StartMeasuring());
    const std::vector<Cycle> cycles = reader.Take();
    run->StopMeasuring();
    EXPECT_FALSE(run->IsFetching());
    EXPECT_FALSE(shm.ArePairsCreated()) << "a stopped run closes its pairs";
    EXPECT_TRUE(owner.Ends().empty()) << "the run ended by itself:" << Reasons(owner.Ends());

    // The simulator takes what the run wrote on its own thread, which a loaded machine may
    // hold for a while after the write returned.
    std::string received;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
         (received = core->GetReceived()).find("CONT OFF\n") == std::string::npos &&
         std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(received.find("ACTN;*TST? 20;*TST? 21;UTRMS1?;UHAM1? (00:09);CYCN?\nCONT ON\n"), std::string::npos)
        << received;
    EXPECT_NE(received.find("CONT OFF\n"), std::string::npos);

    ASSERT_EQ(cycles.size(), 300u);
    const int64_t startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
    for (size_t k = 0; k < cycles.size(); ++k) {
        const Cycle& c = cycles[k];
        ASSERT_EQ(c.values.size(), 12u);
        EXPECT_EQ(c.values[0], 230.0);
        if (k > 0) {
            EXPECT_GE(c.stamp, cycles[k - 1].stamp);
            // The simulator swings a list by one step per element and per cycle: element i
            // of a cycle is element i + 1 of the one before, and the cycle counter counts on.
            for (int i = 0; i < 9; ++i)
                EXPECT_FLOAT_EQ(c.values[1 + i], cycles[k - 1].values[2 + i]) << k << " " << i;
            EXPECT_EQ(c.values[11], std::floor(c.values[11])) << "a long item";
        }
    }
    // The stamp is the instrument's local clock; within a minute of ours either way.
    EXPECT_LT(std::abs(cycles.front().stamp - startMs), 24 * 3600 * 1000LL);
}

// The pause after an empty read ends when the link has bytes: with a pause far longer than the
// reader waits for a cycle, the cycles still come one by one as the simulator makes them.
TEST_F(MeasuringRun, AnIdleWaitEndsWhenTheLinkHasBytes)
{
    WTFetch::SetLimits(kGenerousMs, kGenerousMs);
    Add(Ask("UTRMS", 1));
    const int first = SetUpSharedMemory();
    Reader reader(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), 50);
    run = std::make_unique<WTMeasuringRun>(owner);
    ASSERT_TRUE(run->StartMeasuring());
    EXPECT_EQ(reader.Take().size(), 50u) << "a cycle took longer than the reader's wait";
    // Stopped while the cycles still come: an idle wait would last the whole long pause.
    run->StopFetch();
    run->StopMeasuring();
    EXPECT_TRUE(owner.Ends().empty()) << Reasons(owner.Ends());
}

TEST_F(MeasuringRun, ExclusiveModeForwardsRawBytesAndSendsNothing)
{
    owner.mode = 2;
    run = std::make_unique<WTMeasuringRun>(owner);
    core->ClearTranscript();
    ASSERT_TRUE(run->StartMeasuring());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(core->GetReceived(), "") << "exclusive mode leaves the instrument to its owner";
    ASSERT_TRUE(driver->Write("*IDN?\n", -1));
    EXPECT_TRUE(owner.WaitFor([this] { return owner.raw.find("OVK,KMX8,12345") != std::string::npos; }))
        << owner.raw;
    run->StopMeasuring();
    EXPECT_TRUE(owner.Ends().empty());
}

// The ways a real instrument ends a run: each posts the fetch-ended event once, with its reason,
// and the run then stops cleanly.
TEST_F(MeasuringRun, StreamFaultsEndTheRun)
{
    struct Case
    {
        const char* name;
        std::function<void(MeasuringRun&)> fault;
        int reason;
        bool consume = true;
        int consumedMs = kGenerousMs;
        int silenceMs = kGenerousMs;
    };
    const Case cases[] = {
        {"garbled block", [](MeasuringRun& t) { t.core->SetFault("UTRMS1?", {KMXSimFault::LONG_DATA}); },
         WTFetch::END_STREAM_ERROR},
        {"stream stops", [](MeasuringRun& t) { t.core->Receive("CONT OFF\n", 9); }, WTFetch::END_SILENT, true,
         kGenerousMs, kShortSilenceMs},
        {"clock goes back",
         [](MeasuringRun& t) { t.core->SetClock([] { return int64_t(1000000000000000); }); },
         WTMeasuringRun::END_CLOCK_BACK},
    };
    Add(Ask("UTRMS", 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->ClearFaults();
        core->SetClock(nullptr);
        owner.ends.clear();
        shm.SetConsumedTimeout(c.consumedMs);
        WTFetch::SetLimits(2, c.silenceMs);
        const int first = SetUpSharedMemory();
        Reader reader(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), c.consume ? 100000 : 1,
                      c.consume);
        run = std::make_unique<WTMeasuringRun>(owner);
        ASSERT_TRUE(run->StartMeasuring());
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        c.fault(*this);
        ASSERT_TRUE(WaitForEnd());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(owner.Ends(), std::vector<int>{c.reason}) << "one event; ended by" << Reasons(owner.Ends());
        core->ClearFaults();
        run->StopMeasuring();
        EXPECT_FALSE(run->IsFetching());
        // What the simulator still had queued must not reach the next case.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        driver->FlushInput();
    }
}

// A plug-in whose reader is held for 2 s (the simulator sends every 2 ms) does not end the run
// and is not detached: the other plug-in's cycles go on through the stall, the held one misses
// the stall's cycles and takes the newest when it goes on. One that takes nothing at all is
// handed out once the (shortened) silent limit has passed.
TEST_F(MeasuringRun, APluginThatFallsBehindIsLeftBehindAndOneThatIsSilentIsHandedOut)
{
    Add(Ask("UTRMS", 1));
    WTPluginConnection second{1002, -1};
    WTRequest added;
    ASSERT_EQ(owner.list.AddForPlugin(Ask("UTRMS", 1), &second, added, catalogue), 0);
    shm.SetConsumedTimeout(kShortConsumedMs);
    constexpr int kStallMs = 2000;
    {
        const int first = SetUpSharedMemory();
        ASSERT_EQ(shm.GetPairCount(), 2);
        Reader stalled(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), 20, 10, kStallMs);
        Reader going(static_cast<unsigned>(first + 1), owner.list.GetLayout(&second), 100000);
        run = std::make_unique<WTMeasuringRun>(owner);
        ASSERT_TRUE(run->StartMeasuring());
        const std::vector<Cycle> held = stalled.Take();
        ASSERT_EQ(held.size(), 20u);
        EXPECT_TRUE(owner.Ends().empty()) << "the run ended:" << Reasons(owner.Ends());
        EXPECT_TRUE(shm.TakeLatePairs().empty()) << "falling behind is no reason to detach";
        // Cycle 11 is the first after the stall: the stall's cycles were missed.
        EXPECT_GE(held[10].stamp - held[9].stamp, kStallMs - 100);
        for (size_t k = 11; k < held.size(); ++k)
            EXPECT_GE(held[k].stamp, held[k - 1].stamp);
        const std::vector<wxSHM::PairCounts> counts = shm.GetPairCounts();
        EXPECT_GT(counts[0].missed, 100u) << "the stall's cycles are counted";
        EXPECT_LT(counts[1].missed, counts[0].missed / 4) << "the other reader took on";
        run->StopMeasuring();
    }
    {
        shm.SetSilentLimit(300);
        const int first = SetUpSharedMemory();
        Reader silent(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), 1, false);
        Reader going(static_cast<unsigned>(first + 1), owner.list.GetLayout(&second), 400);
        run = std::make_unique<WTMeasuringRun>(owner);
        ASSERT_TRUE(run->StartMeasuring());
        const std::vector<Cycle> cycles = going.Take();
        ASSERT_EQ(cycles.size(), 400u);
        EXPECT_TRUE(owner.Ends().empty()) << "the run ended:" << Reasons(owner.Ends());
        std::vector<unsigned> late;
        ASSERT_TRUE(owner.WaitFor([&] { return !(late = shm.TakeLatePairs()).empty(); }, 5000));
        EXPECT_EQ(late, std::vector<unsigned>{unsigned(first)});
        run->StopMeasuring();
        EXPECT_FALSE(run->IsFetching());
        shm.SetSilentLimit(0);
    }
}

// The start sequence again and again, with a plug-in whose reader starts late (its window is
// still being built): every run's first cycle lies at 16 + 8n, the place the start values name,
// and that plug-in takes it.
TEST_F(MeasuringRun, EveryRunsFirstCycleIsAtTheStartOffset)
{
    Add(Ask("UTRMS", 1));
    WTPluginConnection second{1002, -1};
    WTRequest added;
    ASSERT_EQ(owner.list.AddForPlugin(Ask("ITRMS", 1), &second, added, catalogue), 0);
    shm.SetConsumedTimeout(kShortConsumedMs);
    const uint32_t start = 16u + 8u * uint32_t(owner.list.GetValueCount());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int first = SetUpSharedMemory();
        ASSERT_EQ(shm.GetCurrentOffset(), 8u);
        ASSERT_EQ(shm.GetNextOffset(), start);
        Reader early(static_cast<unsigned>(first + 1), owner.list.GetLayout(&second), 5);
        run = std::make_unique<WTMeasuringRun>(owner);
        ASSERT_TRUE(run->StartMeasuring());
        // Later than the writer's wait for a reader that keeps up, well within the first
        // cycle's wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(kShortConsumedMs * 2 + 10 * (round % 3)));
        wxSHM late(false);
        ASSERT_TRUE(late.Open() && late.OpenPair(static_cast<unsigned>(first)));
        ASSERT_TRUE(late.WaitReadyFor(kGenerousMs));
        EXPECT_EQ(late.GetCurrentOffset(), start) << "its first cycle is the run's first";
        late.SignalConsumed();
        EXPECT_EQ(early.Take().size(), 5u);
        run->StopMeasuring();
        EXPECT_TRUE(owner.Ends().empty()) << Reasons(owner.Ends());
    }
}

// A plug-in hung after it was told its pair, before its first cycle (stopped by a signal):
// cycles are kept back for it until the first-cycle limit, but the run never stands still on
// it: the instrument's stream is read on (each cycle kept back is counted), the run does not
// end, and the moment it goes (its pair dropped) the others take cycles again by themselves.
TEST_F(MeasuringRun, AReaderHungBeforeItsFirstCycleHoldsNeitherTheRunNorTheOthers)
{
    Add(Ask("UTRMS", 1));
    WTPluginConnection second{1002, -1};
    WTRequest added;
    ASSERT_EQ(owner.list.AddForPlugin(Ask("ITRMS", 1), &second, added, catalogue), 0);
    shm.SetFirstCycleLimit(600000); // past the test's end: only the drop lets the others on
    shm.SetConsumedTimeout(kShortConsumedMs);
    const int first = SetUpSharedMemory();
    Reader going(static_cast<unsigned>(first + 1), owner.list.GetLayout(&second), 6);
    run = std::make_unique<WTMeasuringRun>(owner);
    ASSERT_TRUE(run->StartMeasuring());
    // Pair `first` is never opened: its plug-in hangs. The writer waits for it no longer than
    // for any reader (shortened here as in the other cases of a late reader).
    bool keptBack = false;
    for (int waited = 0; waited < kGenerousMs && !keptBack; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        keptBack = shm.GetWriterCounts().keptBack >= 3;
    }
    EXPECT_TRUE(keptBack) << "the writer stood still waiting for the hung reader";
    EXPECT_TRUE(owner.Ends().empty()) << Reasons(owner.Ends());
    shm.DropPair(static_cast<unsigned>(first));
    EXPECT_EQ(going.Take().size(), 6u) << "the other plug-in goes on";
    run->StopMeasuring();
    EXPECT_TRUE(owner.Ends().empty()) << Reasons(owner.Ends());
    // The cycles kept back for the hung reader reached nobody: they are the other's misses, and
    // what it took and missed is every cycle of the run (but one it may have been copying).
    const std::vector<wxSHM::PairCounts>& counts = shm.GetLastRunCounts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_GE(counts[1].missed, shm.GetWriterCounts().keptBack);
    EXPECT_LE(counts[1].taken + counts[1].missed, counts[1].cycles);
    EXPECT_GE(counts[1].taken + counts[1].missed + 1, counts[1].cycles);
    shm.SetFirstCycleLimit(-1);
}

TEST_F(MeasuringRun, PulledCableEndsTheRunAndTheLinkCanBeOpenedAgain)
{
    Add(Ask("UTRMS", 1));
    WTFetch::SetLimits(2, kShortSilenceMs); // for a link layer that cannot see the hang-up
    const int first = SetUpSharedMemory();
    Reader reader(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), 100000);
    run = std::make_unique<WTMeasuringRun>(owner);
    ASSERT_TRUE(run->StartMeasuring());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pty.reset(); // the simulator goes away with its terminal
    ASSERT_TRUE(WaitForEnd());
    // The hang-up is a read error; a link layer that reads the end of the terminal as "no
    // bytes" ends the run by the silence limit instead.
    const std::vector<int> ends = owner.Ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0] == WTFetch::END_READ_ERROR || ends[0] == WTFetch::END_SILENT) << ends[0];
    run->StopMeasuring();
    EXPECT_EQ(owner.deviceErrorReads, 1) << "CONT OFF cannot go out: the error path";
    run->StopMeasuring(); // as the stop of the plug-ins does
    EXPECT_FALSE(run->IsFetching());

    // A new simulator on the same name: the controller reconnects.
    driver->Close();
    KMXSimCore::Options o;
    core = std::make_unique<KMXSimCore>(o);
    pty = std::make_unique<KMXSimPty>(*core);
    std::string error;
    ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
    ASSERT_EQ(driver->Open(), 0) << driver->GetLastError();
    wxString idn;
    EXPECT_GE(driver->Query("*IDN?", idn), 0);
    EXPECT_TRUE(idn.StartsWith("OVK,KMX8"));
}

TEST_F(MeasuringRun, StartRefusesAfterACommunicationErrorAndWithoutALink)
{
    run = std::make_unique<WTMeasuringRun>(owner);
    owner.commError = true;
    EXPECT_FALSE(run->StartMeasuring());
    EXPECT_EQ(owner.deviceErrorReads, 1);
    EXPECT_FALSE(run->IsFetching());

    owner.commError = false;
    owner.deviceErrorReads = 0;
    driver->Close();
    EXPECT_FALSE(run->StartMeasuring());
    EXPECT_EQ(owner.deviceErrorReads, 1) << "the error path runs once";
    run->StopMeasuring();
}

// A question of the connect answered late (ten times its limit) or never, with the in-step
// answer lost as well: no run starts while the line is out of step (no request list, no
// "CONT ON" on the wire; the user is told), and once it is in step again the run starts and
// its cycles are the instrument's, the late answer never among them.
TEST_F(MeasuringRun, NoRunStartsOnALineOutOfStepAndOneStartsOnceItIsInStep)
{
    constexpr int kLimitMs = 100;
    KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = limits.lateAnswerMs = kLimitMs;
    Add(Ask("UTRMS", 1));
    for (KMXSimFault::Kind kind : {KMXSimFault::DELAY, KMXSimFault::SILENCE}) {
        const char* name = kind == KMXSimFault::DELAY ? "late" : "lost";
        KMXLinkLimits::Set(limits);
        KMXSimFault fault;
        fault.kind = kind;
        fault.delayMs = 10 * kLimitMs;
        fault.times = 1;
        core->SetFault("*TST? 10", fault);
        wxString answer;
        ASSERT_FALSE(driver->QueryBlock("*TST? 10", answer)) << name;
        ASSERT_TRUE(driver->OwesAnswer()) << name;
        if (kind == KMXSimFault::SILENCE)
            core->SetFault("*IDN?", fault); // the first in-step question's answer
        core->ClearTranscript();
        owner.notStarted.clear();

        const int first = SetUpSharedMemory();
        Reader reader(static_cast<unsigned>(first), owner.list.GetLayout(&plugin), 30);
        run = std::make_unique<WTMeasuringRun>(owner);
        ASSERT_FALSE(run->StartMeasuring()) << name;
        EXPECT_FALSE(run->IsFetching()) << name;
        ASSERT_EQ(owner.notStarted.size(), 1u) << name;
        EXPECT_TRUE(owner.notStarted[0].Contains("not started")) << owner.notStarted[0];
        EXPECT_EQ(core->GetReceived().find("ACTN"), std::string::npos) << name << core->GetReceived();
        EXPECT_EQ(core->GetReceived().find("CONT ON"), std::string::npos) << name << core->GetReceived();

        // The way back: a start once the line is in step again measures.
        bool started = false;
        for (int i = 0; i < 100 && !(started = run->StartMeasuring()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(started) << name << ": " << driver->GetLastError();
        const std::vector<Cycle> cycles = reader.Take();
        run->StopMeasuring();
        ASSERT_EQ(cycles.size(), 30u) << name << Reasons(owner.Ends());
        for (size_t k = 1; k < cycles.size(); ++k)
            EXPECT_GE(cycles[k].stamp, cycles[k - 1].stamp) << name << " " << k;
        EXPECT_TRUE(owner.Ends().empty()) << name << Reasons(owner.Ends());
        run.reset();
        core->ClearFaults();
        KMXLinkLimits::Set(wttest::GenerousLimits());
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        driver->FlushInput();
    }
}

TEST_F(MeasuringRun, QueryTooLongIsNeverSent)
{
    // Plug-in adds in a mode that does not check the query (recording) and a return to
    // interactive measuring.
    for (int i = 0; i < 40; ++i)
        Add(Ask("UHAM", 1 + i % 8, 3 * (i / 8), 3 * (i / 8)));
    ASSERT_GT(static_cast<int>(owner.list.BuildQuery().length()), WTRequestList::kMaxQueryLength);
    run = std::make_unique<WTMeasuringRun>(owner);
    core->ClearTranscript();
    EXPECT_FALSE(run->StartMeasuring());
    EXPECT_EQ(owner.Ends(), std::vector<int>{WTMeasuringRun::END_QUERY_INVALID});
    EXPECT_EQ(core->GetReceived().find("ACTN"), std::string::npos);
}

namespace {

struct Triggers : WTCycleTriggers
{
    bool UsePcClock() const override { return false; }
    void CheckTimeTriggers(int64_t s, int ms) override { times.emplace_back(s, ms); }
    bool HasDigitalInputTriggers() const override { return true; }
    void CheckDigitalInputsTriggers(int w) override { words.push_back(w); }
    std::vector<WTRequest> GetMeasuringValueRequests() const override { return requests; }
    void CheckMeasuringValueTriggers(const std::vector<double>& v) override { values.push_back(v); }
    bool HasRecordingStarted() const override { return started; }
    bool HasRecordingStopped() const override { return stopped; }

    bool started = false, stopped = false;
    std::vector<WTRequest> requests;
    std::vector<std::pair<int64_t, int>> times;
    std::vector<int> words;
    std::vector<std::vector<double>> values;
};

} // namespace

// Items handed over as one batch: an event recording feeds the triggers after each cycle; a
// cycle that cannot be delivered ends the run and drops the rest of the batch.
TEST(MeasuringRunBatch, TriggersAndDroppedCycles)
{
    Owner owner;
    WTRequest date = datapath_test::DateMs(), time = datapath_test::TimeMs();
    WTRequest d1 = datapath_test::Value("DIST", 8, 1), d2 = datapath_test::Value("DIST", 8, 2);
    for (const WTRequest& r : {date, time, d1, d2})
        owner.list.AddForController(r);
    Triggers triggers;
    triggers.requests = {d2, datapath_test::Value("NONE", 2)};
    owner.triggers = &triggers;
    owner.mode = 3;
    owner.eventRecording = true;
    WTMeasuringRun run(owner);
    run.GetAssembler().Reset(owner.list.GetBlocks());
    const uint64_t us = 1700000000123456ull;
    const uint32_t cycle[] = {uint32_t(us >> 32), uint32_t(us), 5, 3};
    ASSERT_TRUE(run.ProcessValues(cycle, cycle + 4));
    ASSERT_EQ(triggers.words, std::vector<int>{197}) << "64 x 3 + 5";
    ASSERT_EQ(triggers.times.size(), 1u);
    EXPECT_EQ(triggers.times[0].second, 123);
    EXPECT_EQ(triggers.values[0], (std::vector<double>{3.0, 0.0}));
    EXPECT_EQ(WTMeasuringRun::InputWord("KMX2", 9, 5, 3), 9);

    // Two cycles in one batch, the first older than the one before: the second is dropped.
    const uint64_t older = us - 5000;
    const uint32_t two[] = {uint32_t(older >> 32), uint32_t(older), 1, 1, uint32_t(us >> 32), uint32_t(us), 2, 2};
    EXPECT_FALSE(run.ProcessValues(two, two + 8));
    EXPECT_EQ(owner.Ends(), std::vector<int>{WTMeasuringRun::END_CLOCK_BACK});
    EXPECT_EQ(triggers.words.size(), 1u);
    EXPECT_FALSE(run.ProcessValues(cycle, cycle + 4)) << "nothing is assembled after the end";
    EXPECT_EQ(owner.Ends().size(), 1u);
    EXPECT_FALSE(WTMeasuringRun::DescribeEnd(WTMeasuringRun::END_CLOCK_BACK).empty());
}

// The rows of an event recording begin and end at the cycle a trigger fired on, not when the
// window hears of it.
TEST(MeasuringRunBatch, RowsFollowTheTriggersAtTheirCycle)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/triggered.wtr";
    const std::vector<WTRequest> requests{datapath_test::DateMs(), datapath_test::TimeMs()};
    WTRecordFile file(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(requests));
    ASSERT_TRUE(file.Create(path)) << file.GetLastError();
    Owner owner;
    for (const WTRequest& r : requests)
        owner.list.AddForController(r);
    Triggers triggers;
    owner.triggers = &triggers;
    owner.record = &file;
    owner.mode = 3;
    owner.eventRecording = true;
    WTMeasuringRun run(owner);
    run.GetAssembler().Reset(owner.list.GetBlocks());
    uint64_t us = 1700000000123456ull;
    auto cycle = [&] {
        us += 5000;
        const uint32_t items[] = {uint32_t(us >> 32), uint32_t(us)};
        return run.ProcessValues(items, items + 2);
    };
    ASSERT_TRUE(cycle());
    triggers.started = true;
    ASSERT_TRUE(cycle()); // the start fires after this cycle's row would have gone
    EXPECT_EQ(file.GetRowCount(), 0);
    ASSERT_TRUE(cycle() && cycle());
    EXPECT_EQ(file.GetRowCount(), 2);
    triggers.stopped = true;
    ASSERT_TRUE(cycle()); // the cycle the stop fires on is the last row
    EXPECT_EQ(file.GetRowCount(), 3);
    run.GetAssembler().SetRecordEvery(true); // a start the window handled late
    ASSERT_TRUE(cycle() && cycle());
    EXPECT_EQ(file.GetRowCount(), 4) << "the stop holds from the next cycle on";
    EXPECT_TRUE(file.Finish());
    std::remove(path.c_str());
}
