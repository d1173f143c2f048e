/*
 * Runs the settings save and load actions against a simulated instrument and checks the file, the
 * messages and the commands that result. A test scripts the user's answers, starts action 3 (save)
 * or 4 (load) on the controller, and collects the posted events until the worker ends. The
 * controller learns of that end when RunToEnd hands it the end event, so a second action is
 * started after that call; one requested earlier is queued. The instrument's transcript and stored
 * settings are shared through the fixture and carry over between the cases of one test. The
 * ActionNames tests need no instrument and check the text helpers alone.
 */
#include "instrument/catalogue/KMXConfigValueList.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"
#include "service/KMXConfigWorkers.h"
#include "service/tests/SettingsSim.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <map>

using settingstest::EventLog;
using namespace ovk;

namespace {

// Answers the action's questions as a test tells it, and keeps what was asked.
class ScriptedUi : public KMXConfigActionUi
{
public:
    // The default name and the wildcard go into one entry, so a test that searches the entry looks
    // at both. An empty savePath, the initial state, plays a user who closes the dialog without a
    // choice.
    wxString ChooseSaveFile(const wxString&, const wxString& name, const wxString& wildcard) override
    {
        asked.push_back("save " + name.utf8_string() + " " + wildcard.utf8_string());
        return savePath;
    }
    wxString ChooseLoadFile(const wxString&, const wxString&, const wxString&) override
    {
        asked.push_back("load");
        return loadPath;
    }
    // The title comes first in the entry, which is why a box titled Error is expected as "Error:
    // ..." in the tests.
    void ShowError(const wxString& message, const wxString& title) override
    {
        asked.push_back(title.utf8_string() + ": " + message.utf8_string());
    }
    bool AskYesNo(const wxString& message, const wxString&) override
    {
        asked.push_back("ask " + message.utf8_string());
        return yes;
    }
    wxString savePath, loadPath;
    bool yes = true;
    std::vector<std::string> asked;
};

// Fixture that joins the controller, the core, the event log and the scripted user to one
// simulated KMX8. It gives each test a settings file path of its own and the helpers that run an
// action to its end.
class Actions : public settingstest::SettingsSim
{
protected:
    void SetUp() override
    {
        settingstest::SettingsSim::SetUp();
        device.reset(); // the core has its own link to the instrument
        config.SetDatabasePath(wxString::FromUTF8(catalogue));
        // The four fields of this identification are manufacturer, model, serial number and
        // firmware. Files meant to load carry the same text in their "*IDN" row, and the default
        // file name takes KMX8 and 12345 from it.
        config.SetDevice(DeviceData("OVK,KMX8,12345,4.066", wxString::FromUTF8(link), 38400, KMX_IF_SERIAL));
        ASSERT_EQ(config.OpenLink(), 0);
        actions.SetCore(&config);
        actions.SetEventTarget(&events);
        actions.SetUi(&ui);
        // The process number keeps test programs that run side by side from sharing a file. A
        // leftover of the same name is removed, since several tests rely on the file not being
        // there at first.
        file = wttest::TempDir() + "/actions-" + std::to_string(::getpid()) + ".kmx";
        ::unlink(file.c_str());
    }
    void TearDown() override
    {
        // The action is told to stop before its link is closed, and both come before the base
        // fixture's own teardown, so a test that returned early leaves no running action on a link
        // that is going away.
        actions.Abort();
        config.CloseLink();
        ::unlink(file.c_str());
        settingstest::SettingsSim::TearDown();
    }
    // Every event up to the worker's end, which is handed to the action controller.
    std::vector<EventLog::Entry> RunToEnd()
    {
        std::vector<EventLog::Entry> all;
        // The limit turns a worker that hangs into a failed test instead of a test run that stands
        // still.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : events.Take()) {
                all.push_back(e);
                if (e.type == OVKEVT_THREAD_END) {
                    // The test has no event loop that would deliver the end to the controller, so
                    // it is rebuilt from the log entry with the same code and text. What the
                    // controller posts while it handles the end is taken right after, and so the
                    // closing message is part of the result.
                    OVKEvent end(OVKEVT_THREAD_END);
                    end.SetCode(e.code);
                    end.SetMessage(wxString::FromUTF8(e.text));
                    actions.OnThreadEnd(end);
                    for (const auto& after : events.Take())
                        all.push_back(after);
                    return all;
                }
            }
            wxMilliSleep(2);
        }
        // A non-fatal failure, as gtest allows its fatal checks only in functions that return
        // void. The events gathered so far are still returned.
        ADD_FAILURE() << "the worker never ended";
        return all;
    }
    // Loads the settings file, with the instrument's transcript emptied first: the messages.
    std::vector<std::string> LoadFile()
    {
        // Settling comes before the clearing: traffic still under way would otherwise land in the
        // emptied transcript and be taken for part of the load. Tests that expect an empty
        // transcript depend on this order.
        wttest::Settle(config.GetLink(), *core);
        core->ClearTranscript();
        ui.loadPath = wxString::FromUTF8(file);
        EXPECT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
        return Messages(RunToEnd());
    }
    // Joins code and text into one string, such as "100 Upload finished.", so a test compares both
    // at once. In the expected texts 2 opens an action, 100 closes one that ran through, 0 is an
    // abort, and negative codes are errors.
    static std::vector<std::string> Messages(const std::vector<EventLog::Entry>& all)
    {
        std::vector<std::string> out;
        for (const auto& e : EventLog::Only(all, OVKEVT_MESSAGE))
            out.push_back(std::to_string(e.code) + " " + e.text);
        return out;
    }

    // Declared before the controller, which keeps a pointer to it: members are destroyed in
    // reverse order, so the controller goes first while its core still exists.
    KMXConfigCore config;
    KMXConfigActionCtrl actions;
    ScriptedUi ui;
    std::string file;
};

