// Where the controller connects to an instrument, against the simulator on a real
// pseudo-terminal: connect per model with the exact preparation commands, replacing and
// releasing an instrument, the clock, the error list, refused and silent instruments, the
// last device, matching a project's device and the hand-over to the configuration core.
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTInstrumentConnection.h"
#include "instrument/tests/SimLink.h"
#include "tests/support/WTSimInstrument.h"
#include "instrument/search/DeviceSearch.h"
#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXSerialPort.h"
#include "instrument/catalogue/KMXValueCatalogue.h"
#include "instrument/drivers/WTKMXBase.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace ovk;
using wttest::SimInstrument;

namespace {

struct Entry
{
    int level;
    wxString text;
};

struct RecordingOwner : WTInstrumentOwner
{
    void ShowDeviceState(const DeviceData& device, bool isConnected) override
    {
        shown = device;
        connected = isConnected;
        ++states;
    }
    void ReportToUser(int level, const wxString& text) override { log.push_back({level, text}); }
    void ShowBusy(const wxString& text) override
    {
        if (!text.empty())
            busy.push_back(text);
    }
    bool Logged(int level, const wxString& text) const
    {
        for (const Entry& e : log)
            if (e.level == level && e.text.Contains(text))
                return true;
        return false;
    }

    DeviceData shown;
    bool connected = false;
    int states = 0;
    std::vector<Entry> log;
    std::vector<wxString> busy;
};

struct NoModeOwner : WTCtrlModeOwner
{
    void ShowModeText(const wxString&) override {}
    bool IsInstrumentConnected() const override { return IsDeviceConnected(); }
    const WTPluginConnection* GetExclusivePlugin() const override { return nullptr; }
};

DeviceData Described(const SimInstrument& sim, const wxString& idn, long baud = 38400)
{
    return DeviceData(idn, sim.link, baud, KMX_IF_SERIAL);
}

class Connection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A case that runs out a limit on purpose sets the short limits itself.
        KMXLinkLimits::Set(wttest::GenerousLimits());
        // The value catalogue reads dist/kmxcommands.db below the working directory.
        ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
        configPath = wttest::TempDir() + "/connection.ini";
        wxRemoveFile(configPath);
        config = std::make_unique<wxFileConfig>("t", "", configPath, "", wxCONFIG_USE_LOCAL_FILE);
        mode.SetMode(WTCtrlMode::kConfig);
        catalogue = std::make_unique<KMXValueCatalogue>();
        connection = std::make_unique<WTInstrumentConnection>(owner, mode, measuring, *catalogue, core, actions);
        connection->SetConfig(config.get());
        actions.SetCore(&core);
    }
    void TearDown() override
    {
        connection.reset();
        KMXLinkLimits::Restore();
    }

    NoModeOwner modeOwner;
    WTCtrlMode mode{&modeOwner};
    KMXMeasuringMode measuring;
    RecordingOwner owner;
    KMXConfigCore core;
    KMXConfigActionCtrl actions;
    std::unique_ptr<KMXValueCatalogue> catalogue;
    std::unique_ptr<wxFileConfig> config;
    wxString configPath;
    std::unique_ptr<WTInstrumentConnection> connection;
};

} // namespace

