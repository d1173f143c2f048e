/*
 * Runs downloads and uploads of a KMXConfigDevice against a simulated instrument and compares the
 * lines it received, the stored values, the posted events and the list of failed settings. A test
 * gives the device a list, sets up values, refusals or faults in the simulated core, and calls
 * Quiet right before a transfer whose lines it compares. A download sends one query per setting;
 * an upload sends writable values, each with a completion query and a look at the error list. A
 * setting that fails does not end the transfer: it is named and the next one follows.
 */
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "service/tests/SettingsSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

using settingstest::EventLog;
using ovk::KMXConfigDevice;
using ovk::KMXConfigValue;
using ovk::KMXConfigValueArray;
using ovk::KMXSimFault;

namespace {

class Transfer : public settingstest::SettingsSim
{
protected:
    // The device's list as the download makes it: the catalogue's settings of the model.
    void LoadCatalogueList()
    {
        ovk::KMXCommandDatabase db(wxString::FromUTF8(catalogue));
        device->SetConfigValues(db.LoadConfigValues("KMX8"));
        // Progress depends on the number of settings: four give steps of 100 / (4 + 1) = 20, so
        // another count would upset the codes expected by tests that load this list.
        ASSERT_EQ(device->GetConfigValues().GetValues().GetCount(), 4u);
    }
    static std::vector<int> Codes(const std::vector<EventLog::Entry>& entries)
    {
        std::vector<int> out;
        for (const auto& e : entries)
            out.push_back(e.code);
        return out;
    }
    static std::vector<std::string> Texts(const std::vector<EventLog::Entry>& entries)
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.text);
        return out;
    }
    // A name not in the list gives <missing>, so a setting that was left out can be told from one
    // stored with an empty text.
    std::string ValueOf(const char* name)
    {
        const KMXConfigValueArray& v = device->GetConfigValues().GetValues();
        const int i = ovk::KMXCommandDatabase::FindByName(v, name);
        return i < 0 ? "<missing>" : v[static_cast<size_t>(i)].GetValue().utf8_string();
    }
    void SetList(std::initializer_list<KMXConfigValue> values)
    {
        KMXConfigValueArray list;
        for (const KMXConfigValue& v : values)
            list.Add(v);
        device->SetConfigValues(list);
    }
};

TEST_F(Transfer, DownloadAsksEverySettingInOrderAndStoresTheAnswers)
{
    LoadCatalogueList();
    core->SetSetting("AVER", "16");
    core->SetSetting("UNIT", "\"k;W,h\"");
    Quiet();
    ASSERT_EQ(device->DownloadConfig(&events, nullptr), KMXConfigDevice::kTransferDone);
    // Two lines set up the instrument, the queries follow in list order, and GTL ends the
    // transfer; the check for local at the end of the test goes with this final line. The quoted
    // UNIT answer keeps its ";" and "," as part of one value.
    EXPECT_EQ(Received(), ":SYST:LANG OVK\n*CLS\n*IDN?\nTIME?\nAVER?\nUNIT?\nGTL\n");
    EXPECT_EQ(ValueOf("*IDN"), "OVK,KMX8,12345,4.066");
    EXPECT_EQ(ValueOf("AVER"), "16");
    EXPECT_EQ(ValueOf("UNIT"), "\"k;W,h\"");
    EXPECT_TRUE(device->GetFailedSettings().IsEmpty());

    const auto all = events.Take();
    const auto progress = EventLog::Only(all, OVKEVT_PROGRESS);
    EXPECT_EQ(Codes(progress), (std::vector<int>{20, 40, 60, 80}));
    EXPECT_EQ(Texts(progress).back(), "Download finished, saving to file...");
    EXPECT_EQ(Texts(progress)[0], "The configuration settings of your KMX device are being downloaded...\n21% finished");
    EXPECT_TRUE(EventLog::Only(all, OVKEVT_MESSAGE).empty());
    EXPECT_TRUE(core->IsLocal());
}