// A round trip: save, change both settings at the instrument, load, and find the saved values
// again.
TEST_F(Actions, SaveThenLoadRestoresAChangedSetting)
{
    core->SetSetting("AVER", "12");
    // The separators inside the quotes are the point of this value: neither the file nor the
    // upload may split the text at its semicolon or comma.
    core->SetSetting("UNIT", "\"k;W,h\"");
    ui.savePath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kStarted);
    ASSERT_EQ(ui.asked.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the name holds the time of the save,
    // which the test cannot know in advance.
    EXPECT_EQ(ui.asked[0].rfind("save KMX8_SN_12345_", 0), 0u) << ui.asked[0];
    EXPECT_EQ(ui.asked[0].find(':'), std::string::npos) << "no ':' in the default name";
    auto all = RunToEnd();
    EXPECT_EQ(Messages(all), (std::vector<std::string>{"2 Downloading configuration...", "100 Configuration saved."}));
    ASSERT_TRUE(wxFileName::FileExists(wxString::FromUTF8(file)));
    const auto progress = EventLog::Only(all, OVKEVT_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].code, 1);
    EXPECT_EQ(progress[0].text, "Initiating download...");
    for (const auto& p : progress)
        EXPECT_TRUE(p.code >= 0 && p.code <= 100);

    // Both settings are moved away from the saved values; without this the checks below would pass
    // even if the load sent nothing.
    core->SetSetting("AVER", "3");
    core->SetSetting("UNIT", "V");
    // Drops the traffic of the save, so the search for "TIME " further down sees the upload alone.
    // The blank in that search matches a command that sets the clock, not the query "TIME?".
    core->ClearTranscript();
    ui.loadPath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
    all = RunToEnd();
    EXPECT_EQ(Messages(all), (std::vector<std::string>{"2 Uploading configuration...", "100 Upload finished."}));
    EXPECT_EQ(core->GetSetting("AVER"), "12");
    EXPECT_EQ(core->GetSetting("UNIT"), "\"k;W,h\"");
    EXPECT_EQ(core->GetReceived().find("TIME "), std::string::npos) << "the clock is not set back";
    // The path is forgotten after a finished load. One left here would make the next load ask
    // about that file instead of offering a file choice.
    EXPECT_TRUE(config.GetUploadPath().empty());
}

// One file mixes four fates: AVER is taken, UNIT is refused by the instrument, GONE is unknown to
// it, and a second AVER row is surplus.
TEST_F(Actions, LoadingReportsWhatTheInstrumentDidNotTake)
{
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    values.Add(KMXConfigValue("AVER", "0", 0, 0, false, 1, "7"));
    values.Add(KMXConfigValue("UNIT", "0", 0, 0, false, 2, "W"));
    values.Add(KMXConfigValue("GONE", "0", 0, 0, false, 3, "1"));
    // This row is faulty in two ways, as a repeat and by its line feed with a command behind it.
    // It has to be reported as a repeat, and the value 7 of the first row must stand.
    values.Add(KMXConfigValue("AVER", "0", 0, 0, false, 4, "1\n*RST"));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
    core->RefuseSetting("UNIT");
    ui.loadPath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
    const auto messages = Messages(RunToEnd());
    // The opening message, the unknown rows, the repeated rows, the refusal of UNIT and the
    // summary, in that order. The size is checked fatally because the lines below index into the
    // list.
    ASSERT_EQ(messages.size(), 5u);
    // A second row of one setting is no row a download writes: refused, and called what it is.
    EXPECT_EQ(messages[1], "-1 These rows of the file are no settings of this instrument and are not sent: GONE");
    EXPECT_EQ(messages[2],
              "-1 These settings have more than one row in the file; the rows after the first are not sent: AVER");
    EXPECT_EQ(messages[3].rfind("-1 The instrument refused the setting UNIT", 0), 0u) << messages[3];
    // The first row of AVER was taken: the summary says so, and not that AVER was not taken.
    EXPECT_EQ(messages[4], "100 Upload finished.\n"
                           "1 setting was taken by the instrument: AVER.\n"
                           "1 setting was not taken by the instrument: UNIT (-221,\"Settings conflict\").\n"
                           "1 row of the file is no setting of this instrument and was not sent: GONE.\n"
                           "1 setting has more than one row in the file; the rows after its first were not sent: "
                           "AVER.");
    EXPECT_EQ(core->GetSetting("AVER"), "7");
    EXPECT_EQ(core->GetReceived().find("*RST"), std::string::npos);
    EXPECT_EQ(core->GetReceived().find("GONE"), std::string::npos);
}

