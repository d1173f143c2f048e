// The controller session without a window: what the frame used to do itself (going idle, the
// reaction to a communication error, disconnecting, the recording file's one owner) runs here
// against the simulator on a real pseudo-terminal, and the views hear only what they show.
#include "controller/core/WTCtrlSession.h"
#include "instrument/tests/ScriptedIO.h"
#include "instrument/tests/SimLink.h"
#include "tests/support/WTSimInstrument.h"
#include "core/WTRecordFile.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/catalogue/KMXValueEntry.h"
#include "instrument/drivers/WTKMXBase.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace ovk;
using wttest::SimInstrument;

namespace {

struct View : WTCtrlSessionView
{
    void ShowModeText(const wxString& text) override { modeTexts.push_back(text); }
    void ShowDeviceState(const DeviceData& device, bool isConnected) override
    {
        shown = device;
        connected = isConnected;
    }
    void ReportToUser(int level, const wxString& text) override { log.emplace_back(level, text); }
    void ShowIdle(bool isConnected) override { idle.push_back(isConnected); }
    void ShowDisconnected() override { ++disconnected; }
    bool Logged(int level, const wxString& text) const
    {
        for (const auto& [l, t] : log)
            if (l == level && t.Contains(text))
                return true;
        return false;
    }

    std::vector<wxString> modeTexts;
    DeviceData shown;
    bool connected = false;
    std::vector<std::pair<int, wxString>> log;
    std::vector<bool> idle;
    int disconnected = 0;
};

class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A case that runs out a limit on purpose sets the short limits itself.
        KMXLinkLimits::Set(wttest::GenerousLimits());
        // The value catalogue reads dist/kmxcommands.db below the working directory.
        ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
        configPath = wttest::TempDir() + "/session.ini";
        wxRemoveFile(configPath);
        config = std::make_unique<wxFileConfig>("t", "", configPath, "", wxCONFIG_USE_LOCAL_FILE);
        session = std::make_unique<WTCtrlSession>(&view);
        session->GetConnection().SetConfig(config.get());
    }
    void TearDown() override
    {
        session.reset();
        KMXLinkLimits::Restore();
    }
    void Connect(SimInstrument& sim)
    {
        ASSERT_EQ(session->GetConnection().ApplyDevice(DeviceData("OVK,KMX8,12345,4.066", sim.link, 38400,
                                                                  KMX_IF_SERIAL)),
                  0);
        sim.Quiet();
    }

    View view;
    std::unique_ptr<wxFileConfig> config;
    wxString configPath;
    std::unique_ptr<WTCtrlSession> session;
};

} // namespace

TEST_F(Session, StartsStoppedThenIdleWithTheSharedBlockAndItsOwnTwoValues)
{
    EXPECT_EQ(session->GetFlags(), WTCtrlMode::kStopped);
    ASSERT_TRUE(session->CreateSharedMemory());
    EXPECT_EQ(session->GetMode(), WTCtrlMode::kConfig);
    EXPECT_FALSE(session->IsRestricted());
    EXPECT_EQ(view.modeTexts.size(), 1u) << "the mode's text went to the view";
    session->AddControllerValues();
    const std::vector<WTRequest> blocks = session->GetRequestList().GetBlockRequests();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].GetName(), "DATE_MS");
    EXPECT_EQ(blocks[1].GetName(), "TIME_MS");
    EXPECT_TRUE(session->IsIdle());
    EXPECT_TRUE(session->DescribeState().Contains("mode=6\n"));
}

TEST_F(Session, GoingIdleSetsTheModeAndTellsTheViewWhetherAnInstrumentIsThere)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    session->SetMode(WTCtrlMode::kInteractive);
    session->SetFlags(WTCtrlMode::kRestartPending);
    session->GoIdle();
    EXPECT_EQ(session->GetMode(), WTCtrlMode::kConfig);
    EXPECT_TRUE(session->GetCtrlMode().HasFlags(WTCtrlMode::kPaused));
    EXPECT_FALSE(session->GetCtrlMode().HasAnyFlag(WTCtrlMode::kRestartPending));
    EXPECT_EQ(view.idle, std::vector<bool>{false});

    SimInstrument sim("KMX8", "SessionIdle");
    Connect(sim);
    session->GoIdle();
    EXPECT_EQ(view.idle, (std::vector<bool>{false, true}));
}