TEST_F(Connection, EachModelConnectsWithThePreparationCommandsInOrder)
{
    for (const char* model : {"KMX2", "KMX6", "KMX8"}) {
        SimInstrument sim(model, std::string("Prep") + model);
        sim.core->ClearTranscript();
        sim.core->SetModel(model);
        const wxString idn = wxString::Format("OVK,%s,12345,4.066", model);
        ASSERT_EQ(connection->ApplyDevice(Described(sim, idn)), 0) << model;
        EXPECT_TRUE(IsDeviceConnected());
        EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetModel(), model);
        const std::string prep = "*CLS\n:SYST:LANG OVK\n*CLS\n*CLS;FRMT 1\n*CLS\nMODE?\nshead? 1\n*TST? 10\n";
        EXPECT_EQ(sim.Received(prep), prep) << model;
        EXPECT_EQ(sim.core->GetFormat(), 1);
        EXPECT_TRUE(sim.core->IsShortLanguage());
        EXPECT_EQ(measuring.GetNumber(), 0);
        EXPECT_TRUE(owner.connected);
        EXPECT_EQ(owner.shown.GetModel(), model);
        // The instrument's command list, read at connect, fills the catalogue with the model's values.
        EXPECT_EQ(catalogue->GetDevice().GetModel(), model);
        EXPECT_FALSE(catalogue->GetDeviceValues().IsEmpty()) << model;
        EXPECT_EQ(owner.busy.front(), "Retrieving measuring value list from KMX...");
        owner.busy.clear();
        // The last device, as the start-up reads it again.
        DeviceData last;
        ASSERT_TRUE(connection->LoadDeviceParams(last));
        EXPECT_EQ(last.GetIdnString(), idn);
        EXPECT_EQ(last.GetPort(), wxString(sim.link));
        EXPECT_EQ(last.GetParameter(), 38400);
        EXPECT_EQ(last.GetInterfaceType(), KMX_IF_SERIAL);
        EXPECT_TRUE(owner.log.empty()) << owner.log.front().text;
        connection->CloseDevice();
        EXPECT_EQ(GetCurrentDriver(), nullptr);
    }
}

TEST_F(Connection, LocalEnableAddsLenAtConnectAndBeforeEachMeasuringStart)
{
    config->Write(WTInstrumentConnection::kLocalEnableKey, true);
    SimInstrument sim("KMX8", "Len");
    sim.core->ClearTranscript();
    ASSERT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), 0);
    const std::string atConnect = "*CLS\n:SYST:LANG OVK\n*CLS\n*CLS;FRMT 1\n*CLS\nMODE?\nLEN\nshead? 1\n*TST? 10\n";
    EXPECT_EQ(sim.Received(atConnect), atConnect);
    sim.Quiet();
    EXPECT_TRUE(connection->PrepareDevice());
    EXPECT_EQ(sim.Received(":SYST:LANG OVK\n*CLS\n*CLS;SYST:LANG OVK\nLEN\nFRMT 1\n"), ":SYST:LANG OVK\n*CLS\n*CLS;SYST:LANG OVK\nLEN\nFRMT 1\n");

    config->Write(WTInstrumentConnection::kLocalEnableKey, false);
    sim.Quiet();
    EXPECT_TRUE(connection->PrepareDevice());
    EXPECT_EQ(sim.Received(":SYST:LANG OVK\n*CLS\n*CLS;SYST:LANG OVK\nFRMT 1\n"), ":SYST:LANG OVK\n*CLS\n*CLS;SYST:LANG OVK\nFRMT 1\n");
}

TEST_F(Connection, ASecondInstrumentReplacesTheFirstWhichGoesBackToLocal)
{
    SimInstrument first("KMX8", "First");
    SimInstrument second("KMX6", "Second", 38400, "777");
    ASSERT_EQ(connection->ApplyDevice(Described(first, "OVK,KMX8,12345,4.066")), 0);
    first.Quiet();
    ASSERT_EQ(connection->ApplyDevice(Described(second, "OVK,KMX6,777,4.066")), 0);
    EXPECT_EQ(first.Received("GTL\n"), "GTL\n");
    EXPECT_TRUE(first.core->IsLocal());
    EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetSerialNumber(), "777");

    second.Quiet();
    connection->CloseDevice();
    EXPECT_EQ(second.Received("GTL\n"), "GTL\n");
    EXPECT_FALSE(IsDeviceConnected());
    // The port is free again: anyone may open it.
    KMXDevice again(Described(second, "OVK,KMX6,777,4.066"));
    EXPECT_EQ(again.Open(), 0);
}

