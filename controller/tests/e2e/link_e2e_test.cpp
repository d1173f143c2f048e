// The real controller on a line out of step: the simulator on a pseudo-terminal holds one
// answer of the connect past the controller's (shortened) limits, or drops it. Afterwards the
// controller either measures for a plug-in reading the real shared memory, or says it is not
// connected and one Reconnect makes it measure; a late answer is never read as a cycle.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <cctype>
#include <string>

using ovk::KMXSimFault;
using ovk::test::WTScriptedPlugin;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::WaitFor;
using namespace wtmeasure;

namespace {

// The controller's answer and block limits in these tests; the in-step wait is as long.
constexpr int kLimitMs = 400;

// The raw state report: every log line, not just the last.
wxString StateText(ProgramRun& run)
{
    wttest::State(run);
    return run.Hook("state");
}

std::string Name(const char* question, int times)
{
    std::string name;
    for (const char* c = question; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name + (times < 0 ? std::string("Lost") : std::to_string(times));
}

class LinkE2E : public ::testing::Test
{
protected:
    // The controller, with the last device `kmx`, started (not waiting for the connect).
    void Start(const std::string& name)
    {
        run = std::make_unique<ProgramRun>("link-" + wxString(name));
        run->environment = {{"WATTORA_TEST_LINK_LIMITS",
                             "answer=" + std::to_string(kLimitMs) + ",block=" + std::to_string(kLimitMs)}};
        run->Configure(wttest::AppDirConfig() + kmx->Config());
        run->Start({});
        ASSERT_TRUE(run->WaitStarted()) << run->Stdout();
        port = wttest::PluginPort(*run);
    }

    // A plug-in asks for a value of the instrument, starts, and reads cycles from the shared
    // memory; then it is paused and leaves.
    void ExpectMeasures(const std::string& name)
    {
        WTScriptedPlugin plugin;
        ASSERT_TRUE(plugin.Connect(port) && plugin.Greet("Reader")) << name;
        AddValues(plugin, {Ask("UTRMS", 1)});
        ASSERT_EQ(AddedCount(plugin), 1) << name << ": the instrument's value is taken\n" << StateText(*run);
        run->Command("1006"); // Start all
        const Placement placed = AwaitStart(plugin);
        ASSERT_EQ(placed.layout.size(), 1u) << name;
        {
            CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
            const std::vector<Cycle> cycles = reader.WaitCycles(30);
            ASSERT_GE(cycles.size(), 30u) << name << "\n" << StateText(*run);
            ExpectWaveform(cycles, {{"UTRMS", 1, 0}});
            run->Command("1007"); // Pause all
            ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP)) << name;
        }
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
        plugin.Close();
        WaitFor(*run, "plugins", "");
    }

    // Nothing the line brought late was taken for a cycle, and, where no line was pulled,
    // no communication error was told.
    void ExpectNoLateCycle(const std::string& name, bool pulled = false)
    {
        const wxString state = StateText(*run);
        EXPECT_FALSE(state.Contains("clock went back")) << name << "\n" << state;
        if (pulled)
            return;
        EXPECT_FALSE(state.Contains("ommunication error")) << name << "\n" << state;
        EXPECT_FALSE(run->HasHook("boxes")) << name << "\n" << run->Hook("boxes");
    }

    std::unique_ptr<SimInstrument> kmx;
    std::unique_ptr<ProgramRun> run;
    int port = 0;
};

} // namespace