// Rows of a file that a download never writes, and values no instrument line holds: named,
// never sent.
TEST_F(Actions, RowsThatAreNoSettingsAndOverlongValuesAreRefusedBeforeAnyTraffic)
{
    // One file to load and what must come of it: the closing message word for word, the texts that
    // may not begin a line at the instrument, and UNIT's value afterwards.
    struct Case
    {
        const char* what;
        std::vector<KMXConfigValue> rows;
        std::string endText;
        std::vector<std::string> neverSent;
        std::string unitAfter; // what the instrument holds for UNIT afterwards
    };
    const std::string huge(5 * 1024 * 1024, '7');
    // The frame "UNIT ;*opc?" with its line feed takes 12 characters, which leaves 499 for the
    // value. The line sent is then exactly 511 long, the most that is allowed.
    const std::string fits(511 - std::string("UNIT ;*opc?\n").size(), 'k');
    // The cases run on one instrument, so a setting written by the first is still held in the
    // last. In the first case the lower-case "*idn" counts as an unknown row and not as a second
    // identification, which would have the whole file refused.
    const Case cases[] = {
        {"commands of the instrument that are no settings",
         {KMXConfigValue("*RST", "0", 0, 0, false, 0, ""), KMXConfigValue("SHEAD", "0", 0, 0, false, 0, "1"),
          KMXConfigValue("AVER", "0", 0, 0, false, 1, "9"), KMXConfigValue("FLTR", "0", 0, 0, false, 2, "1"),
          KMXConfigValue("*idn", "0", 0, 0, false, 3, "x")},
         "100 Upload finished.\n1 setting was taken by the instrument: AVER.\n4 rows of the file are no settings of "
         "this instrument and were not sent: *RST, SHEAD, FLTR, *idn.",
         {"*RST", "SHEAD 1", "FLTR", "*idn"},
         "0"},
        {"a value of 5 MB",
         {KMXConfigValue("AVER", "0", 0, 0, false, 1, wxString(huge)), KMXConfigValue("UNIT", "0", 0, 0, false, 2, "W")},
         "100 Upload finished.\n1 setting was taken by the instrument: UNIT.\n1 setting was not sent: AVER (The "
         "value is longer than the instrument's command line of 511 characters).",
         {"AVER"},
         "W"},
        {"the longest value the line takes",
         {KMXConfigValue("UNIT", "0", 0, 0, false, 1, wxString(fits))},
         "100 Upload finished.",
         {},
         fits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KMXConfigValueArray values;
        values.Add(KMXConfigValue("*IDN", "0", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
        for (const KMXConfigValue& row : c.rows)
            values.Add(row);
        ::unlink(file.c_str());
        ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
        // Without this wait, late traffic of the previous case could show up in the transcript of
        // this one.
        wttest::Settle(config.GetLink(), *core);
        core->ClearTranscript();
        ui.loadPath = wxString::FromUTF8(file);
        ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
        const auto messages = Messages(RunToEnd());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.endText);
        const std::string heard = wttest::WithoutMarks(core->GetReceived());
        // The line feed in front ties the match to the beginning of a line, so the same letters
        // within a value do not count.
        for (const std::string& never : c.neverSent)
            EXPECT_EQ(heard.find("\n" + never), std::string::npos) << never << " reached the instrument";
        // Measures the longest line received with its line feed included, which is how the limit
        // of 511 counts. For a last piece without a line feed, find gives npos and min falls back
        // to the end of the text, so the loop ends there.
        size_t longest = 0;
        for (size_t at = 0; at < heard.size();) {
            const size_t end = std::min(heard.find('\n', at), heard.size());
            longest = std::max(longest, end + 1 - at);
            at = end + 1;
        }
        EXPECT_LE(longest, KMXConfigDevice::kMaxSettingLineChars);
        EXPECT_EQ(core->GetSetting("UNIT"), c.unitAfter);
    }
    // The 9 comes from the first case. The second case carried a 5 MB value for AVER and the third
    // had no row for it, so any other value here means that something of the long one got through.
    EXPECT_EQ(core->GetSetting("AVER"), "9");
}

// A file that does not name this instrument plainly in one identification row is refused
// with its real reason, before the instrument hears anything.
TEST_F(Actions, AFileOfAnotherOrNoInstrumentSendsNothing)
{
    // A file described by its identification rows, an optional change made to it with SQL, and the
    // reason the user must be given.
    struct Case
    {
        std::vector<std::string> idns; // the file's "*IDN" rows
        const char* sql;               // then done to the file
        std::string refusal;
    };
    // The rows go from another model, through no identification, one of three fields and one with
    // an empty model, to two rows, of which the second does match this instrument: a match among
    // several is not enough. The last file has a good identification but loses its table.
    const Case cases[] = {
        {{"OVK,KMX6,777,4.0"}, "", "The selected configuration file can only be used with a KMX6"},
        {{}, "",
         "The selected configuration file does not say which instrument it is for (it has no \"*IDN\" row); it is "
         "not loaded."},
        {{"OVK,KMX8,12345"}, "",
         "The instrument identification \"OVK,KMX8,12345\" of the selected configuration file is not manufacturer, "
         "model, serial number and firmware; the file is not loaded."},
        {{"OVK,,12345,4.066"}, "",
         "The instrument identification \"OVK,,12345,4.066\" of the selected configuration file is not manufacturer, "
         "model, serial number and firmware; the file is not loaded."},
        {{"OVK,KMX6,777,4.0", "OVK,KMX8,12345,4.066"}, "",
         "The selected configuration file names its instrument more than once (several \"*IDN\" rows); it is not "
         "loaded."},
        {{"OVK,KMX8,12345,4.066"}, "DROP TABLE config; CREATE TABLE other (x INTEGER);",
         "The selected file holds no instrument settings (it has no table \"config\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        KMXConfigValueArray values;
        for (const std::string& idn : c.idns)
            values.Add(KMXConfigValue("*IDN", "0", 0, 0, true, 0, wxString::FromUTF8(idn)));
        // An ordinary setting that the instrument would accept. If a file slipped past the check,
        // AVER would become 7, which the last line of the test would notice.
        values.Add(KMXConfigValue("AVER", "0", 0, 0, false, 1, "7"));
        ::unlink(file.c_str());
        ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
        // WriteConfigFile cannot produce a file without the table, so that case writes a good file
        // first and then alters it through SQLite directly.
        if (*c.sql != '\0') {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // The reason is expected twice before the abort, so a change that reports it once, or adds
        // another message, fails here.
        EXPECT_EQ(LoadFile(), (std::vector<std::string>{"2 Uploading configuration...", "-1 " + c.refusal,
                                                        "-1 " + c.refusal, "0 Action aborted."}));
        EXPECT_EQ(core->GetReceived(), "");
    }
    EXPECT_NE(core->GetSetting("AVER"), "7");
}

// Stops a save while an answer is outstanding; neither a complete nor a partial file may be left.
TEST_F(Actions, StoppingADownloadWritesNoFile)
{
    // The lambda is called on the spot to build the fault in place. The answer to "AVER?" comes
    // 200 ms late, which gives the test time to stop the download in the middle.
    core->SetFault("AVER?", [] {
        KMXSimFault slow;
        slow.kind = KMXSimFault::DELAY;
        slow.delayMs = 200;
        return slow;
    }());
    ui.savePath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kStarted);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until the instrument has heard the delayed query. Stopping right after the start could
    // hit the worker before it had asked anything, and the test would then prove less.
    while (core->GetReceived().find("AVER?") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        wxMilliSleep(1);
    EXPECT_EQ(actions.Abort(), 0);
    const auto all = RunToEnd();
    EXPECT_EQ(Messages(all).back(), "0 Action aborted.");
    // The end event of a stopped download carries no text: the stop is not reported as an error.
    EXPECT_EQ(EventLog::Only(all, OVKEVT_THREAD_END)[0].text, "");
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(file)));
}

// Covers the ways an action ends before a worker starts, and whether each counts as the user's
// choice. WasCancelled has to tell a declined question from a real obstacle.
TEST_F(Actions, QuestionsBeforeAnActionStarts)
{
    EXPECT_EQ(actions.StartAction(0), KMXConfigActionCtrl::kNoAction);
    // No savePath has been set yet, so the scripted user picks nothing. The message has code 0,
    // where an error would have a negative one.
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(Messages(events.Take()), (std::vector<std::string>{"0 No file selected!\nSaving aborted."}))
        << "the user's own choice: an abort, not an error";
    EXPECT_TRUE(actions.WasCancelled());

    ui.asked.clear();
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"load", "Error: No file selected.\nLoading aborted."}));
    EXPECT_TRUE(events.Take().empty()) << "a cancelled load shows a box instead of posting";
    EXPECT_TRUE(actions.WasCancelled());

    // A path kept from an earlier attempt is asked about, or named when it is gone.
    ui.asked.clear();
    // With a path already kept, no file choice is offered: the expected list holds the error box
    // and no "load" entry. The file is missing because SetUp removed it.
    config.SetUploadPath(wxString::FromUTF8(file));
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"Error: File " + file + " not found.\nLoading aborted."}));
    EXPECT_FALSE(actions.WasCancelled()) << "a file gone is no choice of the user's";
    // The file need only exist for the controller to reach its question, so it is written without
    // any rows. The scripted user then declines.
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), KMXConfigValueArray()), 0);
    ui.yes = false;
    ui.asked.clear();
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"ask Do you really want to write the configuration to this device?"}));
    EXPECT_TRUE(actions.WasCancelled());

    EXPECT_EQ(actions.StartAction(2), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(Messages(events.Take()), (std::vector<std::string>{"-2 No devices found!\nCould not connect to any device."}));
}

