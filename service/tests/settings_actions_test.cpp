#include "instrument/catalogue/KMXConfigValueList.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"
#include "service/KMXConfigWorkers.h"
#include "service/tests/SettingsSim.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <chrono>

using settingstest::EventLog;
using namespace ovk;

namespace {

// Answers the action's questions as a test tells it, and keeps what was asked.
class ScriptedUi : public KMXConfigActionUi
{
public:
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

class Actions : public settingstest::SettingsSim
{
protected:
    void SetUp() override
    {
        settingstest::SettingsSim::SetUp();
        device.reset(); // the core has its own link to the instrument
        config.SetDatabasePath(wxString::FromUTF8(catalogue));
        config.SetDevice(DeviceData("OVK,KMX8,12345,4.066", wxString::FromUTF8(link), 38400, KMX_IF_SERIAL));
        ASSERT_EQ(config.OpenLink(), 0);
        actions.SetCore(&config);
        actions.SetEventTarget(&events);
        actions.SetUi(&ui);
        file = wttest::TempDir() + "/actions-" + std::to_string(::getpid()) + ".kmx";
        ::unlink(file.c_str());
    }
    void TearDown() override
    {
        actions.Abort();
        config.CloseLink();
        ::unlink(file.c_str());
        settingstest::SettingsSim::TearDown();
    }
    // Every event up to the worker's end, which is handed to the action controller.
    std::vector<EventLog::Entry> RunToEnd()
    {
        std::vector<EventLog::Entry> all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : events.Take()) {
                all.push_back(e);
                if (e.type == OVKEVT_THREAD_END) {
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
        ADD_FAILURE() << "the worker never ended";
        return all;
    }
    static std::vector<std::string> Messages(const std::vector<EventLog::Entry>& all)
    {
        std::vector<std::string> out;
        for (const auto& e : EventLog::Only(all, OVKEVT_MESSAGE))
            out.push_back(std::to_string(e.code) + " " + e.text);
        return out;
    }

    KMXConfigCore config;
    KMXConfigActionCtrl actions;
    ScriptedUi ui;
    std::string file;
};

TEST_F(Actions, SaveThenLoadRestoresAChangedSetting)
{
    core->SetSetting("AVER", "12");
    core->SetSetting("UNIT", "\"k;W,h\"");
    ui.savePath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kStarted);
    ASSERT_EQ(ui.asked.size(), 1u);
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

    core->SetSetting("AVER", "3");
    core->SetSetting("UNIT", "V");
    core->ClearTranscript();
    ui.loadPath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
    all = RunToEnd();
    EXPECT_EQ(Messages(all), (std::vector<std::string>{"2 Uploading configuration...", "100 Upload finished."}));
    EXPECT_EQ(core->GetSetting("AVER"), "12");
    EXPECT_EQ(core->GetSetting("UNIT"), "\"k;W,h\"");
    EXPECT_EQ(core->GetReceived().find("TIME "), std::string::npos) << "the clock is not set back";
    EXPECT_TRUE(config.GetUploadPath().empty());
}

TEST_F(Actions, LoadingReportsWhatTheInstrumentDidNotTake)
{
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    values.Add(KMXConfigValue("AVER", "0", 0, 0, false, 1, "7"));
    values.Add(KMXConfigValue("UNIT", "0", 0, 0, false, 2, "W"));
    values.Add(KMXConfigValue("GONE", "0", 0, 0, false, 3, "1"));
    values.Add(KMXConfigValue("AVER", "0", 0, 0, false, 4, "1\n*RST"));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
    core->RefuseSetting("UNIT");
    ui.loadPath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
    const auto messages = Messages(RunToEnd());
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[1], "-1 The following command is not compatible with your firmware and is therefore ignored: GONE");
    EXPECT_EQ(messages[2].rfind("-1 The instrument refused the setting UNIT", 0), 0u) << messages[2];
    EXPECT_EQ(messages[3].rfind("-1 The following command is not compatible with your firmware and is therefore ignored: "
                                "AVER\n",
                                0),
              0u)
        << messages[3];
    EXPECT_NE(messages[3].find("The value holds a line feed"), std::string::npos);
    EXPECT_EQ(messages[4], "100 Upload finished; 3 settings of the file were not taken by the instrument.");
    EXPECT_EQ(core->GetSetting("AVER"), "7");
    EXPECT_EQ(core->GetReceived().find("*RST"), std::string::npos);
}

TEST_F(Actions, AFileOfAnotherModelSendsNothing)
{
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0", 0, 0, true, 0, "OVK,KMX6,777,4.0"));
    values.Add(KMXConfigValue("AVER", "0", 0, 0, false, 1, "7"));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), values), 0);
    wttest::Settle(config.GetLink(), *core);
    core->ClearTranscript();
    ui.loadPath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kStarted);
    EXPECT_EQ(Messages(RunToEnd()),
              (std::vector<std::string>{"2 Uploading configuration...",
                                        "-1 The selected configuration file can only be used with a KMX6",
                                        "-1 The selected configuration file can only be used with a KMX6",
                                        "0 Action aborted."}));
    EXPECT_EQ(core->GetReceived(), "");
}