TEST_F(Connection, ARefusedOrMalformedModelLeavesNoDriverAndWarns)
{
    SimInstrument sim("KMX8", "Dmm");
    sim.core->SetIdentity("M", "DMM7", "1", "1.0");
    // What a search reports for it.
    DeviceData found(KMX_IF_SERIAL, sim.link, 38400);
    ASSERT_EQ(found.ParseIdn("M,DMM7,1,1.0"), 0);
    EXPECT_EQ(connection->IdentifyDevice(found), 0);
    EXPECT_EQ(connection->ChooseDevice(found, true), -1);
    EXPECT_EQ(GetCurrentDriver(), nullptr);
    EXPECT_FALSE(owner.connected);
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kWarning, "is DMM7, which is not supported"));
    EXPECT_FALSE(owner.Logged(WTInstrumentOwner::kWarning, "Cannot connect to device <i>"))
        << "the reason is the model, not the connection";
    DeviceData last;
    EXPECT_FALSE(connection->LoadDeviceParams(last)) << "a refused device is not remembered";

    // An answer that is no identification is no device, and no crash.
    sim.core->SetIdentity("M", "KMX8,extra", "x", "y");
    DeviceData fresh;
    EXPECT_EQ(connection->IdentifyDevice(Described(sim, "OVK,KMX8,12345,4.066"), &fresh), -1);
    EXPECT_FALSE(fresh.IsValid());
}

TEST_F(Connection, AnInstrumentThatStopsAnsweringIsAnErrorNotAHang)
{
    KMXLinkLimits::Set(wttest::ShortLimits());
    SimInstrument sim("KMX8", "Silent");
    KMXSimFault silence;
    silence.kind = KMXSimFault::SILENCE;
    sim.core->SetFault("MODE?", silence);
    // A connect without the instrument's mode is no connection: it says which answer did
    // not come.
    ASSERT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), WTInstrumentConnection::kIncomplete);
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kError, "Error updating measuring mode"));
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kWarning, "did not answer &quot;MODE?&quot;"));
    EXPECT_FALSE(measuring.IsValid());
    EXPECT_FALSE(IsDeviceConnected());
    EXPECT_FALSE(owner.connected);
    AdoptDriverForTest(WTKMXBase::Create(Described(sim, "OVK,KMX8,12345,4.066")));
    ASSERT_EQ(GetCurrentDriver()->Open(), 0);

    sim.core->SetFault("ERRALL?", silence);
    EXPECT_FALSE(connection->SetDeviceClock(wxDateTime::Now()));
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kError, "Could not set KMX date and time."));

    SimInstrument mute("KMX8", "Mute");
    mute.core->SetFault("*IDN?", silence);
    EXPECT_EQ(connection->IdentifyDevice(Described(mute, "OVK,KMX8,12345,4.066")), -1);
}

// A connect whose answer came late (1 to 60 times its limit) or never (the in-step answer
// lost with it) is not finished as connected: the device is shown not connected with the
// question named, and the connect finishes once the line is in step again, with the
// instrument's own command list and mode (never a late answer taken for them).
TEST_F(Connection, AConnectThatMissedAnAnswerIsNotConnectedUntilItsAnswersAreInStep)
{
    constexpr int kLimitMs = 100;
    KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = kLimitMs;
    limits.lateAnswerMs = -1; // the shipped rule: in step within an answer's limit
    struct Case
    {
        const char* question;
        KMXSimFault::Kind kind;
        int times; // the delay in limits
        const char* named;
    } cases[] = {
        {"SHEAD?", KMXSimFault::DELAY, 1, "shead? 1"},   {"SHEAD?", KMXSimFault::DELAY, 2, "shead? 1"},
        {"SHEAD?", KMXSimFault::DELAY, 10, "shead? 1"},  {"MODE?", KMXSimFault::DELAY, 1, "MODE?"},
        {"MODE?", KMXSimFault::DELAY, 20, "MODE?"},      {"MODE?", KMXSimFault::DELAY, 60, "MODE?"},
        {"*TST?", KMXSimFault::DELAY, 20, "*TST? 10"},   {"MODE?", KMXSimFault::SILENCE, 0, "MODE?"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.question) + " " + std::to_string(c.times);
        KMXLinkLimits::Set(limits);
        SimInstrument sim("KMX8", "Late" + std::to_string(&c - cases));
        KMXSimFault late;
        late.kind = c.kind;
        late.delayMs = c.times * kLimitMs;
        late.times = 1;
        sim.core->SetFault(c.question, late);
        if (c.kind == KMXSimFault::SILENCE) {
            // The in-step question's answer goes too (an instrument that restarted).
            sim.core->SetFault("*IDN?", late);
        }
        owner.log.clear();
        const auto start = std::chrono::steady_clock::now();
        const int rc = connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066"));
        // An answer held just its limit may still come in time on a loaded machine; then the
        // connect must simply be whole (checked below as for every case).
        if (!(rc == 0 && c.kind == KMXSimFault::DELAY && c.times <= 1)) {
            ASSERT_EQ(rc, WTInstrumentConnection::kIncomplete) << name;
            EXPECT_FALSE(IsDeviceConnected()) << name;
            EXPECT_FALSE(owner.connected) << name;
            EXPECT_EQ(connection->GetMissingAnswer(), c.named) << name;
            EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kWarning,
                                     wxString::Format("did not answer &quot;%s&quot;", c.named)))
                << name;
        }
        const auto deadline = start + std::chrono::seconds(60) + std::chrono::milliseconds(late.delayMs);
        while (!connection->RetryConnect() && std::chrono::steady_clock::now() < deadline)
            wxMilliSleep(20);
        EXPECT_TRUE(IsDeviceConnected()) << name;
        EXPECT_TRUE(owner.connected) << name;
        EXPECT_TRUE(connection->GetMissingAnswer().empty()) << name;
        EXPECT_TRUE(measuring.IsValid()) << name;
        EXPECT_FALSE(catalogue->GetDeviceValues().IsEmpty()) << name;
        EXPECT_NE(catalogue->GetCommandList().Index("UTRMS"), wxNOT_FOUND) << name;
        // Whatever the line brought late was read away, not left for the next question.
        wxString answer;
        EXPECT_EQ(GetCurrentDriver()->Query("*IDN?", answer), 0) << name;
        EXPECT_EQ(answer, "OVK,KMX8,12345,4.066") << name;
        KMXLinkLimits::Set(wttest::GenerousLimits());
        connection->CloseDevice();
    }
}

