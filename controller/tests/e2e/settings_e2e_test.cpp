// The real controller with a simulated KMX8: the instrument's settings saved to a ".kmx" file
// from the menu, changed on the instrument, loaded back from the file; the device information
// dialog from the menu and from the device panel's link.
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTConnectedRun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using wttest::Env;
using wttest::ProgramRun;

namespace {

constexpr long kWaitLimitMs = 60000;

wxString RawState(ProgramRun& run)
{
    wxRemoveFile(run.hooks + "/state");
    run.Command("state");
    wxStopWatch watch;
    while (!run.HasHook("state") && watch.Time() < kWaitLimitMs)
        wxMilliSleep(10);
    return run.Hook("state");
}

// The state once it holds `part` (the last one seen otherwise).
wxString WaitForState(ProgramRun& run, const wxString& part)
{
    wxStopWatch watch;
    wxString state;
    do {
        state = RawState(run);
        if (state.Contains(part))
            break;
        wxMilliSleep(50);
    } while (watch.Time() < kWaitLimitMs);
    return state;
}

std::string StoredValue(const wxString& file, const char* name)
{
    std::string value = "<none>";
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.utf8_string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM config WHERE name = ?;", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// The controller's last "FRMT 1" reaches the simulator a little after the log line.
bool BinaryAnswersAgain(wttest::SimInstrument& kmx)
{
    wxStopWatch watch;
    while (kmx.core->GetFormat() != 1 && watch.Time() < kWaitLimitMs)
        wxMilliSleep(10);
    return kmx.core->GetFormat() == 1;
}

int Count(const wxString& text, const wxString& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(SettingsE2E, SaveChangeLoadRestoresTheSettingAndTheInformationDialogOpens)
{
    wttest::SimInstrument kmx("SettingsE2E");
    kmx.core->SetSetting("AVER", "16");
    ProgramRun run("settings");
    ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));

    const wxString file = run.cwd + "/saved settings.kmx";
    run.Answer("file:" + file);
    run.Command("1024"); // Save device configuration to file
    wxString state = WaitForState(run, "log=2 Configuration saved.");
    ASSERT_TRUE(state.Contains("log=2 Configuration saved.")) << state;
    EXPECT_EQ(StoredValue(file, "AVER"), "16");
    EXPECT_EQ(StoredValue(file, "*IDN"), "OVK,KMX8,12345,4.066");
    EXPECT_TRUE(WaitForState(run, "connected=1").Contains("connected=1")) << "the main link is back";
    EXPECT_TRUE(BinaryAnswersAgain(kmx));

    kmx.core->SetSetting("AVER", "3");
    run.Answer("file:" + file);
    run.Command("1023"); // Load device configuration from file
    state = WaitForState(run, "log=2 Upload finished");
    ASSERT_TRUE(state.Contains("log=2 Upload finished")) << state;
    EXPECT_EQ(kmx.core->GetSetting("AVER"), "16") << state;
    EXPECT_TRUE(BinaryAnswersAgain(kmx));

    // A file with a second row of a setting and a value holding a line feed: the upload's last
    // line in the log says what became of each row, and the first row of the setting is taken.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.utf8_string().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO config SELECT name, readonly, priority, modes, suffix, groups, '2' FROM config "
                           "WHERE name = 'AVER'; UPDATE config SET value = '\"a' || char(10) || '*RST\"' "
                           "WHERE name = 'CEST';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    kmx.core->SetSetting("AVER", "3");
    run.Answer("file:" + file);
    run.Command("1023");
    state = WaitForState(run, "log=2 Upload finished.\\n");
    ASSERT_TRUE(state.Contains("log=2 Upload finished.\\n")) << state;
    EXPECT_TRUE(state.Contains("settings were taken by the instrument: ")) << state;
    EXPECT_TRUE(state.Contains("\\n1 setting was not sent: CEST (its value holds a line feed).")) << state;
    EXPECT_TRUE(state.Contains("1 setting has more than one row in the file; the rows after its first were not "
                               "sent: AVER.")) << state;
    EXPECT_FALSE(state.Contains("not taken by the instrument")) << state;
    EXPECT_EQ(kmx.core->GetSetting("AVER"), "16") << "the first row is the one taken";
    EXPECT_EQ(kmx.core->GetReceived().find("*RST"), std::string::npos);
    EXPECT_TRUE(BinaryAnswersAgain(kmx));

    // The information dialog (answered by the hooks at once) from the menu and the link.
    run.Command("1026");
    wxStopWatch watch;
    while (Count(run.Hook("boxes"), "KMX Information") < 1 && watch.Time() < kWaitLimitMs)
        wxMilliSleep(20);
    run.Command("clicklink device kmx://info");
    while (Count(run.Hook("boxes"), "KMX Information") < 2 && watch.Time() < kWaitLimitMs)
        wxMilliSleep(20);
    EXPECT_EQ(Count(run.Hook("boxes"), "dialog\tKMX Information"), 2) << run.Hook("boxes");
    EXPECT_TRUE(WaitForState(run, "connected=1").Contains("connected=1"));
    EXPECT_TRUE(BinaryAnswersAgain(kmx)) << "the dialog's text answers are switched back";
    EXPECT_EQ(run.QuitAndWait(), 0);
}

} // namespace