// One answer of the connect held 1, 2 and 10 times the limit, or dropped: the controller says
// which answer did not come and that the instrument is not connected, and it connects by
// itself once the line is in step again; an instrument that never gives the answer is told
// as failed, and one Reconnect connects it once it answers. Each time the session then
// measures.
TEST_F(LinkE2E, AConnectThatMissedAnAnswerEndsMeasuringOrToldWithOneReconnectToMeasure)
{
    struct Case
    {
        const char* question; // the simulator's fault key
        const char* named;    // the question the user is told of
        int times;            // the hold in limits; -1: dropped once, 0: never answered
    } cases[] = {
        {"SHEAD?", "shead? 1", 1}, {"SHEAD?", "shead? 1", 2}, {"SHEAD?", "shead? 1", 10}, {"SHEAD?", "shead? 1", 0},
        {"MODE?", "MODE?", 2},     {"MODE?", "MODE?", 10},    {"MODE?", "MODE?", -1},
        {"*TST?", "*TST? 10", 1},  {"*TST?", "*TST? 10", 10}, {"*TST?", "*TST? 10", -1},
    };
    for (const Case& c : cases) {
        const std::string name = Name(c.question, c.times);
        SCOPED_TRACE(name);
        kmx.reset();
        run.reset();
        kmx = std::make_unique<SimInstrument>("KMX8", "Link" + name);
        KMXSimFault fault;
        fault.kind = c.times > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE;
        fault.delayMs = c.times * kLimitMs;
        fault.times = c.times == 0 ? -1 : 1;
        kmx->core->SetFault(c.question, fault);
        ASSERT_NO_FATAL_FAILURE(Start(name));
        if (c.times < 0) {
            // The answer that tells the line is in step again is lost with it (an
            // instrument that restarted): armed once the dropped question went out.
            wxStopWatch watch;
            while (kmx->core->GetReceived().find(c.named) == std::string::npos && watch.Time() < 60000)
                wxMilliSleep(2);
            KMXSimFault lost;
            lost.kind = KMXSimFault::SILENCE;
            lost.times = 1;
            kmx->core->SetFault("*IDN?", lost);
        }
        // Told which answer did not come, and not shown connected meanwhile; connected by
        // itself once in step, or, never answered, told to check the instrument. An answer
        // held just its limit may also have come in time on a loaded machine.
        const wxString told = wxString::Format("did not answer &quot;%s&quot;", c.named);
        wxString state;
        wxStopWatch watch;
        do {
            state = StateText(*run);
        } while (!state.Contains("connected=1\n") && !state.Contains("then use Reconnect") &&
                 watch.Time() < wttest::kConnectLimitMs && (wxMilliSleep(20), true));
        if (c.times != 1) {
            EXPECT_TRUE(state.Contains(told)) << state;
        }
        if (c.times == 0) {
            EXPECT_TRUE(state.Contains("then use Reconnect")) << state;
            EXPECT_TRUE(state.Contains("connected=0")) << state;
            EXPECT_TRUE(run->Hook("device").Contains("problem=")) << run->Hook("device");
            kmx->core->ClearFaults();
            run->Command("1019"); // Reconnect
        }
        ASSERT_EQ(WaitFor(*run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1") << StateText(*run);
        ASSERT_NO_FATAL_FAILURE(ExpectMeasures(name));
        ExpectNoLateCycle(name);
        EXPECT_EQ(run->QuitAndWait(), 0);
    }
}

// Reconnect works from every state it is offered in: disconnected with no plug-in, idle with a
// plug-in and its value, the instrument lost while measuring for it (its stop not answered yet
// when the instrument is found again), a connect waiting for an answer, a line that cannot be
// brought in step. After each, one Reconnect connects the instrument and the plug-in (its value
// kept) measures again.
TEST_F(LinkE2E, ReconnectWorksFromEveryState)
{
    kmx = std::make_unique<SimInstrument>("KMX8", "LinkReconnect");
    ASSERT_NO_FATAL_FAILURE(Start("Reconnect"));
    ASSERT_EQ(WaitFor(*run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1") << StateText(*run);
    auto sent = [&](const char* question) {
        wxStopWatch watch;
        while (kmx->core->GetReceived().find(question) == std::string::npos && watch.Time() < wttest::kConnectLimitMs)
            wxMilliSleep(2);
        return kmx->core->GetReceived().find(question) != std::string::npos;
    };
    auto told = [&](const char* text) {
        wxStopWatch watch;
        wxString state;
        do
            state = StateText(*run);
        while (!state.Contains(text) && watch.Time() < wttest::kConnectLimitMs && (wxMilliSleep(20), true));
        return state;
    };
    // One Reconnect: the connect's questions go out anew and the instrument is connected.
    auto reconnect = [&](const std::string& name) {
        EXPECT_EQ(wttest::State(*run)["help1019"], "") << name << ": Reconnect is offered";
        kmx->core->ClearTranscript();
        run->Command("1019");
        EXPECT_TRUE(sent("*TST? 10")) << name << ": nothing asked\n" << StateText(*run);
        EXPECT_EQ(WaitFor(*run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1")
            << name << "\n" << StateText(*run);
    };

    run->Command("1020"); // Disconnect
    ASSERT_EQ(WaitFor(*run, "connected", "0")["connected"], "0");
    reconnect("no plug-in");
    ASSERT_NO_FATAL_FAILURE(ExpectMeasures("no plug-in"));

    WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(port) && plugin.Greet("Reader"));
    AddValues(plugin, {Ask("UTRMS", 1)});
    ASSERT_EQ(AddedCount(plugin), 1);
    // Starts the plug-in's run and reads from it; then pauses it, or pulls the instrument.
    auto measure = [&](const std::string& name, bool pull) {
        run->Command("1006");
        const Placement placed = AwaitStart(plugin);
        ASSERT_EQ(placed.layout.size(), 1u) << name << ": the plug-in's value is kept";
        CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
        ASSERT_GE(reader.WaitCycles(30).size(), 30u) << name << "\n" << StateText(*run);
        if (pull)
            kmx->pty.reset();
        else
            run->Command("1007");
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP)) << name;
        reader.Stop();
        if (!pull) {
            ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
            // The answer and the test's next command reach the controller by different ways:
            // a Disconnect taken before the answer finds the stop still owed and rightly sends
            // no second one, which the next step would wait for in vain.
            ASSERT_TRUE(wttest::WaitUntil([&] {
                long flags = 0;
                return wttest::State(*run)["flags"].ToLong(&flags) && !(flags & 0x1);
            })) << name << ": the stop's answer was not taken\n" << StateText(*run);
        }
    };

    // A Disconnect stops the plug-in, which answers at once, as a plug-in does.
    auto disconnect = [&]() {
        run->Command("1020");
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
        ASSERT_EQ(WaitFor(*run, "connected", "0")["connected"], "0");
    };
    ASSERT_NO_FATAL_FAILURE(disconnect());
    reconnect("idle with a plug-in");
    ASSERT_NO_FATAL_FAILURE(measure("idle with a plug-in", true));

    // Lost while measuring; the instrument is back and found before the plug-in has answered
    // its stop.
    ASSERT_EQ(WaitFor(*run, "connected", "0")["connected"], "0");
    kmx->core->Receive("CONT OFF\n", 9);
    kmx->core->ClearDevice();
    kmx->pty = std::make_unique<ovk::KMXSimPty>(*kmx->core);
    std::string error;
    ASSERT_TRUE(kmx->pty->Open(kmx->link, 38400, &error)) << error;
    kmx->core->ClearTranscript();
    run->Command("1019");
    ASSERT_TRUE(sent("*idn?")); // the search's probe
    wxMilliSleep(500);
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    EXPECT_TRUE(sent("*TST? 10")) << "lost while measuring: not connected\n" << StateText(*run);
    ASSERT_EQ(WaitFor(*run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1") << StateText(*run);
    ASSERT_NO_FATAL_FAILURE(measure("lost while measuring", false));

    // A connect waiting for an answer: the mode held past its limit, Reconnect pressed while
    // the instrument still holds it.
    ASSERT_NO_FATAL_FAILURE(disconnect());
    KMXSimFault late;
    late.kind = KMXSimFault::DELAY;
    late.delayMs = 3 * kLimitMs;
    late.times = 1;
    kmx->core->SetFault("MODE?", late);
    run->Command("1019");
    ASSERT_TRUE(told("did not answer &quot;MODE?&quot;").Contains("connected=0"));
    reconnect("waiting for an answer");
    ASSERT_NO_FATAL_FAILURE(measure("waiting for an answer", false));

    // A line that cannot be brought in step: neither the mode nor any identification comes.
    ASSERT_NO_FATAL_FAILURE(disconnect());
    KMXSimFault silence;
    silence.kind = KMXSimFault::SILENCE;
    kmx->core->SetFault("MODE?", silence);
    kmx->core->ClearTranscript();
    run->Command("1019");
    ASSERT_TRUE(sent("MODE?"));
    kmx->core->SetFault("*IDN?", silence);
    const wxString state = told("Check the instrument, then use Reconnect");
    EXPECT_TRUE(state.Contains("no longer match")) << state;
    EXPECT_TRUE(state.Contains("connected=0")) << state;
    kmx->core->ClearFaults();
    reconnect("given up");
    ASSERT_NO_FATAL_FAILURE(measure("given up", false));

    plugin.Close();
    WaitFor(*run, "plugins", "");
    ExpectNoLateCycle("reconnect", true);
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// The script editor's Receive held 1, 2 and 10 times the limit, or dropped, and the editor
// closed (once after a Send typed in it): the editor says the instrument did not answer in
// time. Once the late answer is through, a plug-in's run either measures, the controller's own
// binary answers set up again before its questions, or is told as not started, and one
// Reconnect makes it measure. No run is called started without its cycles.
TEST_F(LinkE2E, AfterALateScriptReceiveTheControllerSetsItsLineUpAgainBeforeItMeasures)
{
    const struct
    {
        int times; // the hold in limits; -1: dropped
        bool send; // a line typed and sent in the editor before it is closed
    } cases[] = {{1, false}, {2, false}, {10, false}, {10, true}, {-1, false}};
    for (const auto& c : cases) {
        const std::string name = Name("FORM?", c.times) + (c.send ? "Send" : "");
        SCOPED_TRACE(name);
        kmx.reset();
        run.reset();
        kmx = std::make_unique<SimInstrument>("KMX8", "LinkEditor" + name);
        ASSERT_NO_FATAL_FAILURE(Start("Editor" + name));
        ASSERT_EQ(WaitFor(*run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1") << StateText(*run);
        auto hookBecomes = [&](const char* hook, const char* value) {
            wxStopWatch watch;
            while (!(run->HasHook(hook) && run->Hook(hook) == value) && watch.Time() < wttest::kConnectLimitMs)
                wxMilliSleep(10);
            return run->HasHook(hook) && run->Hook(hook) == value;
        };
        KMXSimFault fault;
        fault.kind = c.times > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE;
        fault.delayMs = c.times * kLimitMs;
        fault.times = 1;
        kmx->core->SetFault("FORM?", fault);
        run->Command("1028"); // Device > Edit user-defined script in the KMX
        wxStopWatch asked;
        while (kmx->core->GetReceived().find("FORM?") == std::string::npos && asked.Time() < wttest::kConnectLimitMs)
            wxMilliSleep(2);
        asked.Start();
        ASSERT_TRUE(hookBecomes("scripteditor", "open"));
        // Held just its limit, the script may still have come in time on a loaded machine.
        if (c.times != 1) {
            EXPECT_TRUE(run->Hook("scripteditor_state").Contains("did not answer in time"))
                << run->Hook("scripteditor_state");
        }
        if (!wttest::Env("WT_SCREENSHOT_DIR").empty() && c.times == 10 && !c.send) {
            wxMilliSleep(1000); // the editor on the screen once its first wait is over
            run->Command("scripteditor screenshot " + wttest::Env("WT_SCREENSHOT_DIR") + "/scripteditor_late.png");
        }
        kmx->core->ClearTranscript();
        if (c.send) {
            run->Command("scripteditor set $a\\t=\\t1");
            run->Command("scripteditor send");
            run->Answer("yes"); // the unsent script is given up at the close
        }
        run->Command("scripteditor close");
        ASSERT_TRUE(hookBecomes("scripteditor", "closed"));
        // The late answer let through.
        while (asked.Time() < fault.delayMs + kLimitMs)
            wxMilliSleep(20);

        WTScriptedPlugin plugin;
        ASSERT_TRUE(plugin.Connect(port) && plugin.Greet("Reader"));
        AddValues(plugin, {Ask("UTRMS", 1)});
        ASSERT_EQ(AddedCount(plugin), 1) << StateText(*run);
        run->Command("1006"); // Start all
        wxString state;
        wxStopWatch watch;
        do {
            state = StateText(*run);
        } while (!state.Contains("You are starting the interactive mode") && !state.Contains("was not started") &&
                 watch.Time() < wttest::kConnectLimitMs && (wxMilliSleep(20), true));
        const bool started = state.Contains("You are starting the interactive mode");
        if (started) {
            EXPECT_FALSE(state.Contains("was not started")) << state;
            const Placement placed = AwaitStart(plugin);
            ASSERT_EQ(placed.layout.size(), 1u);
            CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
            const std::vector<Cycle> cycles = reader.WaitCycles(30);
            ASSERT_GE(cycles.size(), 30u) << "called started, it measures\n" << StateText(*run);
            ExpectWaveform(cycles, {{"UTRMS", 1, 0}});
            // The controller's binary answers were set up again before its run's questions.
            const std::string received = kmx->core->GetReceived();
            const size_t query = received.find("UTRMS1?");
            ASSERT_NE(query, std::string::npos) << received;
            const size_t format = received.rfind("FRMT ", query);
            ASSERT_NE(format, std::string::npos) << received;
            EXPECT_EQ(received.compare(format, 7, "FRMT 1\n"), 0) << received;
            EXPECT_EQ(kmx->core->GetFormat(), 1);
            run->Command("1007"); // Pause all
            ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
            reader.Stop();
            ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
        } else {
            EXPECT_TRUE(state.Contains("was not started")) << "told why it did not start\n" << state;
        }
        plugin.Close();
        WaitFor(*run, "plugins", "");
        if (!started) {
            run->Command("1019"); // one Reconnect
            ASSERT_EQ(WaitFor(*run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1") << StateText(*run);
            ASSERT_NO_FATAL_FAILURE(ExpectMeasures(name));
        }
        ExpectNoLateCycle(name, true);
        EXPECT_FALSE(StateText(*run).Contains("ommunication error")) << StateText(*run);
        EXPECT_EQ(run->QuitAndWait(), 0);
    }
}
