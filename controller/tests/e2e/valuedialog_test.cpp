// The real controller connected to the simulator on a pseudo-terminal opens its value dialog
// for a scripted plug-in that asks for value selection (message 10); the test picks values in
// the dialog as a person would (through the controller's test commands), and the plug-in
// receives each addition and removal while the request list and the gauge follow.
#include "tests/support/WTSimInstrument.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <map>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;

namespace {

using State = std::map<wxString, std::vector<wxString>>;

// The state report of `command` ("state" or "valuedialog state"), read from its hook file.
State Ask(ProgramRun& run, const wxString& command, const wxString& hook)
{
    wxRemoveFile(run.hooks + "/" + hook);
    run.Command(command);
    wxStopWatch watch;
    while (!run.HasHook(hook) && watch.Time() < 10000)
        wxMilliSleep(10);
    State state;
    for (const wxString& line : wxSplit(run.Hook(hook), '\n', '\0'))
        if (line.Contains("="))
            state[line.BeforeFirst('=')].push_back(line.AfterFirst('='));
    return state;
}

wxString First(const State& state, const wxString& key)
{
    auto it = state.find(key);
    return it == state.end() || it->second.empty() ? wxString() : it->second.front();
}

// Polls the dialog's state until `key` reads `value` (an upper bound, never waited for).
State DialogWhen(ProgramRun& run, const wxString& key, const wxString& value)
{
    State state;
    wxStopWatch watch;
    do {
        state = Ask(run, "valuedialog state", "valuedialog");
        if (First(state, key) == value)
            break;
        wxMilliSleep(20);
    } while (watch.Time() < 10000);
    return state;
}

std::vector<ovk::WTRequest> Added(const WTMessage& m)
{
    // 11: flag, number of added records, added records, then the whole list.
    int32_t n = 0;
    m.ReadInt32(4, n);
    std::vector<ovk::WTRequest> out;
    for (int32_t i = 0; i < n; ++i) {
        ovk::WTRequest request;
        if (m.ReadRecord(8 + static_cast<size_t>(i) * sizeof(ovk::WTRequestRecord), request))
            out.push_back(request);
    }
    return out;
}

long Gauge(const State& state)
{
    long value = -1;
    First(state, "gauge").BeforeFirst('/').ToLong(&value);
    return value;
}

// The controller started with the simulator as its last instrument, connected; its plug-in port.
void StartConnected(ProgramRun& run, const wttest::SimInstrument& sim, long& port)
{
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + sim.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    wxStopWatch watch;
    while (First(Ask(run, "state", "state"), "connected") != "1" && watch.Time() < 10000)
        wxMilliSleep(20);
}

} // namespace

TEST(ValueDialogE2E, APluginsValuesArePickedInTheDialog)
{
    wttest::SimInstrument sim("KMX8", "ValueDialogE2E");
    ProgramRun run("valuedialog");
    long port = 0;
    ASSERT_NO_FATAL_FAILURE(StartConnected(run, sim, port));

    WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(static_cast<int>(port)) && plugin.Greet("Reader"));
    WTMessage select(ovk::WTPROTOCOL_SELECTVALUES);
    select.AppendInt32(0);
    ASSERT_TRUE(plugin.Send(select));

    State state = DialogWhen(run, "shown", "1");
    ASSERT_EQ(First(state, "shown"), "1");
    EXPECT_EQ(First(state, "title"), "Select values for plugin Reader #1001");
    EXPECT_EQ(First(state, "rows0"), First(state, "rows1")) << "both pages list every value";
    const long empty = Gauge(state);
    EXPECT_EQ(empty, long(wxString("ACTN;*TST? 20;*TST? 21\n").length())) << "the controller's two time values";

    // Two of the instrument's measured values, the channel field moving on after the first.
    run.Command("valuedialog search 0 UTRMS");
    EXPECT_EQ(First(DialogWhen(run, "param", "UTRMS"), "fields"), "1 -1 -1");
    run.Command("valuedialog add");
    WTMessage added;
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VALUESADDED, &added));
    ASSERT_EQ(Added(added).size(), 1u);
    EXPECT_EQ(Added(added)[0].GetName(), "UTRMS1");
    state = DialogWhen(run, "status", "'UTRMS1' added");
    EXPECT_EQ(First(state, "fields"), "2 -1 -1");
    const long one = Gauge(state);
    EXPECT_GT(one, empty);

    run.Command("valuedialog search 1 active power");
    DialogWhen(run, "param", "P");
    run.Command("valuedialog add");
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VALUESADDED, &added));
    EXPECT_EQ(Added(added)[0].GetName(), "P1");
    state = DialogWhen(run, "status", "'P1' added");
    EXPECT_EQ(state["row"], (std::vector<wxString>{"UTRMS1", "P1"}));
    const long two = Gauge(state);
    EXPECT_GT(two, one);
    EXPECT_TRUE(First(state, "queue").EndsWith("(4 values / 128 bits)")) << First(state, "queue");

    // The first row goes; the plug-in is told, the list and the gauge follow.
    run.Command("valuedialog remove 0");
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VALUESCHANGED));
    state = DialogWhen(run, "status", "'UTRMS1' removed");
    EXPECT_EQ(state["row"], std::vector<wxString>{"P1"});
    EXPECT_LT(Gauge(state), two);
    EXPECT_GT(Gauge(state), empty);

    run.Command("valuedialog close");
    EXPECT_EQ(First(DialogWhen(run, "shown", "0"), "shown"), "0");
    // The controller answers the plug-in again once the dialog is closed.
    EXPECT_EQ(plugin.Status(), 0);
    const State after = Ask(run, "state", "state");
    std::vector<wxString> requests = after.count("request") ? after.at("request") : std::vector<wxString>();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].StartsWith("P ")) << requests[2];
    plugin.Close();
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// A plug-in that asks for the value dialog and then goes must not leave the dialog open and
// every other plug-in waiting behind it.
TEST(ValueDialogE2E, ARequesterThatGoesEndsItsDialogAndOthersAreGreeted)
{
    wttest::SimInstrument sim("KMX8", "ValueDialogGone");
    ProgramRun run("valuedialog_gone");
    long port = 0;
    ASSERT_NO_FATAL_FAILURE(StartConnected(run, sim, port));

    {
        WTScriptedPlugin asker;
        ASSERT_TRUE(asker.Connect(static_cast<int>(port)) && asker.Greet("Asker"));
        WTMessage select(ovk::WTPROTOCOL_SELECTVALUES);
        select.AppendInt32(0);
        ASSERT_TRUE(asker.Send(select));
        ASSERT_EQ(First(DialogWhen(run, "shown", "1"), "shown"), "1");
        asker.Close();
    }
    EXPECT_EQ(First(DialogWhen(run, "shown", "0"), "shown"), "0") << "the dialog closed with its plug-in";
    WTScriptedPlugin next;
    ASSERT_TRUE(next.Connect(static_cast<int>(port)));
    EXPECT_TRUE(next.Greet("Next")) << "a new plug-in is greeted";
    next.Close();
    EXPECT_EQ(run.QuitAndWait(), 0);
}