TEST_F(Session, ACommunicationErrorPausesReportsOnceAndReadsTheErrorListInTextAnswers)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    SimInstrument sim("KMX8", "SessionErrors");
    Connect(sim);
    sim.core->PushError(-113, "Undefined header");
    session->SetMode(WTCtrlMode::kInteractive);
    session->ReadDeviceErrors();
    // Without plug-ins the stop is acknowledged at once: the error is reported, its flag
    // cleared, and the controller idle again.
    EXPECT_TRUE(view.Logged(WTInstrumentOwner::kError, "There was an error during communication with the device."));
    EXPECT_FALSE(session->HasCommunicationError());
    EXPECT_TRUE(session->GetCtrlMode().HasFlags(WTCtrlMode::kPaused));
    EXPECT_EQ(session->GetMode(), WTCtrlMode::kConfig);
    // The instrument stops measuring first, then its error list is read (and so emptied).
    const std::string transcript = "STOP\nRESET\nCONT OFF\nFRMT 0\nERRALL?\nFRMT 1\n";
    EXPECT_EQ(sim.Received(transcript), transcript);
    EXPECT_TRUE(sim.core->GetErrors().empty());
}

// A link that is gone when the error list is to be read (the cable pulled; the run may have
// ended as a silent or broken stream first) is told as lost once, naming its port, and the
// instrument is shown as not connected, as after a failed read.
TEST_F(Session, ALinkGoneWhenTheErrorListIsReadIsToldLostOnceWithItsPort)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    auto sim = std::make_unique<SimInstrument>("KMX8", "SessionLost");
    Connect(*sim);
    const std::string link = sim->link;
    sim.reset(); // the line hangs up
    session->SetMode(WTCtrlMode::kInteractive);
    session->ReadDeviceErrors();
    session->TellInstrumentLost(); // a later notice of the same loss says nothing more
    int told = 0;
    for (const auto& [level, text] : view.log)
        told += level == WTInstrumentOwner::kError && text.Contains("The connection to the instrument at <i>" + link + "</i> was lost");
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(session->IsInstrumentConnected());
    EXPECT_EQ(view.shown.GetPort(), link);
    EXPECT_FALSE(view.connected);
}

