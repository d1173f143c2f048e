// The real controller opens the script editor from its menu: the editor receives the
// instrument's script over its own connection, sends an edited one, and once it is closed the
// controller has the instrument back and reads the script variables again.
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTPluginTestSteps.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <fstream>

using ovk::test::WTPluginProcess;
using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::State;
using wttest::WaitUntil;
using wttest::WaitFor;

namespace {

constexpr long kLimitMs = 30000;

// Waits until the hook file `name` reads `value`.
bool HookBecomes(ProgramRun& run, const wxString& name, const wxString& value)
{
    wxStopWatch watch;
    while (watch.Time() < kLimitMs) {
        if (run.HasHook(name) && run.Hook(name) == value)
            return true;
        wxMilliSleep(10);
    }
    return false;
}

// How often the controller's log holds `part` (equal entries are counted on one, "(n times)").
int LogLines(ProgramRun& run, const wxString& part)
{
    long n = 0;
    for (const wxString& line : wxSplit(run.StateText(), '\n', '\0')) {
        if (!line.StartsWith("log=") || !line.Contains(part))
            continue;
        long times = 1;
        if (line.EndsWith(" times)"))
            line.AfterLast('(').BeforeFirst(' ').ToLong(&times);
        n += times;
    }
    return static_cast<int>(n);
}

} // namespace