// An instrument that never gives an answer of the connect, on a line in step, is told as
// not connected after a few tries; the connect does not go on asking for ever.
TEST_F(Connection, AnAnswerThatNeverComesEndsTheConnectAsFailed)
{
    KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = 100;
    limits.lateAnswerMs = -1;
    KMXLinkLimits::Set(limits);
    SimInstrument sim("KMX8", "NoHeader");
    KMXSimFault silence;
    silence.kind = KMXSimFault::SILENCE;
    sim.core->SetFault("SHEAD?", silence);
    ASSERT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), WTInstrumentConnection::kIncomplete);
    for (int i = 0; i < 200 && !owner.Logged(WTInstrumentOwner::kError, "Reconnect"); ++i) {
        EXPECT_FALSE(connection->RetryConnect());
        wxMilliSleep(20);
    }
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kError, "did not answer &quot;shead? 1&quot;"));
    EXPECT_FALSE(IsDeviceConnected());
    // The user's Reconnect on an instrument that answers again connects it.
    sim.core->ClearFaults();
    EXPECT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), 0);
    EXPECT_TRUE(IsDeviceConnected());
}

TEST_F(Connection, ClockSetReadsTheErrorListInTextAnswers)
{
    SimInstrument sim("KMX8", "Clock");
    ASSERT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), 0);
    sim.Quiet();
    const wxDateTime when(15, wxDateTime::Dec, 2026, 13, 14, 15);
    EXPECT_TRUE(connection->SetDeviceClock(when));
    EXPECT_EQ(sim.Received("DATE 2026,12,15\nTIME 13,14,15\nFRMT 0\nERRALL?\nFRMT 1\n*CLS\n"), "DATE 2026,12,15\nTIME 13,14,15\nFRMT 0\nERRALL?\nFRMT 1\n*CLS\n");
    EXPECT_EQ(sim.core->GetFormat(), 1);
    EXPECT_TRUE(owner.log.empty());

    // The instrument refuses the date: "-222" heads its error list.
    sim.core->PushError(-222, "Data out of range");
    EXPECT_FALSE(connection->SetDeviceClock(when));
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kError, "Could not set KMX date and time."));
    EXPECT_TRUE(sim.core->GetErrors().empty()) << "the list was read and so emptied";
    wxMilliSleep(50);
    EXPECT_EQ(sim.core->GetFormat(), 1);
}

