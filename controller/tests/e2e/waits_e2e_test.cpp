// The real controller's window while the simulated instrument holds or drops one answer: a
// ping through the test hooks ("painted") is answered again within one in-step limit of the
// user's action however late the answer, while the window waits it shows a busy cursor and
// names the question in its status bar, and a Reconnect pressed during a connect that waits
// for its answer leaves that connect to finish.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using ovk::KMXSimFault;
using ovk::test::WTScriptedPlugin;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::WaitFor;
using namespace wtmeasure;

namespace {

// The controller's answer, block and in-step limits in the ping cases; a wait chained on a
// wait would leave the window standing still for twice as long. Under a sanitizer the window's
// own work around a wait (the editor's window, the link's reopening) takes over a second on a
// loaded machine: the limit is longer there, so that it still outweighs that work.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLimitMs = 3000;
#else
constexpr int kLimitMs = 1500;
#endif
// What a loaded machine adds to one limit (the ping's own way through the hook files, the
// window's work around the wait, the serial line's settle time at a reopen): anything short of
// a second limit, so a wait chained on a wait still fails.
constexpr long kSlackMs = kLimitMs - 100;

std::string Limits(int ms)
{
    const std::string text = std::to_string(ms);
    return "answer=" + text + ",block=" + text + ",instep=" + text;
}

// Pings the window from a thread of the test for as long as it lives: "painted <n>" is answered
// by the window's event loop once it has drawn; the longest wait for an answer is kept.
class Pinger
{
public:
    explicit Pinger(ProgramRun& run) : m_run(run), m_thread([this] { Run(); }) {}
    ~Pinger() { Stop(); }
    // Ends the pinging (the last ping answered, or given up after a minute); the longest wait.
    long Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_longest;
    }
    long Answered() const { return m_answered; }

private:
    void Run()
    {
        for (long n = 1; !m_stop; ++n) {
            const wxString token = wxString::Format("%ld", n);
            wxStopWatch watch;
            m_run.Command("painted " + token);
            const bool answered = wttest::WaitUntil(
                [&] { return m_run.Hook("painted") == "token\t" + token + "\n"; }, wttest::kStateLimitMs);
            if (answered)
                ++m_answered;
            m_longest = std::max(m_longest.load(), watch.Time());
            if (!answered)
                return;
            wxMilliSleep(10);
        }
    }

    ProgramRun& m_run;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_longest{0};
    std::atomic<long> m_answered{0};
    std::thread m_thread;
};

KMXSimFault Held(int times)
{
    KMXSimFault fault;
    fault.kind = times > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE;
    fault.delayMs = times * kLimitMs;
    fault.times = 1;
    return fault;
}

// Waits until the simulator has been asked `question` since its transcript was cleared.
bool Asked(SimInstrument& kmx, const char* question)
{
    return wttest::WaitUntil([&] { return kmx.core->GetReceived().find(question) != std::string::npos; });
}

// What the window showed while it waited (written by the window inside its wait).
void ExpectShownWaiting(ProgramRun& run, const char* question, const std::string& name)
{
    const wxString shown = run.Hook("waiting");
    EXPECT_TRUE(shown.Contains("busy=1\n")) << name << "\n" << shown;
    EXPECT_TRUE(shown.Contains("status=Waiting for the instrument's")) << name << "\n" << shown;
    EXPECT_TRUE(shown.Contains(wxString("\"") + question)) << name << "\n" << shown;
}

} // namespace

