// What a bad or hostile peer can do to the real controller costs it a bounded amount: frames
// of the largest size from several plug-ins leave one log line each and give their memory
// back when the connections end; connections that never name themselves hold up neither a
// measuring plug-in's cycles nor a restart, and are closed.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "tests/support/WTSimInstrument.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <vector>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;
using wttest::WaitUntil;

namespace {

// Resident memory of a process in MiB.
long ResidentMiB(pid_t pid)
{
    FILE* f = std::fopen(wxString::Format("/proc/%d/statm", int(pid)).c_str(), "r");
    if (!f)
        return -1;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024 : -1;
}

} // namespace

TEST(PeersE2E, LargestFramesCostOneLineEachAndTheirMemoryIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
#endif
    wttest::SimInstrument sim("KMX8", "PeersE2E");
    ProgramRun run("peers");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" +
                  wxString(sim.link) + "\nbaud=38400\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    ASSERT_EQ(run.WaitForState("connected", "1")["connected"], "1");
    const long before = ResidentMiB(run.Pid());
    ASSERT_GT(before, 0);

    // Records of a value the instrument does not have, as many as the largest frame holds.
    ovk::WTRequest unknown;
    unknown.Set("NOSUCH", "NOSUCH?", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
    WTMessage flood(ovk::WTPROTOCOL_ADDVALUES);
    flood.AppendInt32(0);
    const size_t records = (size_t(ovk::WTMaxPayloadLength) - 4) / sizeof(ovk::WTRequestRecord);
    for (size_t i = 0; i < records; ++i)
        flood.AppendRecord(unknown);
    constexpr int kPlugins = 8;
    for (int k = 0; k < kPlugins; ++k) {
        WTScriptedPlugin plugin;
        ASSERT_TRUE(plugin.Connect(static_cast<int>(port)) && plugin.Greet("Flood"));
        ASSERT_TRUE(plugin.Send(flood));
        // The status answer comes after the frame was handled.
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STATUS));
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STATUS, nullptr, 120000));
        plugin.Close();
    }
    ASSERT_TRUE(WaitUntil([&] { return !run.State()["plugins"].Contains("Flood"); }));

    const auto state = run.State();
    int lines = 0;
    for (const wxString& line : wxSplit(run.Hook("state"), '\n', '\0'))
        if (line.StartsWith("log=") && line.Contains("NOSUCH"))
            ++lines;
    EXPECT_EQ(lines, 1) << "one row for all, counted";
    // Kept, the eight frames held 74 MiB and more; given back about 25 (up to 48 on a loaded machine).
    EXPECT_LT(ResidentMiB(run.Pid()) - before, 64) << "the frames' buffers were given back";
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// Beside a measuring plug-in: connections that read the greeting and never answer it, ones that
// send nothing and read nothing, and one that trickles a frame a byte a second. Run control
// stops and waits only for the plug-in that named itself, so its cycles go on and a restart
// (a value added while measuring) takes no longer than without them; the nameless ones are
// closed once the name limit has passed.
TEST(PeersE2E, NamelessIdleAndTricklingConnectionsHoldUpNeitherCyclesNorARestart)
{
    using namespace wtmeasure;
    wttest::SimInstrument kmx("PeersIdle", 5);
    ProgramRun run("peers-idle");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    long p = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&p));
    const int port = static_cast<int>(p);
    ASSERT_EQ(run.WaitForState("connected", "1")["connected"], "1");

    WTScriptedPlugin steady;
    ASSERT_TRUE(steady.Connect(port) && steady.Greet("Steady"));
    AddValues(steady, {Ask("UTRMS", 1)});
    ASSERT_EQ(AddedCount(steady), 1);
    run.Command("1006"); // Start all
    Placement placed = AwaitStart(steady);
    // Read from the start: a plug-in that takes no cycles for a second is detached.
    auto reader = std::make_unique<CycleReader>(static_cast<unsigned>(placed.pair), placed.layout);
    ASSERT_TRUE(reader->IsOpen());
    ASSERT_GE(reader->WaitCycles(50).size(), 50u);

    // Together with the trickling one below, as many as may wait for their names at once.
    constexpr int kIdle = (ovk::WTUnnamedConnectionLimit - 1) / 2;
    constexpr int kSilent = ovk::WTUnnamedConnectionLimit - 1 - kIdle;
    std::vector<std::unique_ptr<WTScriptedPlugin>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<WTScriptedPlugin>());
        ASSERT_TRUE(idle.back()->Connect(port) && idle.back()->Greet("")) << "greeted, never answering";
    }
    std::vector<std::unique_ptr<ovk::WTSocket>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<ovk::WTSocket>());
        ASSERT_TRUE(silent.back()->ConnectLoopback(port));
    }
    // The start of a frame, one byte a second.
    WTScriptedPlugin trickle;
    ASSERT_TRUE(trickle.Connect(port));
    std::atomic<bool> trickling{true};
    std::thread trickler([&] {
        const uint32_t header[3] = {ovk::WTFRAME_START_MARKER, uint32_t(ovk::WTPROTOCOL_HELLO), 64};
        const auto* bytes = reinterpret_cast<const uint8_t*>(header);
        for (size_t i = 0; trickling && i < sizeof header; ++i) {
            if (!trickle.SendRaw(bytes + i, 1))
                break;
            for (int k = 0; trickling && k < 20; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    struct Join
    {
        std::atomic<bool>& flag;
        std::thread& thread;
        ~Join()
        {
            flag = false;
            thread.join();
        }
    } join{trickling, trickler};

    // One more has no place: it is closed at once, without a greeting.
    {
        WTScriptedPlugin beyond;
        ASSERT_TRUE(beyond.Connect(port));
        EXPECT_TRUE(beyond.WaitClosed(60000));
    }

    const std::vector<Cycle> cycles = reader->WaitCycles(reader->WaitCycles(0).size() + 300);
    ASSERT_GE(cycles.size(), 350u) << "the measuring plug-in's cycles stopped";
    int64_t gap = 0;
    for (size_t k = 1; k < cycles.size(); ++k)
        gap = std::max(gap, cycles[k].arrivedMs - cycles[k - 1].arrivedMs);
    std::printf("largest gap beside %d nameless connections: %lld ms\n", kIdle + kSilent + 1,
                static_cast<long long>(gap));
    EXPECT_LT(gap, 1000);

    // A value added while measuring restarts the run: only the named plug-in is stopped and
    // waited for.
    const auto asked = std::chrono::steady_clock::now();
    AddValues(steady, {Ask("UTRMS", 2)});
    ASSERT_TRUE(steady.WaitFor(ovk::WTPROTOCOL_STOP));
    reader.reset();
    ASSERT_TRUE(steady.Send(ovk::WTPROTOCOL_STOPACK));
    placed = AwaitStart(steady);
    reader = std::make_unique<CycleReader>(static_cast<unsigned>(placed.pair), placed.layout);
    const auto restartMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - asked)
                               .count();
    std::printf("restart beside the nameless connections: %lld ms\n", static_cast<long long>(restartMs));
    EXPECT_LT(restartMs, 1000 * ovk::WTWriteSeconds) << "the restart waited for a nameless connection";
    ASSERT_TRUE(reader->IsOpen());
    EXPECT_GE(reader->WaitCycles(100).size(), 100u) << "the cycles go on after the restart";

    // The name limit passed (shortened now, for the connections already waiting): every
    // nameless connection is closed, with a reason in the log.
    run.Command("namelimit 1");
    for (auto& plugin : idle)
        EXPECT_TRUE(plugin->WaitClosed(60000));
    for (auto& socket : silent) {
        WTMessage m;
        wxStopWatch watch;
        while (socket->IsConnected() && watch.Time() < 60000)
            ovk::WTReceiveMessage(*socket, m);
        EXPECT_FALSE(socket->IsConnected());
    }
    EXPECT_TRUE(trickle.WaitClosed(60000));
    EXPECT_TRUE(wttest::State(run).at("plugins").Contains("Steady"));
    EXPECT_TRUE(run.Hook("state").Contains("did not send its name")) << run.Hook("state");

    run.Command("1007"); // Pause all
    ASSERT_TRUE(steady.WaitFor(ovk::WTPROTOCOL_STOP));
    reader.reset();
    ASSERT_TRUE(steady.Send(ovk::WTPROTOCOL_STOPACK));
    steady.Close();
    ASSERT_TRUE(WaitUntil([&] { return !run.State()["plugins"].Contains("Steady"); }));
    EXPECT_EQ(run.QuitAndWait(), 0);
}