// While the editor has the instrument (kept open by "No" at its question after a refused
// script), a table that starts meanwhile is refused its values and Start starts nothing, each
// time with the holder named and nothing sent; once the editor is closed the same values and
// Start measure.
TEST(ScriptEditorE2E, NothingMeasuresWhileTheEditorHasTheInstrument)
{
    const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
    if (!wxFileExists(grid))
        GTEST_SKIP() << "no plug-in program has been built";
    SimInstrument kmx("ScriptEditorHeld", 10);
    ProgramRun run("scripteditor-held");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(WaitFor(run, "connected", "1", kLimitMs)["connected"], "1");
    run.Command("1028");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "open"));
    run.Command("scripteditor set #\\tnew\\n)");
    run.Command("scripteditor send");
    ASSERT_TRUE(WaitUntil([&] { return run.Hook("scripteditor_state").Contains("!Unexpected )"); }))
        << run.Hook("scripteditor_state");
    run.Command("scripteditor set #\\tunsent");
    run.Answer("no");
    run.Command("scripteditor close");
    ASSERT_TRUE(WaitUntil([&] { return run.Hook("boxes").Contains("Unsaved changes!"); })) << run.Hook("boxes");
    EXPECT_EQ(run.Hook("scripteditor"), "open");

    const wxString held = "The instrument is in use by the script editor; close it to measure.";
    // The launcher says who has the instrument; a table started by the user connects all the same.
    run.Command("link kmx://plugins/start?" + grid);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(run, held) == 1; })) << run.StateText();
    WTPluginProcess table("scripteditor-held-table");
    table.Start("plugin_grid", {"-p", run.Hook("port").utf8_string()});
    ASSERT_EQ(WaitFor(run, "plugins", "1001:Table #1001;", wttest::kPluginStartLimitMs)["plugins"], "1001:Table #1001;");
    const std::string file = table.Root() + "/table.xml";
    ovk::WTRequest utrms;
    utrms.Set("UTRMS", "UTRMS", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
    std::ofstream(file) << ovk::test::ConfigText({utrms}, "", 700, 500);
    kmx.core->ClearTranscript();
    table.Command("loadconfig " + file);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(run, "was not added. " + held) == 1; })) << run.StateText();
    EXPECT_EQ(LogLines(run, "Measuring value <i>UTRMS"), 1);
    run.Command("1006"); // Start all
    ASSERT_TRUE(WaitUntil([&] { return LogLines(run, held) == 3; })) << run.StateText();
    const wxString state = run.StateText();
    EXPECT_FALSE(state.Contains("You are starting the interactive mode")) << state;
    EXPECT_FALSE(state.Contains("not available for the connected KMX")) << state;
    EXPECT_FALSE(state.Contains("request=UTRMS")) << state;
    EXPECT_EQ(kmx.core->GetReceived(), "");
    EXPECT_EQ(run.Hook("scripteditor"), "open");

    // Given back: the same values and Start measure.
    run.Answer("yes");
    run.Command("scripteditor close");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "closed"));
    ASSERT_EQ(WaitFor(run, "connected", "1", kLimitMs)["connected"], "1");
    table.Command("loadconfig " + file);
    ASSERT_TRUE(WaitUntil([&] { return run.StateText().Contains("request=UTRMS"); })) << run.StateText();
    run.Command("1006");
    const auto report =
        table.AskUntil("grid", "", [&](const auto& r) { return WTPluginProcess::Number(r, "rows") >= 5; });
    EXPECT_GE(WTPluginProcess::Number(report, "rows"), 5);
    EXPECT_EQ(LogLines(run, "You are starting the interactive mode"), 1);
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(ScriptEditorE2E, EditsAndSendsThenTheControllerTakesTheInstrumentBack)
{
    SimInstrument kmx("ScriptEditor");
    // The instrument's own script holds what cannot be typed: the unit "%" of a variable.
    kmx.core->SetScript("# demo\n$p = P(1)\n$e = 100 * Eff.%\n");
    ProgramRun run("scripteditor");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(WaitFor(run, "connected", "1", kLimitMs)["connected"], "1");
    kmx.core->ClearTranscript();

    run.Command("1028"); // Device > Edit user-defined script in the KMX
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "open"));
    EXPECT_EQ(run.Hook("scripteditor_script"), "#\tdemo\n$p\t=\tP(1)\n$e\t=\t100\t*\tEff.%\n");
    // The editor says that the script came, and how much of it.
    const wxString told = "script received: 3 lines\n";
    EXPECT_EQ(run.Hook("scripteditor_state"), told);

    // Sent back as it came, byte for byte.
    kmx.core->ClearTranscript();
    run.Command("scripteditor send");
    ASSERT_TRUE(HookBecomes(run, "scripteditor_state", told + "script transfer successful\n")) << run.Hook("scripteditor_state");
    EXPECT_EQ(kmx.core->GetReceived(), "FORM \"# demo\n$p = P(1)\n$e = 100 * Eff.%\n\"\n*TST? 5;*TST? 4\n");
    if (!Env("WT_SCREENSHOT_DIR").empty())
        run.Command("scripteditor screenshot " + Env("WT_SCREENSHOT_DIR") + "/scripteditor_received.png");

    run.Command("scripteditor set #\\tnew\\n$q\\t=\\tP(2)\\n)");
    run.Command("scripteditor send");
    ASSERT_TRUE(HookBecomes(run, "scripteditor_state", told + "script transfer successful\n!Unexpected )\n"))
        << run.Hook("scripteditor_state");
    run.Command("scripteditor set #\\tnew\\n$q\\t=\\tP(2)");
    run.Command("scripteditor send");
    ASSERT_TRUE(HookBecomes(run, "scripteditor_state",
                            told + "script transfer successful\n!Unexpected )\nscript transfer successful\n"))
        << run.Hook("scripteditor_state");
    EXPECT_EQ(kmx.core->GetScript(), "# new\n$q = P(2)\n");
    if (!Env("WT_SCREENSHOT_DIR").empty())
        run.Command("scripteditor screenshot " + Env("WT_SCREENSHOT_DIR") + "/scripteditor_e2e.png");

    // What was sent is kept in the instrument; an edit after it is not: the editor asks
    // before it closes.
    run.Command("scripteditor set #\\tunsent");
    kmx.core->ClearTranscript();
    run.Answer("yes");
    run.Command("scripteditor close");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "closed"));
    EXPECT_TRUE(run.Hook("boxes").Contains("Unsaved changes!")) << run.Hook("boxes");
    auto state = WaitFor(run, "connected", "1", kLimitMs);
    EXPECT_EQ(state["connected"], "1");
    const std::string received = kmx.core->GetReceived();
    // The main link is back in binary answers and has read the script variables again.
    const size_t binary = received.find("FRMT 1\n");
    const size_t variables = received.find("*TST? 10\n");
    EXPECT_NE(binary, std::string::npos) << received;
    EXPECT_NE(variables, std::string::npos) << received;
    EXPECT_LT(binary, variables) << received;
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(ScriptEditorE2E, TheEditorsOwnLinkUsesTheShortCommandsInTextAnswers)
{
    SimInstrument kmx("ScriptEditorLink");
    ProgramRun run("scripteditorlink");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(WaitFor(run, "connected", "1", kLimitMs)["connected"], "1");
    kmx.core->ClearTranscript();
    run.Command("1028");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "open"));
    const std::string received = kmx.core->GetReceived();
    const size_t handOver = received.find("FRMT 0\n");
    const size_t language = received.find(":SYST:LANG OVK\n", handOver);
    const size_t text = received.find("FRMT 0\n", language);
    const size_t receive = received.find("FORM?\n", text);
    EXPECT_NE(handOver, std::string::npos) << received;
    EXPECT_NE(language, std::string::npos) << received;
    EXPECT_NE(text, std::string::npos) << received;
    EXPECT_NE(receive, std::string::npos) << received;
    run.Command("scripteditor close");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "closed"));
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_FALSE(run.HasHook("boxes")) << "an unchanged script closes without a question: " << run.Hook("boxes");
}

TEST(ScriptEditorE2E, GermanControllerOpensTheGermanHelp)
{
    SimInstrument kmx("ScriptEditorDe");
    ProgramRun run("scripteditorde");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({"-l", "de"});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(WaitFor(run, "connected", "1", kLimitMs)["connected"], "1");
    run.Command("1028");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "open"));
    run.Command("scripteditor help");
    EXPECT_TRUE(HookBecomes(run, "scripteditor_help", "Kmxsed Hilfe")) << run.Hook("scripteditor_help");
    run.Command("scripteditor close");
    ASSERT_TRUE(HookBecomes(run, "scripteditor", "closed"));
    EXPECT_EQ(run.QuitAndWait(), 0);
}