// While idle nobody reads the link: its end shows on the port alone. A line that is up is
// looked at without a byte to the instrument; one that hung up, or a lent link whose port does
// not open again, is told lost once and released, and the view shows it not connected.
TEST_F(Session, AnIdleLinkThatEndsIsToldLostOnceAndReleased)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    const auto toldLost = [this](const std::string& link) {
        int told = 0;
        for (const auto& [level, text] : view.log)
            told += level == WTInstrumentOwner::kError &&
                    text.Contains("The connection to the instrument at <i>" + link + "</i> was lost");
        return told;
    };
    struct Case
    {
        const char* what;
        std::function<void(std::unique_ptr<SimInstrument>&, WTCtrlSession&)> end;
    };
    const std::vector<Case> cases = {
        {"the line hung up", [](auto& sim, auto&) { sim.reset(); }},
        {"the port gone while the link was lent", [](auto& sim, auto& s) {
             s.GetConnection().ReleaseLink();
             ASSERT_EQ(std::remove(sim->link.c_str()), 0);
             s.GetConnection().RestoreLink();
         }},
    };
    for (const Case& c : cases) {
        view.log.clear();
        view.disconnected = 0;
        auto sim = std::make_unique<SimInstrument>("KMX8", "SessionIdleEnd");
        Connect(*sim);
        const std::string link = sim->link;
        session->WatchIdleLink();
        EXPECT_TRUE(session->IsInstrumentConnected()) << c.what;
        EXPECT_EQ(sim->Received(), "") << c.what << ": looking costs the instrument nothing";
        c.end(sim, *session);
        session->WatchIdleLink();
        session->WatchIdleLink();
        EXPECT_EQ(toldLost(link), 1) << c.what;
        EXPECT_EQ(GetCurrentDriver(), nullptr) << c.what;
        EXPECT_EQ(view.shown.GetPort(), link) << c.what;
        EXPECT_FALSE(view.connected) << c.what;
        EXPECT_EQ(view.disconnected, 1) << c.what;
    }

    // A modal dialog holds the driver: the loss is told and shown at once, every look
    // meanwhile keeps the driver, and the first look after the dialog lets it go.
    view.log.clear();
    view.disconnected = 0;
    auto sim = std::make_unique<SimInstrument>("KMX8", "SessionHeldEnd");
    Connect(*sim);
    const std::string link = sim->link;
    ASSERT_TRUE(view.connected);
    sim.reset();
    for (int look = 0; look < 3; ++look) {
        session->WatchIdleLink(false);
        EXPECT_FALSE(view.connected) << look;
        EXPECT_NE(GetCurrentDriver(), nullptr) << look;
        EXPECT_EQ(view.disconnected, 0) << look;
    }
    session->WatchIdleLink(true);
    EXPECT_EQ(GetCurrentDriver(), nullptr);
    EXPECT_EQ(view.disconnected, 1);
    EXPECT_EQ(toldLost(link), 1);
}

TEST_F(Session, DisconnectReleasesTheInstrumentAndShowsTheLastDevice)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    SimInstrument sim("KMX8", "SessionDisconnect");
    Connect(sim);
    ASSERT_TRUE(session->IsInstrumentConnected());
    session->Disconnect();
    EXPECT_FALSE(session->IsInstrumentConnected());
    EXPECT_EQ(GetCurrentDriver(), nullptr);
    const std::string transcript = "STOP\nRESET\nCONT OFF\nGTL\n";
    EXPECT_EQ(sim.Received(transcript), transcript) << "stopped, then back to local";
    EXPECT_EQ(view.shown.GetPort(), sim.link);
    EXPECT_FALSE(view.connected);
    EXPECT_EQ(view.disconnected, 1);
    EXPECT_TRUE(session->GetCtrlMode().HasFlags(WTCtrlMode::kPaused));
    EXPECT_EQ(session->GetMeasuringMode(), -1) << "no instrument, no measuring mode";
    EXPECT_FALSE(session->SetDeviceClock(wxDateTime::Now())) << "no instrument to set";
}

TEST_F(Session, TheRecordingFileIsSavedWhenTheSessionEndsWhileRecording)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    session->AddControllerValues();
    const wxString path = wttest::TempDir() + "/session.wtr";
    wxRemoveFile(path);
    session->ReplaceRecordFile(std::unique_ptr<WTRecordFile>(
        session->GetValueRequests().CreateRecordFile(path, WTRecordFile::TypeValues, "OVK,KMX8,12345,4.066")));
    ASSERT_NE(session->GetRecordFile(), nullptr);
    EXPECT_EQ(session->GetRecordingPath(), path);
    EXPECT_EQ(session->GetConfigurationRequests().size(), 2u);
    session->SetMode(WTCtrlMode::kRecording);
    session->Shutdown();
    EXPECT_EQ(session->GetRecordFile(), nullptr);
    WTRecordFile reread;
    ASSERT_TRUE(reread.Open(path)) << reread.GetLastError();
    EXPECT_EQ(reread.GetRequests().size(), 2u);
}