// The controller remembers one waiting request, not a list, and gives it up when the running
// action does not finish properly.
TEST_F(Actions, ARequestWhileBusyIsQueuedAndAFailureDropsIt)
{
    // The late answer keeps the first save running while the two further requests are made;
    // otherwise they might find the controller idle.
    core->SetFault("AVER?", [] {
        KMXSimFault slow;
        slow.kind = KMXSimFault::DELAY;
        slow.delayMs = 100;
        return slow;
    }());
    ui.savePath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kStarted);
    EXPECT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kQueued);
    EXPECT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kQueued);
    EXPECT_EQ(actions.GetQueuedAction(), 3) << "the later request replaces the earlier";
    actions.Abort();
    RunToEnd();
    // Had the end of the aborted save started the waiting one, the controller would be busy again.
    // An empty queue together with an idle controller shows that the request was dropped.
    EXPECT_EQ(actions.GetQueuedAction(), 0);
    EXPECT_TRUE(actions.IsIdle());
}

// The instrument's own catalogue: every setting a KMX8 has, the automatic ranges among them.
class InstrumentActions : public Actions
{
protected:
    // The base set-up goes first, since it points the core at the small catalogue. Afterwards the
    // simulated instrument and the core are both switched to the same full one; with only one of
    // them switched, they would disagree on which settings exist.
    void SetUp() override
    {
        Actions::SetUp();
        const char* app = std::getenv("WT_APP_DIR");
        ASSERT_NE(app, nullptr);
        const std::string real = std::string(app) + "/dist/kmxcommands.db";
        ASSERT_TRUE(core->LoadCatalogue(real));
        config.SetDatabasePath(wxString::FromUTF8(real));
    }
    // Saves the instrument's settings to `path` and gives every row of the file.
    std::map<std::string, std::string> Save(const std::string& path)
    {
        ::unlink(path.c_str());
        ui.savePath = wxString::FromUTF8(path);
        EXPECT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kStarted);
        EXPECT_EQ(Messages(RunToEnd()).back(), "100 Configuration saved.");
        std::map<std::string, std::string> rows;
        // The file is read with plain SQL and not with the program's own reader, so an error
        // shared by writer and reader cannot hide. SQLite keeps a column's text valid only until
        // the next step, hence the copy into strings within the loop.
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, value FROM config;", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW)
            rows[reinterpret_cast<const char*>(sqlite3_column_text(select, 0))] =
                reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        sqlite3_finalize(select);
        sqlite3_close(db);
        return rows;
    }
};

