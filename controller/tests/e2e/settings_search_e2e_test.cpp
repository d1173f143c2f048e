// The real controller with a simulated KMX8 whose link moved while the controller was idle (an
// adapter plugged into another socket): "Save device configuration to file" finds the
// instrument with the configuration core's own search, connects it at its new place, saves its
// settings there and gives the main link back at the new port.
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTProgramRun.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdio>
#include <memory>

using wttest::ProgramRun;

namespace {

constexpr long kWaitLimitMs = 60000;

wxString StateHolding(ProgramRun& run, const wxString& part)
{
    wxStopWatch watch;
    wxString state;
    do {
        wxRemoveFile(run.hooks + "/state");
        run.Command("state");
        wxStopWatch asked;
        while (!run.HasHook("state") && asked.Time() < kWaitLimitMs)
            wxMilliSleep(10);
        state = run.Hook("state");
        if (state.Contains(part))
            break;
        wxMilliSleep(50);
    } while (watch.Time() < kWaitLimitMs);
    return state;
}

TEST(SettingsSearchE2E, SavingFindsTheInstrumentAtItsNewPort)
{
    auto before = std::make_unique<wttest::SimInstrument>("SearchBeforeMove");
    wttest::SimInstrument after("SearchAfterMove");
    after.core->SetSetting("AVER", "16");
    ProgramRun run("settingssearch");
    run.environment.push_back({"WATTORA_GPIB_LIBRARY", "/nonexistent/libgpib.so.0"});
    // The machine's own serial ports would each wait for the probe's real time limits.
    run.environment.push_back({"WATTORA_SERIAL_PORTS", ""});
    run.Configure(wttest::AppDirConfig() + before->Config() + "[device]\nextraports=" +
                  wxString::FromUTF8(after.link) + "\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted()) << run.Stdout();
    ASSERT_EQ(wttest::WaitFor(run, "connected", "1", wttest::kConnectLimitMs)["connected"], "1") << run.Stdout();
    // The old name goes while the line stays up (a line that hung up would be let go at once).
    ASSERT_EQ(std::remove(before->link.c_str()), 0);

    const wxString file = run.cwd + "/moved.kmx";
    run.Answer("file:" + file);
    run.Command("1024"); // Save device configuration to file
    const wxString state = StateHolding(run, "log=2 Configuration saved.");
    ASSERT_TRUE(state.Contains("log=2 Configuration saved.")) << state;
    EXPECT_TRUE(state.Contains("Searching for KMX devices...")) << state;
    EXPECT_TRUE(state.Contains("Connected to KMX8, Serial 12345 at " + wxString::FromUTF8(after.link))) << state;
    EXPECT_FALSE(state.Contains("Could not start action")) << state;
    EXPECT_TRUE(wxFileName::FileExists(file));
    EXPECT_NE(after.core->GetReceived().find("AVER?"), std::string::npos) << "the settings came from the moved instrument";

    // The main link is back, at the instrument's new port, which is now the last device's.
    const wxString back = StateHolding(run, "connected=1");
    EXPECT_TRUE(back.Contains("connected=1")) << back;
    wxStopWatch watch;
    while (after.core->GetFormat() != 1 && watch.Time() < kWaitLimitMs)
        wxMilliSleep(10);
    EXPECT_EQ(after.core->GetFormat(), 1);
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_TRUE(run.Config().Contains("port=" + wxString::FromUTF8(after.link))) << run.Config();
}

// The instrument's name gone from under the idle controller, and the search of "Load device
// configuration from file" that finds it nowhere: the main link cannot come back, so the loss
// is told and the instrument shown as not connected, the same in the panel and the commands.
TEST(SettingsSearchE2E, ASearchThatFindsNothingShowsTheInstrumentLost)
{
    auto kmx = std::make_unique<wttest::SimInstrument>("SearchNothing");
    ProgramRun run("settingsnothing");
    run.environment.push_back({"WATTORA_GPIB_LIBRARY", "/nonexistent/libgpib.so.0"});
    run.environment.push_back({"WATTORA_SERIAL_PORTS", ""});
    ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, *kmx));
    const wxString link = wxString::FromUTF8(kmx->link);
    ASSERT_EQ(std::remove(kmx->link.c_str()), 0);

    run.Command("1023"); // Load device configuration from file
    // The link is lent during the search, so "not connected" alone would come at once.
    const wxString lost = "log=0 The connection to the instrument at <i>" + link + "</i> was lost";
    const wxString state = StateHolding(run, lost);
    ASSERT_TRUE(state.Contains("connected=0")) << state;
    wxString rows = state;
    EXPECT_EQ(rows.Replace(lost, ""), 1u) << "told once\n" << state;
    EXPECT_TRUE(state.Contains("devicetext=connect | KMX8, SN: 12345")) << state;
    EXPECT_TRUE(state.Contains("help1023=No instrument connected")) << state;
    EXPECT_FALSE(state.Contains("help1019=")) << "Reconnect is offered\n" << state;
    EXPECT_EQ(run.QuitAndWait(), 0);
}

} // namespace
