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

    // Nothing the line brought late was taken for a cycle, and no communication error was
    // told.
    void ExpectNoLateCycle(const std::string& name)
    {
        const wxString state = StateText(*run);
        EXPECT_FALSE(state.Contains("clock went back")) << name << "\n" << state;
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
        // Told which answer did not come, and not shown connected meanwhile.
        const wxString told = wxString::Format("did not answer &quot;%s&quot;", c.named);
        wxString state;
        wxStopWatch watch;
        do {
            state = StateText(*run);
        } while (!state.Contains(told) && watch.Time() < wttest::kConnectLimitMs && (wxMilliSleep(20), true));
        ASSERT_TRUE(state.Contains(told)) << state;
        if (c.times == 0) {
            // Never answered: told to check the instrument, and not connected.
            state = StateText(*run);
            watch.Start();
            while (!state.Contains("then use Reconnect") && watch.Time() < wttest::kConnectLimitMs) {
                wxMilliSleep(20);
                state = StateText(*run);
            }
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