TEST_F(Actions, StoppingADownloadWritesNoFile)
{
    core->SetFault("AVER?", [] {
        KMXSimFault slow;
        slow.kind = KMXSimFault::DELAY;
        slow.delayMs = 200;
        return slow;
    }());
    ui.savePath = wxString::FromUTF8(file);
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kStarted);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (core->GetReceived().find("AVER?") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        wxMilliSleep(1);
    EXPECT_EQ(actions.Abort(), 0);
    const auto all = RunToEnd();
    EXPECT_EQ(Messages(all).back(), "0 Action aborted.");
    EXPECT_EQ(EventLog::Only(all, OVKEVT_THREAD_END)[0].text, "");
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(file)));
}

TEST_F(Actions, QuestionsBeforeAnActionStarts)
{
    EXPECT_EQ(actions.StartAction(0), KMXConfigActionCtrl::kNoAction);
    ASSERT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(Messages(events.Take()), (std::vector<std::string>{"-1 No file selected!\nSaving aborted."}));

    ui.asked.clear();
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"load", "Error: No file selected.\nLoading aborted."}));
    EXPECT_TRUE(events.Take().empty()) << "a cancelled load shows a box instead of posting";

    // A path kept from an earlier attempt is asked about, or named when it is gone.
    ui.asked.clear();
    config.SetUploadPath(wxString::FromUTF8(file));
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"Error: File " + file + " not found.\nLoading aborted."}));
    ASSERT_EQ(WriteConfigFile(wxString::FromUTF8(file), KMXConfigValueArray()), 0);
    ui.yes = false;
    ui.asked.clear();
    ASSERT_EQ(actions.StartAction(4), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"ask Do you really want to write the configuration to this device?"}));

    EXPECT_EQ(actions.StartAction(2), KMXConfigActionCtrl::kNotStarted);
    EXPECT_EQ(Messages(events.Take()), (std::vector<std::string>{"-2 No devices found!\nCould not connect to any device."}));
}

TEST_F(Actions, ARequestWhileBusyIsQueuedAndAFailureDropsIt)
{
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
    EXPECT_EQ(actions.GetQueuedAction(), 0);
    EXPECT_TRUE(actions.IsIdle());
}

TEST(ActionNames, DefaultFileNameHoldsNoCharacterAFileNameCannot)
{
    const wxDateTime when(14, wxDateTime::Dec, 2026, 10, 26, 19);
    EXPECT_EQ(KMXConfigActionCtrl::DefaultFileName("KMX8", "12345", when), "KMX8_SN_12345_2026-12-14_10-26-19.kmx");
    EXPECT_EQ(KMXConfigActionCtrl::DefaultFileName("KMX8", "A:1/2\\3*?\"<>|\x01", when),
              "KMX8_SN_A-1-2-3-------_2026-12-14_10-26-19.kmx");
}

} // namespace