TEST_F(Connection, ErrorListAfterACommunicationErrorIsReadInTextAnswers)
{
    SimInstrument sim("KMX8", "Errors");
    ASSERT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), 0);
    sim.core->PushError(-113, "Undefined header");
    sim.Quiet();
    connection->ReadDeviceErrorList();
    EXPECT_EQ(sim.Received("FRMT 0\nERRALL?\nFRMT 1\n"), "FRMT 0\nERRALL?\nFRMT 1\n");
    EXPECT_TRUE(sim.core->GetErrors().empty());
    EXPECT_EQ(sim.core->GetFormat(), 1);
}

TEST(ConnectionCompare, FiveResults)
{
    const DeviceData wanted("OVK,KMX8,100,4.066");
    struct Row
    {
        const char* found;
        int expected;
    };
    const Row rows[] = {
        {"OVK,KMX8,100,4.066", 0}, {"OVK,KMX8,100,4.070", 1}, {"OVK,KMX8,200,4.066", 2},
        {"OVK,KMX8,200,4.070", 3}, {"OVK,KMX6,100,4.066", -1}, {"OVK,kmx8,100,4.066", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WTInstrumentConnection::CompareDevice(DeviceData(row.found), wanted), row.expected) << row.found;
    DeviceData invalid("OVK,KMX8,100,4.066");
    invalid.Invalidate();
    EXPECT_EQ(WTInstrumentConnection::CompareDevice(invalid, wanted), -1);
}

TEST_F(Connection, MatchingDeviceNeverProbesTheHeldPortAndSavesTheFreshIdentification)
{
    SimInstrument held("KMX8", "Held", 38400, "500");
    ASSERT_EQ(connection->ApplyDevice(Described(held, "OVK,KMX8,500,4.066")), 0);
    held.Quiet();
    // A project names another instrument on the same port: the connected one is compatible.
    EXPECT_EQ(connection->ConnectMatchingDevice(Described(held, "OVK,KMX8,600,4.066"), {}), 2);
    EXPECT_EQ(held.Received(""), "") << "the held port was not probed";
    EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetSerialNumber(), "500");

    // The wanted instrument sits elsewhere with a newer firmware than the project says.
    SimInstrument other("KMX8", "Other", 38400, "600", "4.070");
    EXPECT_EQ(connection->ConnectMatchingDevice(Described(other, "OVK,KMX8,600,4.066"), {}), 1);
    EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetFirmware(), "4.070");
    DeviceData last;
    ASSERT_TRUE(connection->LoadDeviceParams(last));
    EXPECT_EQ(last.GetIdnString(), "OVK,KMX8,600,4.070");
    EXPECT_TRUE(held.core->IsLocal());

    // Found devices are tried first; one that matches is connected.
    SimInstrument third("KMX8", "Third", 38400, "700");
    DeviceDataArray found;
    found.Add(Described(third, "OVK,KMX8,700,4.066"));
    EXPECT_EQ(connection->ConnectMatchingDevice(Described(third, "OVK,KMX8,700,4.066"), found), 0);
    EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetSerialNumber(), "700");
    // No match anywhere: the model differs.
    EXPECT_EQ(connection->ConnectMatchingDevice(DeviceData("OVK,KMX2,1,1.0", "/nonexistent/tty0", 38400, 0), {}),
              -1);
}

namespace {

// A configuration worker that asks the instrument on the configuration core's link who it is.
class IdentifyWorker : public Thread
{
public:
    IdentifyWorker(KMXConfigCore& core, wxEvtHandler* target) : Thread(&core, target, false), m_core(core) {}
    ~IdentifyWorker() override { Stop(); }
    wxString answer;

protected:
    int Entry(int) override
    {
        m_core.GetLink().Query("*IDN?", answer);
        Exit(0, "done");
    }

private:
    KMXConfigCore& m_core;
};

} // namespace