// A connect whose mode answer is held twice the limit, a Start whose mode answer is held two
// and ten times the limit or dropped, the script editor's Send whose answer is held and its
// close after it: none leaves a ping unanswered for longer than one limit and the slack.
TEST(WaitsE2E, NoActionLeavesTheWindowWaitingLongerThanOneInStepLimit)
{
    // A connect (the user's Reconnect after a Disconnect) whose mode answer is late; the
    // instrument is connected by itself once it has come.
    {
        SimInstrument kmx("KMX8", "WaitsConnect");
        ProgramRun run("waits-connect");
        run.environment = {{"WATTORA_TEST_LINK_LIMITS", Limits(kLimitMs)}};
        ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));
        run.Command("1020"); // Disconnect
        ASSERT_EQ(WaitFor(run, "connected", "0")["connected"], "0");
        kmx.core->SetFault("MODE?", Held(2));
        Pinger pinger(run);
        run.Command("1019"); // Reconnect
        ASSERT_EQ(WaitFor(run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1");
        const long longest = pinger.Stop();
        std::printf("connect, mode held 2x: longest unanswered ping %ld ms (limit %d ms)\n", longest, kLimitMs);
        EXPECT_LT(longest, kLimitMs + kSlackMs);
        ExpectShownWaiting(run, "MODE?", "connect");
        EXPECT_EQ(run.QuitAndWait(), 0);
    }

    // Start all with a plug-in's value: the run's mode question, then the line in step.
    struct Case
    {
        const char* name;
        int times; // the hold in limits; 0: dropped
    } cases[] = {{"mode held 2x", 2}, {"mode held 10x", 10}, {"mode dropped", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimInstrument kmx("KMX8", std::string("WaitsStart") + std::to_string(c.times));
        ProgramRun run("waits-start" + wxString::Format("%d", c.times));
        run.environment = {{"WATTORA_TEST_LINK_LIMITS", Limits(kLimitMs)}};
        ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));
        WTScriptedPlugin plugin;
        ASSERT_TRUE(plugin.Connect(wttest::PluginPort(run)) && plugin.Greet("Reader"));
        AddValues(plugin, {Ask("UTRMS", 1)});
        ASSERT_EQ(AddedCount(plugin), 1);
        kmx.core->ClearTranscript();
        kmx.core->SetFault("MODE?", Held(c.times));
        Pinger pinger(run);
        if (!wttest::Env("WT_SCREENSHOT_DIR").empty())
            run.Command("waitscreenshot " + wttest::Env("WT_SCREENSHOT_DIR") + "/waiting_" +
                        wxString::Format("%d", c.times) + ".png");
        run.Command("1006"); // Start all
        ASSERT_TRUE(Asked(kmx, "MODE?"));
        // Long enough for every wait the start chains after the mode question.
        wxMilliSleep(4 * kLimitMs);
        const long longest = pinger.Stop();
        std::printf("start, %s: longest unanswered ping %ld ms (limit %d ms)\n", c.name, longest, kLimitMs);
        EXPECT_LT(longest, kLimitMs + kSlackMs);
        EXPECT_GT(pinger.Answered(), 0);
        ExpectShownWaiting(run, "MODE?", c.name);
        plugin.Close();
        WaitFor(run, "plugins", "");
        EXPECT_EQ(run.QuitAndWait(), 0);
    }

    // The script editor sends a script whose answer is held, and is closed: the controller
    // takes its link back and reads the script variables behind the late answer.
    {
        SimInstrument kmx("KMX8", "WaitsEditor");
        ProgramRun run("waits-editor");
        run.environment = {{"WATTORA_TEST_LINK_LIMITS", Limits(kLimitMs)}};
        ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));
        run.Command("1028"); // Device > Edit user-defined script in the KMX
        ASSERT_TRUE(wttest::WaitUntil([&] { return run.Hook("scripteditor") == "open"; }));
        kmx.core->ClearTranscript();
        KMXSimFault late = Held(3);
        kmx.core->SetFault("*TST?", late);
        Pinger pinger(run);
        run.Command("scripteditor set #\\tnew\\n$q\\t=\\tP(2)");
        run.Command("scripteditor send");
        ASSERT_TRUE(Asked(kmx, "FORM"));
        wxMilliSleep(kLimitMs / 2);
        run.Answer("yes"); // the edit that did not go out is not kept
        run.Command("scripteditor close");
        ASSERT_TRUE(wttest::WaitUntil([&] { return run.Hook("scripteditor") == "closed"; }));
        wxMilliSleep(3 * kLimitMs);
        const long longest = pinger.Stop();
        std::printf("editor send and close, answer held 3x: longest unanswered ping %ld ms (limit %d ms)\n",
                    longest, kLimitMs);
        EXPECT_LT(longest, kLimitMs + kSlackMs);
        ExpectShownWaiting(run, "", "editor");
        EXPECT_EQ(run.QuitAndWait(), 0);
    }
}

// Reconnect pressed while the connect waits for its mode answer, held 2 and 10 times the limit
// or dropped: the waiting connect is kept, the user told it still waits, no search reports
// nothing found, and the instrument is connected once the answer comes (dropped: at the
// latest after one more Reconnect).
TEST(WaitsE2E, ReconnectDuringAWaitingConnectLeavesItToFinish)
{
    constexpr int kShortMs = 400;
    const struct
    {
        const char* name;
        int times; // in limits; 0: dropped
    } cases[] = {{"held 2x", 2}, {"held 10x", 10}, {"dropped", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimInstrument kmx("KMX8", std::string("WaitsReconnect") + std::to_string(c.times));
        KMXSimFault fault;
        fault.kind = c.times > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE;
        fault.delayMs = c.times * kShortMs;
        fault.times = 1;
        kmx.core->SetFault("MODE?", fault);
        ProgramRun run("waits-reconnect" + wxString::Format("%d", c.times));
        run.environment = {{"WATTORA_TEST_LINK_LIMITS", Limits(kShortMs)}};
        run.Configure(wttest::AppDirConfig() + kmx.Config());
        run.Start({});
        ASSERT_TRUE(run.WaitStarted()) << run.Stdout();
        wxString state;
        ASSERT_TRUE(wttest::WaitUntil([&] {
            wttest::State(run);
            state = run.Hook("state");
            return state.Contains("did not answer &quot;MODE?&quot;");
        })) << state;
        run.Command("1019"); // Reconnect
        wxString text;
        wttest::WaitUntil([&] {
            wttest::State(run);
            text = run.Hook("state");
            return text.Contains("Still waiting for the instrument") || text.Contains("connected=1\n");
        });
        EXPECT_FALSE(text.Contains("No devices could be found")) << text;
        auto connected = [&] { return WaitFor(run, "connected", "1", wttest::kConnectLimitMs)["connected"] == "1"; };
        bool done = connected();
        if (!done && c.times == 0) {
            run.Command("1019");
            done = connected();
        }
        wttest::State(run);
        text = run.Hook("state");
        EXPECT_TRUE(done) << text;
        EXPECT_FALSE(text.Contains("No devices could be found")) << text;
        EXPECT_EQ(run.QuitAndWait(), 0);
    }
}