// Compares two complete saves, one before the change and one after the load, so a setting that is
// not listed in a case is checked as well.
TEST_F(InstrumentActions, AFileSavedFromTheInstrumentRestoresEverySetting)
{
    using Settings = std::vector<std::pair<std::string, std::string>>;
    struct Case
    {
        const char* what;
        Settings saved;   // the instrument's state when the file is saved (at its own keys)
        Settings changed; // and before it is loaded again
    };
    // The order within each list counts and the vectors keep it: automatic ranges are switched off
    // before a fixed range is chosen, and switched on after the ranges are set. A map would sort
    // the headers and lose this.
    const Case cases[] = {
        {"automatic ranges off in the file, on at the instrument",
         {{"UAM1", "0"}, {"IAM1", "0"}, {"URNG1", "300"}, {"IRNG1", "5"}, {"AVER", "8"}, {"CYCL", "0.25"},
          {"FILT", "3"}, {"SYNC", "1"}, {"USCA2", "2.5"}, {"LABL3", "\"L3\""}},
         {{"URNG1", "600"}, {"IRNG1", "10"}, {"UAM1", "1"}, {"IAM1", "1"}, {"AVER", "2"}, {"CYCL", "1"},
          {"FILT", "0"}, {"SYNC", "0"}, {"USCA2", "1"}, {"LABL3", "0"}}},
        {"automatic ranges on in the file, off at the instrument with other ranges",
         {{"URNG1", "150"}, {"IRNG1", "32"}, {"UAM1", "1"}, {"IAM1", "1"}, {"MODE", "4"}},
         {{"UAM1", "0"}, {"IAM1", "0"}, {"URNG1", "600"}, {"IRNG1", "1"}, {"MODE", "0"}}},
    };
    const std::string again = file + ".again.kmx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [header, value] : c.saved)
            core->ChangeOnPanel(header, value);
        const auto saved = Save(file);
        // Guards the comparison below, which would pass without checking anything if the save had
        // produced no rows.
        ASSERT_GT(saved.size(), 15u) << "every setting of the model is in the file";
        for (const auto& [header, value] : c.changed)
            core->ChangeOnPanel(header, value);
        ui.loadPath = wxString::FromUTF8(file);
        ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
        const auto messages = Messages(RunToEnd());
        // The bare closing line matters: a summary adds further lines as soon as a row was
        // refused, left out or repeated, so this text means that all rows went through.
        EXPECT_EQ(messages, (std::vector<std::string>{"2 Uploading configuration...", "100 Upload finished."}));
        const auto restored = Save(again);
        for (const auto& [name, value] : saved) {
            if (name == "DATE" || name == "TIME")
                continue; // the clock runs on and is never set from a file
            ASSERT_TRUE(restored.count(name)) << name;
            EXPECT_EQ(restored.at(name), value) << name;
        }
    }
    ::unlink(again.c_str());
}