TEST_F(Connection, ConfigurationActionTakesTheLinkAndGivesItBack)
{
    SimInstrument sim("KMX8", "Config");
    ASSERT_EQ(connection->ApplyDevice(Described(sim, "OVK,KMX8,12345,4.066")), 0);
    wxEvtHandler target;
    actions.SetEventTarget(&target);
    IdentifyWorker* worker = nullptr;
    actions.SetWorker(3, [&worker](KMXConfigCore& c, wxEvtHandler* t) {
        auto w = std::make_unique<IdentifyWorker>(c, t);
        worker = w.get();
        return std::unique_ptr<Thread>(std::move(w));
    });
    sim.Quiet();
    ASSERT_EQ(connection->StartConfigAction(3), KMXConfigActionCtrl::kStarted);
    EXPECT_FALSE(GetCurrentDriver()->IsOpen()) << "the main link is closed during the action";
    EXPECT_TRUE(core.IsLinkOpen());
    EXPECT_EQ(connection->GetHolder(), WTInstrumentHolder::ConfigurationAction) << "nothing measures meanwhile";
    while (worker->IsRunning())
        wxMilliSleep(5);
    EXPECT_EQ(worker->answer, "OVK,KMX8,12345,4.066");
    OVKEvent end(OVKEVT_THREAD_END);
    actions.OnThreadEnd(end);
    connection->EndConfigAction();
    EXPECT_FALSE(core.IsLinkOpen());
    EXPECT_TRUE(IsDeviceConnected());
    EXPECT_EQ(connection->GetHolder(), WTInstrumentHolder::Controller);
    EXPECT_EQ(sim.Received("*CLS\n*CLS;FRMT 0\n*CLS\n*IDN?\n*CLS\nFRMT 1\n"), "*CLS\n*CLS;FRMT 0\n*CLS\n*IDN?\n*CLS\nFRMT 1\n");
    EXPECT_EQ(sim.core->GetFormat(), 1);

    // An action without a worker does not start: an error, and the main link is back.
    sim.Quiet();
    EXPECT_EQ(connection->StartConfigAction(5), KMXConfigActionCtrl::kNotStarted);
    EXPECT_TRUE(owner.Logged(WTInstrumentOwner::kError, "Error: Could not start action"));
    EXPECT_TRUE(IsDeviceConnected());
    EXPECT_FALSE(core.IsLinkOpen());
    EXPECT_EQ(connection->GetHolder(), WTInstrumentHolder::Controller);
    wxMilliSleep(50);
    EXPECT_EQ(sim.core->GetFormat(), 1);
    EXPECT_TRUE(sim.Received().find("FRMT 1\n") != std::string::npos);
}

// The controller's window for a settings action: found instruments go back to the action
// controller, and each end (not a probe's) is handled as the session does.
struct ActionWindow : wxEvtHandler
{
    ActionWindow(KMXConfigActionCtrl& actions, WTInstrumentConnection& connection)
    {
        Bind(OVKEVT_DEVICE_FOUND, [&actions](OVKEvent& e) { actions.OnDeviceFound(e); });
        Bind(OVKEVT_THREAD_END, [this, &actions, &connection](OVKEvent& e) {
            if (e.GetTag() > 0)
                return;
            if (beforeEnd)
                beforeEnd();
            actions.OnThreadEnd(e);
            goesOn.push_back(connection.ContinueConfigAction());
        });
    }
    bool RunEnds(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (goesOn.size() < count && std::chrono::steady_clock::now() < deadline) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            wxMilliSleep(2);
        }
        return goesOn.size() >= count;
    }
    std::vector<bool> goesOn;
    // Runs while the ended worker still exists.
    std::function<void()> beforeEnd;
};

