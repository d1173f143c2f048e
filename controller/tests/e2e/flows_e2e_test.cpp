// Flows a user meets, end to end with the real controller and the simulated KMX8 on a
// pseudo-terminal: the controller goes idle however the last plug-in goes (Close all with the
// real table plug-in after a run and a saved project; a plug-in's own close, a killed one and
// the end of exclusive access with plug-ins played by the test), and Configure then works
// without a reconnect; the refused device commands say why meanwhile; the file dialogs of
// settings and reports start in the documents and propose names without spaces; a project
// whose instrument answers at another port is opened and connected. With WT_SCREENSHOT_DIR set,
// the screen with the plug-in open and after Close all is saved there.

#include "core/WTMessage.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <cstdlib>
#include <functional>

using ovk::test::WTHookClient;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;

namespace {

constexpr long kWaitLimitMs = 60000;
const char* const kIdle = "6";
const char* const kInteractive = "1";

using Report = WTHookClient::Report;

void Screenshot(const char* name)
{
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        wxMilliSleep(500); // the windows finish painting
        const std::string command = "import -window root '" + std::string(dir) + "/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

wxString Boxes(ProgramRun& run)
{
    return run.HasHook("boxes") ? run.Hook("boxes") : wxString();
}

bool WaitUntil(const std::function<bool()>& done)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > kWaitLimitMs)
            return false;
        wxMilliSleep(20);
    }
    return true;
}

// The controller with the simulator as its last device, connected.
void StartConnected(ProgramRun& run, const wttest::SimInstrument& kmx, const wxString& extra = wxString())
{
    run.environment.push_back({"WATTORA_GPIB_LIBRARY", "/nonexistent/libgpib.so.0"});
    // The machine's own serial ports would each wait for the probe's real time limits.
    run.environment.push_back({"WATTORA_SERIAL_PORTS", ""});
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config() + extra);
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(run.WaitForState("connected", "1")["connected"], "1");
}

// Configure (the remote setup) runs: its dialog comes up, answered at once.
void ExpectConfigureRuns(ProgramRun& run)
{
    run.Answer("dialog:5101");
    run.Command("1022");
    EXPECT_TRUE(WaitUntil([&] { return Boxes(run).Contains("dialog\tKMX Setup Dialog"); })) << Boxes(run);
}

