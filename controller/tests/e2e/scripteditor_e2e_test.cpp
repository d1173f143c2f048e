// The real controller opens the script editor from its menu: the editor receives the
// instrument's script over its own connection, sends an edited one, and once it is closed the
// controller has the instrument back and reads the script variables again.
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::State;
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

} // namespace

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