// A step is 100 divided by the number of values plus one: 25 for three values, 50 for a single
// one. The last event carries the closing text in place of a percentage, so a single value posts
// just that one event. AVER stands in the list twice and counts twice.
TEST_F(Transfer, ProgressOfThreeAndOneValues)
{
    SetList({KMXConfigValue("AVER", "0", 0, 0, false, 0, "1"), KMXConfigValue("UNIT", "0", 0, 0, false, 1, "W"),
             KMXConfigValue("AVER", "0", 0, 0, false, 2, "2")});
    ASSERT_EQ(device->DownloadConfig(&events, nullptr), 0);
    auto progress = EventLog::Only(events.Take(), OVKEVT_PROGRESS);
    EXPECT_EQ(Codes(progress), (std::vector<int>{25, 50, 75}));
    // The download text shows one more than the event's code, 26% with 25, while the upload text
    // below shows the code itself.
    EXPECT_EQ(Texts(progress),
              (std::vector<std::string>{"The configuration settings of your KMX device are being downloaded...\n26% finished",
                                        "The configuration settings of your KMX device are being downloaded...\n51% finished",
                                        "Download finished, saving to file..."}));
    SetList({KMXConfigValue("AVER", "0", 0, 0, false, 0, "1"), KMXConfigValue("UNIT", "0", 0, 0, false, 1, "W"),
             KMXConfigValue("AVER", "0", 0, 0, false, 2, "2")});
    ASSERT_EQ(device->UploadConfig(&events, nullptr), 0);
    progress = EventLog::Only(events.Take(), OVKEVT_PROGRESS);
    EXPECT_EQ(Codes(progress), (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(Texts(progress),
              (std::vector<std::string>{"The configuration settings of your KMX device are being uploaded...\n25% finished",
                                        "The configuration settings of your KMX device are being uploaded...\n50% finished",
                                        "Upload finished"}));

    SetList({KMXConfigValue("AVER", "0", 0, 0, false, 0, "1")});
    ASSERT_EQ(device->UploadConfig(&events, nullptr), 0);
    progress = EventLog::Only(events.Take(), OVKEVT_PROGRESS);
    EXPECT_EQ(Codes(progress), (std::vector<int>{50}));
    EXPECT_EQ(Texts(progress), (std::vector<std::string>{"Upload finished"}));
}

TEST_F(Transfer, AFailedQueryIsReportedAndLeftOutNeverStoredAsTheErrorList)
{
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    LoadCatalogueList();
    core->SetSetting("UNIT", "W");
    core->SetFault("AVER?", wttest::Fault(ovk::KMXSimFault::SILENCE));
    Quiet();
    ASSERT_EQ(device->DownloadConfig(&events, nullptr), KMXConfigDevice::kTransferDone);
    // The silent query leaves its answer owed: the line is brought in step before the next,
    // and set up again (the short command set) as its link had it.
    EXPECT_EQ(Received(),
              ":SYST:LANG OVK\n*CLS\n*IDN?\nTIME?\nAVER?\n*IDN?;*IDN?\n:SYST:LANG OVK\nERRALL?\n*CLS\nUNIT?\nGTL\n")
        << "the next setting is still asked";
    // The failed setting leaves the list altogether and does not keep its old value, so it is
    // GetFailedSettings that still names it.
    EXPECT_EQ(ValueOf("AVER"), "<missing>");
    EXPECT_EQ(ValueOf("UNIT"), "W");
    ASSERT_EQ(device->GetFailedSettings().GetCount(), 1u);
    EXPECT_EQ(device->GetFailedSettings()[0], "AVER");
    const auto messages = EventLog::Only(events.Take(), OVKEVT_MESSAGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, -1);
    EXPECT_EQ(messages[0].text, "An error occurred while transferring data\nThe instrument did not answer the command "
                                "AVER in time.");
}

// A setting answered late (the limit once, twice, ten times over) is told as not answered in
// time, never as an error the instrument had, and its late answer becomes no one's value; a
// query the instrument refuses keeps its error list in the message.
TEST_F(Transfer, ALateAnswerIsToldAsLateAndARefusalWithItsError)
{
    const ovk::KMXLinkLimits limits = wttest::ShortLimits();
    ovk::KMXLinkLimits::Set(limits);
    struct Case
    {
        const char* name;
        int lateness; // times the answer limit; 0: answered at once
        const char* told;
    };
    const char* late =
        "An error occurred while transferring data\nThe instrument did not answer the command SYNC in time.";
    const Case cases[] = {
        {"QQQQ", 0, "An error occurred while transferring data\nThe command QQQQ has caused the following error:\n"
                    "-113,\"Undefined header\""},
        {"SYNC", 1, late},
        {"SYNC", 2, late},
        {"SYNC", 10, late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.lateness << "x");
        // SYNC answers 1 and AVER 16, and both start out empty in the device's list: an AVER of 1
        // could only be SYNC's late answer taken as its own.
        core->SetSetting("SYNC", "1");
        core->SetSetting("AVER", "16");
        core->ClearFaults();
        if (c.lateness > 0) {
            KMXSimFault fault;
            fault.kind = KMXSimFault::DELAY;
            fault.delayMs = c.lateness * limits.answerMs;
            // Delays only the first SYNC?, by lateness times the answer limit; ClearFaults has
            // removed the fault of the case before.
            fault.times = 1;
            core->SetFault("SYNC?", fault);
        }
        SetList({KMXConfigValue(c.name, "0", 0, 0, false, 0, ""), KMXConfigValue("AVER", "0", 0, 0, false, 1, "")});
        Quiet();
        ASSERT_EQ(device->DownloadConfig(&events, nullptr), KMXConfigDevice::kTransferDone);
        const auto messages = EventLog::Only(events.Take(), OVKEVT_MESSAGE);
        // A thread held off the processor past the lateness finds the answer there when it
        // looks: then it is the right answer. Ten times late it is never there in time.
        if (messages.empty() && c.lateness > 0 && c.lateness < 10) {
            EXPECT_EQ(ValueOf(c.name), "1");
        } else {
            ASSERT_GE(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.told);
            EXPECT_EQ(ValueOf(c.name), "<missing>");
        }
        // Ten times late, the next setting may find the line still waiting for it: that is
        // said as well, never as an error list that has no entry.
        for (const auto& m : messages) {
            EXPECT_EQ(m.text.find("No error"), std::string::npos) << m.text;
            EXPECT_FALSE(m.text.ends_with(":\n")) << m.text;
        }
        EXPECT_NE(ValueOf("AVER"), "1") << "the late answer is nobody's value";
        // Up to twice the limit AVER must be answered; at ten times it may fail, as long as it
        // does not take the foreign value.
        if (c.lateness <= 2) {
            EXPECT_EQ(ValueOf("AVER"), "16") << "the line is back in step for the next setting";
        }
        // The next case starts on a fresh line, once the late answer has come.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.lateness * limits.answerMs));
        device->Close();
        ASSERT_EQ(device->Open(), 0) << device->GetLastError();
    }
}

// The stop function is asked before each value: it returns true the third time, so *IDN? and TIME?
// have gone out and AVER? has not. No GTL follows, and the progress ends at 40.
TEST_F(Transfer, AStopEndsBetweenTwoValuesWithoutGoingLocal)
{
    LoadCatalogueList();
    Quiet();
    int asked = 0;
    EXPECT_EQ(device->DownloadConfig(&events, [&] { return ++asked == 3; }), KMXConfigDevice::kTransferStopped);
    EXPECT_EQ(Received(), ":SYST:LANG OVK\n*CLS\n*IDN?\nTIME?\n");
    EXPECT_EQ(Codes(EventLog::Only(events.Take(), OVKEVT_PROGRESS)), (std::vector<int>{20, 40}));

    KMXConfigDevice closed;
    EXPECT_EQ(closed.DownloadConfig(&events, nullptr), KMXConfigDevice::kTransferNotOpen);
    EXPECT_EQ(closed.UploadConfig(&events, nullptr), KMXConfigDevice::kTransferNotOpen);
    EXPECT_TRUE(events.Take().empty());
}

// *IDN stays behind because it is read-only, DATE and TIME although they are writable. What is
// sent takes three lines per value: the setting with its completion query, the request for the
// error list, and the clearing of it.
TEST_F(Transfer, UploadSendsWritableValuesWithCompletionAndErrorList)
{
    SetList({KMXConfigValue("*IDN", "0", 0, 0, true, 0, "OVK,KMX8,1,1"),
             KMXConfigValue("DATE", "0", 0, 0, false, 0, "2008,03,17"),
             KMXConfigValue("TIME", "0", 0, 0, false, 1, "14,05,09"), KMXConfigValue("AVER", "0", 0, 0, false, 2, "8"),
             KMXConfigValue("UNIT", "0", 0, 0, false, 3, "\"k;W\"")});
    Quiet();
    ASSERT_EQ(device->UploadConfig(&events, nullptr), KMXConfigDevice::kTransferDone);
    // The completion query shares the line with its setting, so its answer comes after the setting
    // was dealt with, and ERRALL? then shows what that setting caused. A ";" inside quotes belongs
    // to the value and does not keep UNIT from being sent.
    EXPECT_EQ(Received(), ":SYST:LANG OVK\n*CLS\nAVER 8;*opc?\nERRALL?\n*CLS\nUNIT \"k;W\";*opc?\nERRALL?\n*CLS\nGTL\n")
        << "the identity and the clock are never sent";
    EXPECT_EQ(core->GetSetting("AVER"), "8");
    EXPECT_EQ(core->GetSetting("UNIT"), "\"k;W\"");
    EXPECT_TRUE(device->GetFailedSettings().IsEmpty());
    EXPECT_TRUE(EventLog::Only(events.Take(), OVKEVT_MESSAGE).empty());
}

// Two of the six entries reach the instrument and are refused there; the other four are held back
// because their value or name holds a line feed, an unquoted ";" or a control character. All six
// count as failed, and the transfer still returns 0.
TEST_F(Transfer, UploadNamesRefusedOutOfRangeAndUnsentSettings)
{
    core->RefuseSetting("UNIT");
    // A start value that none of the entries holds: finding 4 afterwards shows that no AVER value
    // took effect.
    core->SetSetting("AVER", "4");
    SetList({KMXConfigValue("AVER", "0", 0, 0, false, 0, "99999999"), KMXConfigValue("UNIT", "0", 0, 0, false, 1, "W"),
             KMXConfigValue("AVER", "0", 0, 0, false, 2, "1\n*RST"), KMXConfigValue("AVER", "0", 0, 0, false, 3, "1;*RST"),
             KMXConfigValue("AVER", "0", 0, 0, false, 4, "1\x01"),
             KMXConfigValue("AVER;*RST", "0", 0, 0, false, 5, "1")});
    Quiet();
    ASSERT_EQ(device->UploadConfig(&events, nullptr), 0);
    // Each refused value is sent once, and named.
    const std::string refusedPair = "AVER 99999999;*opc?\nERRALL?\n*CLS\nUNIT W;*opc?\nERRALL?\n*CLS\n";
    EXPECT_EQ(Received(), ":SYST:LANG OVK\n*CLS\n" + refusedPair + "GTL\n")
        << "nothing that would add a command reaches the instrument";
    EXPECT_EQ(core->GetSetting("AVER"), "4");
    EXPECT_EQ(device->GetFailedSettings().GetCount(), 6u);
    const auto messages = EventLog::Only(events.Take(), OVKEVT_MESSAGE);
    ASSERT_EQ(messages.size(), 6u);
    // In list order: the two refused, then the four not sent.
    EXPECT_NE(messages[0].text.find("The instrument refused the setting AVER (value \"99999999\"): -222"), std::string::npos)
        << messages[0].text;
    EXPECT_NE(messages[1].text.find("The instrument refused the setting UNIT"), std::string::npos) << messages[1].text;
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(messages[i].text.rfind("The setting AVER", 0), 0u) << messages[i].text;
    EXPECT_NE(messages[2].text.find("line feed"), std::string::npos) << messages[2].text;
    EXPECT_NE(messages[3].text.find("\";\" outside quotes"), std::string::npos) << messages[3].text;
    EXPECT_NE(messages[4].text.find("control character"), std::string::npos) << messages[4].text;
    EXPECT_EQ(messages[5].text, "The setting AVER;*RST is not sent.");
}

// Every setting goes to the instrument once, refused or not. A range and its automatic switch
// go in the order the instrument takes them: a channel switched off before its range, one
// switched on after it, whichever the list names first.
TEST_F(Transfer, EachSettingIsSentOnceAndARangeFollowsItsAutomaticSwitch)
{
    struct Case
    {
        const char* what;
        const char* automaticBefore; // the instrument's UAM1 before the upload
        std::vector<KMXConfigValue> list;
        std::string sent;        // the setting lines, in order
        std::string range, automatic; // the instrument's URNG1 and UAM1 after it
        std::vector<std::string> refused; // settings the instrument refuses
    };
    // The suffix is added to the name, so URNG with suffix 1 is sent as URNG1, while suffix 0 adds
    // nothing. Range and switch share priority 2, so priority does not settle their order. In the
    // first case the list has URNG before UAM, yet UAM1 0 goes out first; in the third it has UAM
    // before URNG, yet the range goes out first.
    const Case cases[] = {
        {"switched off, range first in the list", "1",
         {KMXConfigValue("URNG", "0", 1, 0, false, 2, "300"), KMXConfigValue("UAM", "0", 1, 0, false, 2, "0")},
         "UAM1 0;*opc?\nURNG1 300;*opc?\n", "300", "0", {}},
        {"switched off, switch first in the list", "1",
         {KMXConfigValue("UAM", "0", 1, 0, false, 2, "0"), KMXConfigValue("URNG", "0", 1, 0, false, 2, "150")},
         "UAM1 0;*opc?\nURNG1 150;*opc?\n", "150", "0", {}},
        {"switched on, switch first in the list", "0",
         {KMXConfigValue("UAM", "0", 1, 0, false, 2, "1"), KMXConfigValue("URNG", "0", 1, 0, false, 2, "150")},
         "URNG1 150;*opc?\nUAM1 1;*opc?\n", "150", "1", {}},
        {"refused values and a range between them", "0",
         {KMXConfigValue("MODE", "0", 0, 0, false, 0, "77"), KMXConfigValue("SYNC", "0", 0, 0, false, 1, "99"),
          KMXConfigValue("URNG", "0", 1, 0, false, 2, "600"), KMXConfigValue("UAM", "0", 1, 0, false, 2, "0")},
         "MODE 77;*opc?\nSYNC 99;*opc?\nUAM1 0;*opc?\nURNG1 600;*opc?\n", "600", "0", {"MODE", "SYNC"}},
    };
    // The instrument's own catalogue: the ranges and their automatic switches are in it.
    const char* app = std::getenv("WT_APP_DIR");
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(core->LoadCatalogue(std::string(app) + "/dist/kmxcommands.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The switch goes off before the range is set and takes its starting state last. The range
        // 1 is the expected result of no case, so a right value afterwards must come from the
        // upload.
        core->ChangeOnPanel("UAM1", "0");
        core->ChangeOnPanel("URNG1", "1");
        core->ChangeOnPanel("UAM1", c.automaticBefore);
        // Nothing in the loop takes a refusal back, so a case with refusals has to stand after the
        // cases that need those settings accepted.
        for (const std::string& name : c.refused)
            core->RefuseSetting(name);
        KMXConfigValueArray list;
        for (const KMXConfigValue& v : c.list)
            list.Add(v);
        device->SetConfigValues(list);
        Quiet();
        ASSERT_EQ(device->UploadConfig(&events, nullptr), KMXConfigDevice::kTransferDone);
        // Keeps only the lines with a completion query, which leaves the settings in their order
        // and drops the setup, error list and GTL lines. A value sent a second time would show up
        // as an extra line.
        std::string lines;
        std::istringstream received(Received());
        for (std::string line; std::getline(received, line);)
            if (line.find(";*opc?") != std::string::npos)
                lines += line + "\n";
        EXPECT_EQ(lines, c.sent);
        EXPECT_EQ(core->GetSetting("URNG1"), c.range);
        EXPECT_EQ(core->GetSetting("UAM1"), c.automatic);
        const auto messages = EventLog::Only(events.Take(), OVKEVT_MESSAGE);
        const size_t refused = c.refused.size();
        ASSERT_EQ(messages.size(), refused);
        ASSERT_EQ(device->GetFailedSettings().GetCount(), refused);
        for (size_t i = 0; i < refused; ++i)
            EXPECT_EQ(messages[i].text.rfind(i == 0 ? "The instrument refused the setting MODE (value \"77\")"
                                                    : "The instrument refused the setting SYNC (value \"99\")",
                                             0),
                      0u)
                << messages[i].text;
    }
}

TEST_F(Transfer, ACompletionThatNeverComesIsAFailureAndTheNextValueIsSent)
{
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    ovk::KMXSimFault once = wttest::Fault(ovk::KMXSimFault::SILENCE);
    // Only the first completion query stays silent, so UNIT, sent next, is confirmed as usual. The
    // fault is named in capitals and still has to meet the *opc? that the device sends.
    once.times = 1;
    core->SetFault("*OPC?", once);
    SetList({KMXConfigValue("AVER", "0", 0, 0, false, 0, "3"), KMXConfigValue("UNIT", "0", 0, 0, false, 1, "V")});
    Quiet();
    ASSERT_EQ(device->UploadConfig(&events, nullptr), 0);
    EXPECT_EQ(Received(),
              ":SYST:LANG OVK\n*CLS\nAVER 3;*opc?\n*IDN?;*IDN?\n:SYST:LANG OVK\nERRALL?\n*CLS\n*CLS\nUNIT V;*opc?\nERRALL?\n*CLS\n"
              "GTL\n");
    // Whether AVER took the value 3 is left open: the missing confirmation alone makes it a
    // failure.
    ASSERT_EQ(device->GetFailedSettings().GetCount(), 1u);
    const auto messages = EventLog::Only(events.Take(), OVKEVT_MESSAGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "An error occurred while transferring data\nThe instrument did not answer the command "
                                "AVER in time.");
    EXPECT_EQ(core->GetSetting("UNIT"), "V");
}

} // namespace