TEST_F(Session, PauseAllPausesOnceAndEndsAStepRecordingKind)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    session->ClearFlags(WTCtrlMode::kPaused | WTCtrlMode::kStopped);
    session->SetFlags(WTCtrlMode::kStepRecording);
    session->PauseAll();
    EXPECT_TRUE(session->GetCtrlMode().HasFlags(WTCtrlMode::kPaused));
    EXPECT_FALSE(session->GetCtrlMode().HasAnyFlag(WTCtrlMode::kStepRecording));

    // Already paused, or closing: nothing changes.
    session->SetFlags(WTCtrlMode::kStepRecording);
    session->PauseAll();
    EXPECT_TRUE(session->GetCtrlMode().HasFlags(WTCtrlMode::kStepRecording));
    session->ClearFlags(WTCtrlMode::kPaused);
    session->SetFlags(WTCtrlMode::kClosing);
    session->PauseAll();
    EXPECT_FALSE(session->GetCtrlMode().HasAnyFlag(WTCtrlMode::kPaused));
}

TEST_F(Session, ResettingTheInstrumentWaitsForItThenRestoresLanguageAndBinaryAnswers)
{
    EXPECT_FALSE(session->GetConnection().ResetDevice()) << "no instrument";
    SimInstrument sim("KMX8", "SessionReset");
    Connect(sim);
    EXPECT_TRUE(session->GetConnection().ResetDevice());
    const std::string transcript = "*RST;*OPC?\n:SYST:LANG OVK\n*CLS\nFRMT 1\n";
    EXPECT_EQ(sim.Received(transcript), transcript);
    EXPECT_EQ(sim.core->GetFormat(), 1);
}

// The measuring mode set at the instrument's own keys while paused: Start all asks the
// instrument first, so the catalogue offers the new mode's values (harmonic lists only in
// mode 3); a mode query the instrument does not answer (asked again as well) is reported
// once and starts no run.
TEST_F(Session, StartAllTakesAModeChangedOnTheInstrument)
{
    ASSERT_TRUE(session->CreateSharedMemory());
    SimInstrument sim("KMX8", "SessionMode");
    Connect(sim);
    ASSERT_EQ(session->GetMeasuringMode(), 0);
    auto offered = [&](const wxString& name) {
        for (const KMXValueEntry& entry : session->GetValueCatalogue().GetValueList())
            if (entry.GetValue().GetName() == name)
                return true;
        return false;
    };
    EXPECT_FALSE(offered("UHAM"));

    sim.core->ChangeOnPanel("MODE", "3");
    session->SetMode(WTCtrlMode::kInteractive);
    session->SetFlags(WTCtrlMode::kPaused);
    sim.Quiet();
    EXPECT_TRUE(session->GetRun().OnStartAll());
    EXPECT_EQ(session->GetMeasuringMode(), 3);
    EXPECT_EQ(session->GetValueCatalogue().GetMode().GetNumber(), 3);
    EXPECT_TRUE(offered("UHAM"));
    EXPECT_TRUE(offered("IHPH"));
    EXPECT_NE(sim.core->GetReceived().find("MODE?\n"), std::string::npos);

    KMXLinkLimits::Set(wttest::ShortLimits());
    auto logged = [&](WTInstrumentOwner::Level level, const char* part) {
        int times = 0;
        for (const auto& [at, text] : view.log)
            if (at == level && text.Contains(part))
                ++times;
        return times;
    };
    // An answer dropped once: asked again on the line back in step, the mode comes, and the
    // user is told that, not an error.
    KMXSimFault silent;
    silent.kind = KMXSimFault::SILENCE;
    silent.times = 1;
    sim.core->SetFault("MODE?", silent);
    sim.core->ChangeOnPanel("MODE", "1");
    session->SetMode(WTCtrlMode::kInteractive);
    session->SetFlags(WTCtrlMode::kPaused);
    view.log.clear();
    EXPECT_TRUE(session->GetRun().OnStartAll());
    EXPECT_EQ(session->GetMeasuringMode(), 1);
    EXPECT_EQ(logged(WTInstrumentOwner::kMessage, "asked again, it came"), 1);
    EXPECT_EQ(logged(WTInstrumentOwner::kError, "measuring mode"), 0);

    silent.times = -1;
    sim.core->SetFault("MODE?", silent);
    sim.core->ChangeOnPanel("MODE", "0");
    session->SetMode(WTCtrlMode::kInteractive);
    session->SetFlags(WTCtrlMode::kPaused);
    view.log.clear();
    EXPECT_TRUE(session->GetRun().OnStartAll());
    EXPECT_EQ(logged(WTInstrumentOwner::kError, "did not tell its measuring mode"), 1);
    EXPECT_TRUE(session->GetFlags() & WTCtrlMode::kPaused) << "no run started";
    EXPECT_FALSE(session->IsMeasuring());
    EXPECT_EQ(session->GetMeasuringMode(), 1) << "an unanswered query keeps the known mode";
    EXPECT_FALSE(offered("UHAM"));
    EXPECT_TRUE(session->IsInstrumentConnected());
}