// An instrument whose adapter went into another socket: a settings action finds it with the
// configuration core's own search, connects it there and runs; the main link then reopens at
// the new port. A search the user aborts ends the action without an error of its own.
TEST_F(Connection, ASettingsActionFindsItsInstrumentAtItsNewPort)
{
    wttest::SearchSimulatorsOnly();
    DeviceSearchTimes::Set(wttest::GenerousSearchTimes()); // both answer at the first rate
    auto before = std::make_unique<SimInstrument>("KMX8", "BeforeMove");
    ASSERT_EQ(connection->ApplyDevice(Described(*before, "OVK,KMX8,12345,4.066")), 0);
    before.reset();
    auto moved = std::make_unique<SimInstrument>("KMX8", "AfterMove");
    SimInstrument other("KMX6", "AfterMoveOther", 38400, "777");
    config->Write(DeviceSearch::kExtraPortsKey, wxString::FromUTF8(other.link + "," + moved->link));

    ActionWindow window(actions, *connection);
    actions.SetEventTarget(&window);
    IdentifyWorker* worker = nullptr;
    actions.SetWorker(3, [&worker](KMXConfigCore& c, wxEvtHandler* target) {
        auto w = std::make_unique<IdentifyWorker>(c, target);
        worker = w.get();
        return std::unique_ptr<Thread>(std::move(w));
    });
    wxString answer;
    window.beforeEnd = [&] {
        if (worker != nullptr && actions.GetRunningAction() == 3)
            answer = worker->answer;
    };
    ASSERT_EQ(connection->StartConfigAction(3), KMXConfigActionCtrl::kStarted);
    EXPECT_EQ(actions.GetRunningAction(), 1) << "the core searches first";
    EXPECT_EQ(connection->GetHeldConfigAction(), 3);
    EXPECT_FALSE(GetCurrentDriver()->IsOpen());

    // The search's end starts the connect to the controller's own instrument (of two found),
    // the connect's end the held action, whose end gives the link back.
    ASSERT_TRUE(window.RunEnds(3));
    EXPECT_EQ(window.goesOn, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(core.GetFoundDevices().GetCount(), 2u);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");
    EXPECT_FALSE(core.IsLinkOpen());
    EXPECT_TRUE(IsDeviceConnected()) << "the main link is back, at the new port";
    EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetPort(), wxString::FromUTF8(moved->link));
    EXPECT_EQ(owner.shown.GetPort(), wxString::FromUTF8(moved->link));
    DeviceData last;
    ASSERT_TRUE(connection->LoadDeviceParams(last));
    EXPECT_EQ(last.GetPort(), wxString::FromUTF8(moved->link));
    const std::string received = moved->Received();
    EXPECT_NE(received.find("*CLS;FRMT 0\n*CLS\n*IDN?\n"), std::string::npos) << received;
    ASSERT_GE(received.size(), 7u);
    EXPECT_EQ(received.substr(received.size() - 7), "FRMT 1\n") << received;
    EXPECT_FALSE(owner.Logged(WTInstrumentOwner::kError, "Could not start action"));

    // Gone again, and nothing answers where it is looked for: the user aborts the search.
    moved.reset();
    DeviceSearchTimes::Set(wttest::ShortSearchTimes());
    KMXSimFault silent;
    silent.kind = KMXSimFault::SILENCE;
    other.core->SetFault("*IDN?", silent);
    config->Write(DeviceSearch::kExtraPortsKey, wxString::FromUTF8(other.link));
    window.goesOn.clear();
    ASSERT_EQ(connection->StartConfigAction(3), KMXConfigActionCtrl::kStarted);
    EXPECT_EQ(actions.GetRunningAction(), 1);
    EXPECT_EQ(actions.Abort(), 0);
    ASSERT_TRUE(window.RunEnds(1));
    EXPECT_EQ(window.goesOn, (std::vector<bool>{false}));
    EXPECT_EQ(connection->GetHeldConfigAction(), 0);
    EXPECT_EQ(actions.GetRunningAction(), 0);
    EXPECT_FALSE(owner.Logged(WTInstrumentOwner::kError, "Could not start action")) << "aborted, not failed";
    ::unsetenv(KMXSerialPort::kPortsVariable);
    DeviceSearchTimes::Restore();
}

// An instrument that went on measuring while its cable was out: a project's reconnect asks
// it who it is through its backlog and its stream, and finds it stopped and identified.
TEST_F(Connection, AnInstrumentLeftStreamingIsStoppedThenIdentified)
{
    SimInstrument sim("LeftStreaming", 2);
    const std::string start = ":SYST:LANG OVK\nFRMT 1\nACTN;*TST? 20;*TST? 21;*TST? 20;*TST? 21\nCONT ON\n";
    sim.core->Receive(start.data(), start.size());
    ASSERT_TRUE(sim.core->IsStreaming());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a backlog builds up
    KMXLinkLimits limits = KMXLinkLimits::Get();
    limits.settleMs = KMXLinkLimits::kSettleMs; // a loaded machine may hold the simulator
    KMXLinkLimits::Set(limits);
    DeviceData fresh;
    EXPECT_EQ(connection->IdentifyDevice(Described(sim, "OVK,KMX8,12345,4.066"), &fresh), 0);
    EXPECT_EQ(fresh.GetIdnString(), "OVK,KMX8,12345,4.066");
    EXPECT_FALSE(sim.core->IsStreaming());
}