// The end of an upload names each row of the file for what became of it, and says only what
// happened: the download after it holds what the summary calls taken.
TEST_F(InstrumentActions, TheSummaryNamesEachRowForWhatBecameOfIt)
{
    // The five starting values differ from those in the file, so the save at the end can tell a
    // setting that was written from one left alone.
    core->ChangeOnPanel("AVER", "2");
    core->ChangeOnPanel("CYCL", "1");
    core->ChangeOnPanel("TRGL", "0.5");
    core->ChangeOnPanel("CEST", "\"old\"");
    core->ChangeOnPanel("SYNC", "0");
    core->RefuseSetting("TRGL");
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0;1;2;3;4", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    // AVER has three rows and CYCL two. The first row of each is sent, 16 and 0.25; the later ones
    // are not, and AVER is still named once among the repeated settings although it has two
    // surplus rows.
    values.Add(KMXConfigValue("AVER", "0;1;2;3;4", 0, 0, false, 4, "16"));
    values.Add(KMXConfigValue("CYCL", "0;1;2;3;4", 0, 0, false, 4, "0.25"));
    values.Add(KMXConfigValue("AVER", "0;1;2;3;4", 0, 0, false, 4, "3"));
    values.Add(KMXConfigValue("CYCL", "0;1;2;3;4", 0, 0, false, 4, "2"));
    values.Add(KMXConfigValue("AVER", "0;1;2;3;4", 0, 0, false, 4, "5"));
    values.Add(KMXConfigValue("TRGL", "0;1;2;3;4", 0, 0, false, 4, "1.5"));
    values.Add(KMXConfigValue("CEST", "0;1;2;3;4", 0, 0, false, 4, "\"a\nb\""));
    // The value holds both a semicolon and a "*". SYNC is a setting of a single value, so the
    // semicolon is already a fault and is the reason given.
    values.Add(KMXConfigValue("SYNC", "0;1;2;3;4", 0, 0, false, 4, "1;*RST"));
    values.Add(KMXConfigValue("GONE", "0;1;2;3;4", 0, 0, false, 4, "1"));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
    const auto messages = LoadFile();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(),
              "100 Upload finished.\n"
              "2 settings were taken by the instrument: CYCL, AVER.\n"
              "1 setting was not taken by the instrument: TRGL (-221,\"Settings conflict\").\n"
              "2 settings were not sent: SYNC (its value holds a \";\" outside quotes), CEST (its value holds a line "
              "feed).\n"
              "1 row of the file is no setting of this instrument and was not sent: GONE.\n"
              "2 settings have more than one row in the file; the rows after their first were not sent: AVER, "
              "CYCL.");
    const std::string heard = wttest::WithoutMarks(core->GetReceived());
    // The repeated settings are searched together with their surplus values, since "AVER 16" and
    // "CYCL 0.25" are rightly in the transcript.
    for (const char* never : {"*RST", "GONE", "CEST", "SYNC", "AVER 3", "AVER 5", "CYCL 2"})
        EXPECT_EQ(heard.find(never), std::string::npos) << never << " in " << heard;
    // A fresh download is the proof of the summary: what it calls taken must be in this file, and
    // the others must still have their starting values. The rows are in memory by then, so the
    // file can go at once.
    const auto held = Save(file + ".after.kmx");
    ::unlink((file + ".after.kmx").c_str());
    const std::pair<const char*, const char*> after[] = {
        {"AVER", "16"}, {"CYCL", "0.25"}, {"TRGL", "0.5"}, {"CEST", "\"old\""}, {"SYNC", "0"}};
    for (const auto& [name, value] : after) {
        ASSERT_TRUE(held.count(name)) << name;
        EXPECT_EQ(held.at(name), value) << name;
    }
}

// Being in the instrument's list of commands does not make a row a setting: *RST, CONT and OPTN
// are reported as foreign rows while AVER from the same file is still written.
TEST_F(InstrumentActions, CommandsOfTheInstrumentInAFileAreNoSettingsAndNeverSent)
{
    // Both stand in the instrument's own list of commands, so the firmware check keeps them.
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0;1;2;3;4", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    values.Add(KMXConfigValue("*RST", "0;1;2;3;4", 0, 0, false, 0, ""));
    values.Add(KMXConfigValue("CONT", "0;1;2;3;4", 0, 0, false, 0, "ON"));
    values.Add(KMXConfigValue("AVER", "0;1;2;3;4", 0, 0, false, 4, "16"));
    values.Add(KMXConfigValue("OPTN", "0;1;2;3;4", 0, 0, false, 4, "0"));
    // A setting of numbered forms whose value is 5 MB: refused by its length, and the
    // message does not carry the value.
    values.Add(KMXConfigValue("USCA", "0;1;2;3;4", 8, 0, false, 2, wxString(5 * 1024 * 1024, '7')));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
    EXPECT_EQ(LoadFile(),
              (std::vector<std::string>{
                  "2 Uploading configuration...",
                  "-1 These rows of the file are no settings of this instrument and are not sent: *RST, CONT, OPTN",
                  "-1 The setting USCA is not sent.\nThe value is longer than the instrument's command line "
                  "of 511 characters.",
                  "100 Upload finished.\n1 setting was taken by the instrument: AVER.\n1 setting was not sent: USCA "
                  "(The value is longer than the instrument's command line of 511 characters).\n3 rows of the file "
                  "are no settings of this instrument and were not sent: *RST, CONT, OPTN."}));
    const std::string heard = wttest::WithoutMarks(core->GetReceived());
    // Shows the form in which a setting travels: header, value and a completion query on one line.
    // The length limit counts this addition too.
    EXPECT_NE(heard.find("AVER 16;*opc?\n"), std::string::npos) << heard;
    // OPTN is searched with its blank, so a command that sets it would match but a query "OPTN?"
    // would not.
    for (const char* never : {"*RST", "CONT", "OPTN ", "USCA"})
        EXPECT_EQ(heard.find(never), std::string::npos) << never << " in " << heard;
    EXPECT_EQ(core->GetSetting("AVER"), "16");
}