// A link that refuses a write at the start of a run (the cable pulled between the query and
// "CONT ON", or before both): the start is a communication error, reported once; the
// controller is idle and paused again and no acquisition thread is left reading.
TEST_F(Session, AFailedWriteAtTheStartOfARunIsOneCommunicationError)
{
    struct Case
    {
        const char* name;
        std::function<void(wttest::ScriptedIO&)> fault;
        const char* refused;
    };
    const Case cases[] = {
        {"CONT ON", [](wttest::ScriptedIO& io) { io.FailWriteOf("CONT ON"); }, "CONT ON\n"},
        {"the query", [](wttest::ScriptedIO& io) { io.FailWriteNumber(1); }, "ACTN;*TST? 20;*TST? 21\n"},
    };
    ASSERT_TRUE(session->CreateSharedMemory());
    session->AddControllerValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wttest::ScriptedIO io;
        io.Answer("ERRALL?", wttest::ScriptedIO::Text("0,\"No error\""));
        KMXLinkLimits::Set(wttest::ShortLimits());
        auto driver = WTKMXBase::Create(DeviceData("OVK,KMX8,12345,4.066", wxString(), -1, KMX_IF_EXTERNAL));
        ASSERT_TRUE(driver);
        driver->SetExternalIO(&io);
        ASSERT_EQ(driver->Open(), 0);
        AdoptDriverForTest(std::move(driver));
        struct Release
        {
            ~Release() { AdoptDriverForTest(nullptr); }
        } release;
        view.log.clear();
        view.idle.clear();
        session->SetMode(WTCtrlMode::kInteractive);
        session->ClearFlags(WTCtrlMode::kPaused);
        io.ClearTranscript();
        c.fault(io);

        EXPECT_FALSE(session->StartMeasuring());
        EXPECT_EQ(io.FailedWrites(), std::vector<std::string>{c.refused});
        int reported = 0;
        for (const auto& [level, text] : view.log)
            if (level == WTInstrumentOwner::kError && text.Contains("error during communication with the device"))
                ++reported;
        EXPECT_EQ(reported, 1) << "the error path runs once";
        EXPECT_FALSE(session->HasCommunicationError()) << "reported, so cleared";
        EXPECT_FALSE(session->IsMeasuring()) << "the acquisition thread was stopped again";
        EXPECT_EQ(session->GetMode(), WTCtrlMode::kConfig);
        EXPECT_TRUE(session->GetCtrlMode().HasFlags(WTCtrlMode::kPaused));
        EXPECT_EQ(view.idle, std::vector<bool>{true}) << "idle, the instrument still connected";
        // The instrument is told to stop, then its error list is read in text answers.
        const std::vector<std::string> lines = io.Lines();
        const std::vector<std::string> tail(lines.end() - std::min<size_t>(lines.size(), 6), lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"STOP", "RESET", "CONT OFF", "FRMT 0", "ERRALL?", "FRMT 1"}));
        io.ClearWriteFailures();
    }
}