TEST(FlowsE2E, TheLastPluginGoingInAnyWayLeavesTheControllerIdleAndConfigureWorks)
{
    ASSERT_TRUE(wxFileExists(Env("WT_APP_DIR") + "/plugins/plugin_grid"));
    wttest::SimInstrument kmx("FlowsIdle");
    ProgramRun run("flows-idle");
    StartConnected(run, kmx);

    // Close all, after a run and a saved project, with the real table plug-in.
    run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/plugin_grid");
    auto state = run.StateWhen([](auto& s) { return s["plugins"].Contains("#1001"); });
    ASSERT_TRUE(state["plugins"].Contains("#1001")) << run.Hook("state");
    WTHookClient table((run.hooks + "/plugin_grid").utf8_string());
    table.Command("request UTRMS 1");
    table.AskUntil("source", "", [](const Report& r) { return ovk::test::WTPluginProcess::Number(r, "values", 0) == 1; });
    run.Command("1006"); // Start
    table.AskUntil("source", "", [](const Report& r) { return ovk::test::WTPluginProcess::Number(r, "count", 0) >= 5; });
    run.Command("1007"); // Pause all
    const wxString project = run.cwd + "/idle.wtp";
    run.Answer("file:" + project);
    run.Command("1003"); // Save project as
    state = run.StateWhen([&](auto& s) { return s["project"].StartsWith("idle\t") && (wxAtoi(s["flags"]) & 0x4) == 0; });
    ASSERT_TRUE(state["project"].StartsWith("idle\t")) << run.Hook("state");
    // The refused device commands say why.
    EXPECT_EQ(state["help1022"], "Close all plug-ins first");
    EXPECT_EQ(state["help1025"], "Close all plug-ins first");
    EXPECT_EQ(state["help1026"], "Close all plug-ins first");
    Screenshot("flows-plugin-open.png");
    run.Command("1008"); // Close all
    state = run.StateWhen([](auto& s) { return s["plugins"].empty() && s["mode"] == kIdle; });
    EXPECT_EQ(state["mode"], kIdle) << run.Hook("state");
    EXPECT_FALSE(state["status"].Lower().Contains("interactive")) << state["status"];
    EXPECT_EQ(state["help1022"], "") << "nothing refused any more";
    Screenshot("flows-closed-all.png");
    ExpectConfigureRuns(run);

    // The other ways, each with one plug-in played by the test.
    const long port = wxAtol(run.Hook("port"));
    struct Way
    {
        const char* name;
        std::function<void(WTScriptedPlugin&)> go;
    };
    const Way ways[] = {
        {"its own close",
         [](WTScriptedPlugin& p) {
             ASSERT_TRUE(p.Send(ovk::WTPROTOCOL_CLOSE));
             ASSERT_TRUE(p.WaitFor(ovk::WTPROTOCOL_STOP));
             ASSERT_TRUE(p.Send(ovk::WTPROTOCOL_STOPACK));
             EXPECT_TRUE(p.WaitFor(ovk::WTPROTOCOL_CLOSEACK));
         }},
        {"killed", [](WTScriptedPlugin& p) { p.Close(); }},
        {"the end of its exclusive access",
         [&](WTScriptedPlugin& p) {
             ASSERT_TRUE(p.Send(ovk::WTPROTOCOL_EXCLUSIVE));
             ASSERT_TRUE(p.WaitFor(ovk::WTPROTOCOL_STOP));
             ASSERT_TRUE(p.Send(ovk::WTPROTOCOL_STOPACK));
             ASSERT_EQ(run.WaitForState("mode", "2")["mode"], "2");
             ASSERT_TRUE(p.Send(ovk::WTPROTOCOL_CLOSE));
             ASSERT_TRUE(p.WaitFor(ovk::WTPROTOCOL_STOP));
             ASSERT_TRUE(p.Send(ovk::WTPROTOCOL_STOPACK));
             EXPECT_TRUE(p.WaitFor(ovk::WTPROTOCOL_CLOSEACK));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WTScriptedPlugin plugin;
        ASSERT_TRUE(plugin.Connect(static_cast<int>(port)));
        ASSERT_TRUE(plugin.Greet("Reader"));
        ASSERT_EQ(run.WaitForState("mode", kInteractive)["mode"], kInteractive);
        way.go(plugin);
        state = run.StateWhen([](auto& s) { return s["plugins"].empty() && s["mode"] == kIdle; });
        EXPECT_EQ(state["mode"], kIdle) << run.Hook("state");
        EXPECT_EQ(state["help1022"], "");
    }
    ExpectConfigureRuns(run);

    // The settings and report dialogs start in the documents (not the program's folder) and
    // propose names without spaces; the first boxes of each are answered as a person would.
    run.Answer("cancel");
    run.Command("1024"); // Save device configuration to file
    ASSERT_TRUE(WaitUntil([&] { return run.Hook("filedialogs").Contains("Choose a file to save"); }));
    run.Answer("ok");           // "Freeze KMX values"
    run.Answer("dialog:5100");  // the report form, OK
    run.Answer("cancel");       // its file chooser
    run.Command("1025");        // Create a problem report
    auto chosen = [&] {
        wxArrayString lines;
        for (const wxString& line : wxSplit(run.Hook("filedialogs"), '\n', '\0'))
            if (line.StartsWith("Choose a file to save"))
                lines.push_back(line);
        return lines;
    };
    ASSERT_TRUE(WaitUntil([&] { return chosen().size() >= 2; })) << run.Hook("filedialogs") << Boxes(run);
    const wxArrayString dialogs = chosen();
    for (const wxString& line : dialogs) {
        if (!line.StartsWith("Choose a file to save"))
            continue; // the project's own save before
        const wxArrayString fields = wxSplit(line, '\t', '\0');
        ASSERT_EQ(fields.size(), 3u) << line;
        EXPECT_NE(fields[1], run.cwd) << line;
        EXPECT_TRUE(fields[1] == run.home || fields[1].StartsWith(run.home + "/")) << line;
        EXPECT_FALSE(fields[2].Contains(" ")) << line;
        EXPECT_TRUE(fields[2].StartsWith("KMX8_SN_12345_")) << line;
    }
    EXPECT_TRUE(dialogs[0].EndsWith(".kmx")) << dialogs[0];
    EXPECT_TRUE(dialogs[1].EndsWith(".pdf")) << dialogs[1];
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// A project saved with the instrument at one port is opened while the same instrument answers
// at another: the saved port stays silent, the device panel's search finds it and it is
// connected, without the failure box.
TEST(FlowsE2E, AProjectsInstrumentAtAnotherPortIsFoundAndConnected)
{
    wxString project;
    {
        wttest::SimInstrument kmx("FlowsPortA");
        ProgramRun first("flows-port-a");
        StartConnected(first, kmx);
        project = first.cwd + "/moved.wtp";
        first.Answer("file:" + project);
        first.Command("1003");
        auto state = first.StateWhen([](auto& s) { return s["project"].StartsWith("moved\t") && (wxAtoi(s["flags"]) & 0x4) == 0; });
        ASSERT_TRUE(state["project"].StartsWith("moved\t")) << first.Hook("state");
        EXPECT_EQ(first.QuitAndWait(), 0);
    }
    // The adapter in another socket: the same instrument on a new link; the old one is gone.
    wttest::SimInstrument moved("FlowsPortB");
    ProgramRun second("flows-port-b");
    second.environment.push_back({"WATTORA_GPIB_LIBRARY", "/nonexistent/libgpib.so.0"});
    second.environment.push_back({"WATTORA_SERIAL_PORTS", ""});
    second.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device]\nextraports=" + wxString(moved.link) + "\n");
    second.Start({project.utf8_string()});
    ASSERT_TRUE(second.WaitStarted());
    auto state = second.StateWhen([](auto& s) { return s["connected"] == "1" && s["project"].StartsWith("moved\t"); });
    ASSERT_EQ(state["connected"], "1") << second.Hook("state") << Boxes(second);
    EXPECT_EQ(state["device"], "OVK,KMX8,12345,4.066");
    EXPECT_TRUE(state["devicetext"].Contains(wxString(moved.link))) << state["devicetext"];
    EXPECT_FALSE(Boxes(second).Contains("Failed to open project")) << Boxes(second);
    EXPECT_EQ(second.QuitAndWait(), 0);
}

} // namespace