// A value that would carry a command behind a quote or a separator is named and never sent,
// not once and not by the retry; quoted texts and the parts of a setting of several forms go.
TEST_F(InstrumentActions, ValuesHidingACommandAreRefusedBeforeAnythingIsSent)
{
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0;1;2;3;4", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    // Pairing the quotes alone would make ";*RST;" look like harmless quoted text. The value does
    // not begin with a quote, though, so the quotes are stray and the row is refused.
    values.Add(KMXConfigValue("CYCL", "0;1;2;3;4", 0, 0, false, 4, "0.2\";*RST;\""));
    // FILT has several groups, so semicolons between its parts are allowed and cannot be the
    // fault. The "*" at the beginning of the third part is what gets it refused.
    values.Add(KMXConfigValue("FILT", "0;1;2;3;4", 0, 3, false, 3, "0;0;*RST;0"));
    values.Add(KMXConfigValue("AVER", "0;1;2;3;4", 0, 0, false, 4, "16"));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
    EXPECT_EQ(LoadFile(),
              (std::vector<std::string>{
                  "2 Uploading configuration...",
                  "-1 These settings are not sent, since their values could carry a command of their own: FILT (its "
                  "value holds a \"*\", which starts an instrument command), CYCL (its value holds a stray quote)",
                  "100 Upload finished.\n1 setting was taken by the instrument: AVER.\n2 settings were not sent: FILT "
                  "(its value holds a \"*\", which starts an instrument command), CYCL (its value holds a stray "
                  "quote)."}));
    const std::string heard = wttest::WithoutMarks(core->GetReceived());
    for (const char* never : {"*RST", "CYCL", "FILT"})
        EXPECT_EQ(heard.find(never), std::string::npos) << never << " in " << heard;
    EXPECT_EQ(core->GetSetting("AVER"), "16");

    // The rule by itself, without an instrument. A semicolon outside quotes passes if the setting
    // has numbered forms or groups, as in "1;2;3;4" with 3 groups, and fails in "1;*RST" with
    // neither. An open quote, a quote within a text and a line feed fail, and separators being
    // allowed does not excuse the stray quote in the last value.
    const struct
    {
        const char* value;
        int suffix, groups;
        bool plain;
    } forms[] = {
        {"0.25", 0, 0, true},          {"\"k;W,h\"", 0, 0, true},  {"1;2;3;4", 0, 3, true},
        {"\"a\";\"b;c\"", 2, 0, true}, {"1;*RST", 0, 0, false},   {"*RST 2", 0, 0, false},
        {"0.2\";*RST;\"", 0, 0, false}, {"\"open", 0, 0, false},    {"\"a\"b\"", 0, 0, false},
        {"1\n*RST", 0, 0, false},      {"\"a\";2\"", 2, 0, false},
    };
    for (const auto& f : forms)
        EXPECT_EQ(IsPlainSettingValue(KMXConfigValue("X", "0", f.suffix, f.groups, false, 0, f.value)), f.plain)
            << f.value;
}

TEST(ActionNames, RefusedNamesMakeOneShortLineHoweverManyAndLongTheyAre)
{
    wxArrayString names;
    EXPECT_EQ(JoinSettingNames(names), "");
    names.Add("*RST");
    names.Add("CONT");
    EXPECT_EQ(JoinSettingNames(names), "*RST, CONT");
    names.Clear();
    names.Add(wxString(1000000, 'N'));
    // Together with the long name this makes 100001 names. The expected ending counts 99981 as
    // left out, so 20 are shown: the long one cut to 40 characters and three dots, and X0 to X18.
    // That stays well below the limit of 300 characters.
    for (int i = 0; i < 100000; ++i)
        names.Add(wxString::Format("X%d", i));
    const wxString line = JoinSettingNames(names);
    EXPECT_LT(line.length(), 300u) << line;
    EXPECT_TRUE(line.StartsWith(wxString(40, 'N') + "..., X0, X1")) << line;
    EXPECT_TRUE(line.EndsWith(" and 99981 more")) << line;
}

// One of a kind is counted as one, in English and in German, and a setting of three rows is
// one setting with more rows; an upload of nothing but taken settings says only that it ended.
TEST(ActionNames, TheUploadSummaryCountsInTheRightNumber)
{
    const auto list = [](std::initializer_list<const char*> names) {
        wxArrayString a;
        for (const char* n : names)
            a.Add(n);
        return a;
    };
    // Taken settings alone are not listed. Their names appear once another row had a different
    // fate, as in the next summary.
    KMXUploadRows good;
    good.taken = list({"AVER", "CYCL"});
    EXPECT_EQ(good.Summary(), "Upload finished.");

    KMXUploadRows one;
    one.taken = list({"AVER"});
    // The error texts and the reasons are lists of their own, matched to the names by position, so
    // a name added to notTaken or notSent needs its text added as well.
    one.notTaken = list({"UNIT"});
    one.notTakenErrors = list({"-221,\"Settings conflict\""});
    one.notSent = list({"CEST"});
    one.notSentReasons.Add(PlainValueFault(KMXConfigValue("CEST", "0", 0, 0, false, 0, "\"a\nb\"")));
    one.foreign = list({"GONE"});
    // Two surplus rows of one setting, written in different case, count as one setting and are
    // named as the first one is spelled.
    one.repeated = list({"AVER", "aver"});
    const wxString oneText = "Upload finished.\n"
                             "1 setting was taken by the instrument: AVER.\n"
                             "1 setting was not taken by the instrument: UNIT (-221,\"Settings conflict\").\n"
                             "1 setting was not sent: CEST (its value holds a line feed).\n"
                             "1 row of the file is no setting of this instrument and was not sent: GONE.\n"
                             "1 setting has more than one row in the file; the rows after its first were not sent: "
                             "AVER.";
    EXPECT_EQ(one.Summary(), oneText);

    // Starts from the same rows and raises three of the five kinds to two. The other two stay at
    // one, so singular and plural must be chosen for each line separately.
    KMXUploadRows two = one;
    two.taken.Add("CYCL");
    two.foreign.Add("*RST");
    two.repeated.Add("CYCL");
    EXPECT_EQ(two.Summary(), "Upload finished.\n"
                             "2 settings were taken by the instrument: AVER, CYCL.\n"
                             "1 setting was not taken by the instrument: UNIT (-221,\"Settings conflict\").\n"
                             "1 setting was not sent: CEST (its value holds a line feed).\n"
                             "2 rows of the file are no settings of this instrument and were not sent: GONE, *RST.\n"
                             "2 settings have more than one row in the file; the rows after their first were not "
                             "sent: AVER, CYCL.");

    const char* app = std::getenv("WT_APP_DIR");
    ASSERT_NE(app, nullptr);
    // Silences the messages wxWidgets logs while this lives, such as a complaint that the system
    // lacks a German locale. Whether the translation was found is checked below through
    // AddCatalog.
    wxLogNull quiet;
    wxLocale german;
    german.Init(wxLANGUAGE_GERMAN, wxLOCALE_LOAD_DEFAULT);
    // The folder has to be known before AddCatalog, which does the searching.
    german.AddCatalogLookupPathPrefix(wxString::FromUTF8(app));
    ASSERT_TRUE(german.AddCatalog("wattora_de"));
    // Summary translates when it is called, so the same rows now give German text. The English
    // checks had to come before the locale was set.
    const wxString deOne = one.Summary();
    const wxString deTwo = two.Summary();
    EXPECT_NE(deOne.Find("1 Einstellung hat das Gerät übernommen: AVER."), wxNOT_FOUND) << deOne;
    // The reason stored in the rows was made while English was active and stays English.
    // PlainValueFault is therefore called again to check its translation.
    EXPECT_EQ(PlainValueFault(KMXConfigValue("CEST", "0", 0, 0, false, 0, "\"a\nb\"")),
              "ihr Wert enthält einen Zeilenvorschub");
    EXPECT_NE(deTwo.Find("2 Einstellungen hat das Gerät übernommen: AVER, CYCL."), wxNOT_FOUND) << deTwo;
    EXPECT_NE(deTwo.Find("2 Zeilen der Datei sind keine Einstellungen dieses Geräts"), wxNOT_FOUND) << deTwo;
}

TEST(ActionNames, DefaultFileNameHoldsNoCharacterAFileNameCannot)
{
    const wxDateTime when(14, wxDateTime::Dec, 2026, 10, 26, 19);
    // The time 10:26:19 appears with hyphens, because a colon is not allowed in Windows file
    // names.
    EXPECT_EQ(KMXConfigActionCtrl::DefaultFileName("KMX8", "12345", when), "KMX8_SN_12345_2026-12-14_10-26-19.kmx");
    // Each forbidden character becomes one hyphen and none is dropped: the seven after the 3, the
    // control character among them, give seven hyphens.
    EXPECT_EQ(KMXConfigActionCtrl::DefaultFileName("KMX8", "A:1/2\\3*?\"<>|\x01", when),
              "KMX8_SN_A-1-2-3-------_2026-12-14_10-26-19.kmx");
}

} // namespace
