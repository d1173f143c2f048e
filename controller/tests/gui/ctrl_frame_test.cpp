// The controller frame in-process under Xvfb against a simulator on a pseudo-terminal: a
// device chosen while the controller is not idle is ignored, the search stops when the
// controller leaves idle, and closing the frame while a search and a configuration worker run
// leaves nothing using the link or the driver.
#include "controller/WTCtrl.h"
#include "controller/core/WTCommandRules.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "tests/support/WTSimInstrument.h"
#include "instrument/search/DeviceSearch.h"
#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXSerialPort.h"
#include "instrument/drivers/WTKMXBase.h"
#include "tests/support/WTGuiTestUtil.h"
#include "ui/WTLog.h"
#include "ui/WTLogWnd.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>

#include <atomic>
#include <cstdlib>

using namespace ovk;
using wttest::SimInstrument;

namespace {

class Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WTTestHooks::Activate();
        ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
        const wxString path = wttest::TempDir() + "/frame.ini";
        wxRemoveFile(path);
        config = new wxFileConfig("t", "", path, "", wxCONFIG_USE_LOCAL_FILE);
        delete wxConfigBase::Set(config);
        // The instruments connected answer: a limit only a broken link runs out. The searches
        // are on ports nobody answers and are stopped: their limit stays short.
        KMXLinkLimits l;
        l.writeMs = l.answerMs = l.opcMs = l.blockReadMs = 60000;
        l.serialSettleMs = 0;
        KMXLinkLimits::Set(l);
        DeviceSearchTimes t;
        t.settleMs = 0;
        t.quietMs = 100;
        t.answerMs = 300;
        t.pollMs = 5;
        DeviceSearchTimes::Set(t);
        frame = new WTCtrl();
        ASSERT_FALSE(frame->IsStartupAborted());
        wxTheApp->SetTopWindow(frame);
        frame->Show();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        test::PumpFor(50);
        delete wxConfigBase::Set(nullptr);
        KMXLinkLimits::Restore();
        DeviceSearchTimes::Restore();
        WTTestHooks::Deactivate();
    }
    void Choose(const DeviceData& device)
    {
        OVKEvent chosen(OVKEVT_DEVICE_CHOSEN, 0);
        chosen.SetDeviceData(device);
        frame->GetEventHandler()->ProcessEvent(chosen);
    }
    bool Logged(const wxString& text)
    {
        test::PumpFor(20);
        for (const WTLogEntry& e : frame->GetLogWindow()->GetEntries())
            if (e.text.Contains(text))
                return true;
        return false;
    }

    wxFileConfig* config = nullptr;
    WTCtrl* frame = nullptr;
};

} // namespace

TEST_F(Frame, AChosenDeviceWaitsForIdleAndTheSearchStopsWhenIdleEnds)
{
    SimInstrument sim("KMX8", "GuiChosen");
    const DeviceData device("OVK,KMX8,12345,4.066", sim.link, 38400, KMX_IF_SERIAL);

    frame->GetMode().SetMode(WTCtrlMode::kConfig);
    Choose(device);
    EXPECT_TRUE(IsDeviceConnected());
    EXPECT_EQ(frame->GetDevicePanel()->GetStateText().utf8_string(),
              "setup | KMX8, SN: 12345 | Firmware: 4.066 | " + sim.link + ", 38400 baud");
    EXPECT_TRUE(frame->GetDevicePanel()->GetPage()->GetState().connected);

    // With plug-ins on the connected instrument, another one found does not replace it.
    SimInstrument other("KMX8", "GuiOther", 38400, "777");
    frame->GetMode().SetMode(WTCtrlMode::kInteractive);
    Choose(DeviceData("OVK,KMX8,777,4.066", other.link, 38400, KMX_IF_SERIAL));
    EXPECT_TRUE(Logged("is not connected while measuring"));
    ASSERT_TRUE(IsDeviceConnected());
    EXPECT_EQ(GetCurrentDriver()->GetDeviceData().GetSerialNumber(), "12345") << "no driver replaced under a run";
    frame->GetMode().SetMode(WTCtrlMode::kConfig);

    // A search on a port where nobody answers runs for a while; leaving idle stops it.
    SimInstrument deaf("KMX8", "GuiDeaf", 9600);
    ASSERT_EQ(frame->GetDevicePanel()->SearchOnInterface(DeviceData(KMX_IF_SERIAL, deaf.link, 38400)), 0);
    EXPECT_TRUE(frame->GetDevicePanel()->IsSearching());
    frame->GetMode().SetMode(WTCtrlMode::kInteractive);
    EXPECT_FALSE(frame->GetDevicePanel()->IsSearching());
}

namespace {

// A configuration worker that keeps talking to the instrument until it is stopped.
class BusyWorker : public Thread
{
public:
    BusyWorker(KMXConfigCore& core, wxEvtHandler* target, std::atomic<int>& queries)
        : Thread(&core, target, false), m_core(core), m_queries(queries)
    {
    }
    ~BusyWorker() override { Stop(); }

protected:
    int Entry(int) override
    {
        while (!StopRequested()) {
            wxString answer;
            m_core.GetLink().Query("*IDN?", answer);
            ++m_queries;
        }
        Exit(-12, "stopped");
    }

private:
    KMXConfigCore& m_core;
    std::atomic<int>& m_queries;
};

} // namespace

TEST_F(Frame, ClosingWhileWorkersRunStopsThemBeforeTheInstrumentGoes)
{
    SimInstrument sim("KMX6", "GuiClose");
    SimInstrument deaf("KMX8", "GuiCloseDeaf", 9600);
    ASSERT_EQ(frame->ApplyDevice(DeviceData("OVK,KMX6,12345,4.066", sim.link, 38400, KMX_IF_SERIAL)), 0);

    frame->StartConfigAction(3, "Saving configuration to file");
    // Nobody chose a file: the user's own cancel, told as an abort and not as an error.
    EXPECT_TRUE(Logged("No file selected!")) << "no file is queued for its dialog";
    EXPECT_FALSE(Logged("Could not start action"));
    EXPECT_TRUE(IsDeviceConnected()) << "the main link is back";

    std::atomic<int> queries{0};
    frame->GetActionCtrl().SetWorker(3, [&queries](KMXConfigCore& core, wxEvtHandler* target) {
        return std::unique_ptr<Thread>(std::make_unique<BusyWorker>(core, target, queries));
    });
    frame->StartConfigAction(3, "Saving configuration to file");
    EXPECT_FALSE(GetCurrentDriver()->IsOpen()) << "the worker has the instrument";
    ASSERT_TRUE(test::PumpUntil([&] { return queries.load() > 2; }));

    ASSERT_EQ(frame->GetDevicePanel()->SearchOnInterface(DeviceData(KMX_IF_SERIAL, deaf.link, 38400)), 0);
    EXPECT_TRUE(frame->GetDevicePanel()->IsSearching());
    sim.Quiet();
    frame->Close(true);
    frame = nullptr;
    test::PumpFor(100);
    EXPECT_EQ(GetCurrentDriver(), nullptr);
    const int after = queries.load();
    test::PumpFor(50);
    EXPECT_EQ(queries.load(), after) << "the worker was stopped with the frame";
    // The last bytes may still be on their way to the instrument.
    std::string received;
    test::PumpUntil([&] {
        received = sim.core->GetReceived();
        return received.size() >= 4 && received.substr(received.size() - 4) == "GTL\n";
    });
    EXPECT_TRUE(received.size() >= 4 && received.substr(received.size() - 4) == "GTL\n")
        << "the instrument goes back to local last: " << received;
    EXPECT_TRUE(sim.core->IsLocal());
}

// A project's file dialogs start in the user's documents the first time (never the program's
// folder, which a rebuild empties), then where the last project was saved or opened.
TEST_F(Frame, ProjectDialogsStartInTheDocumentsThenWhereTheLastProjectWent)
{
    const wxString dir = wttest::TempDir() + "/projects";
    wxMkdir(dir);
    const wxString path = dir + "/first.wtp";
    wxRemoveFile(path);
    WTTestHooks::TakeRecords();
    auto nextFileDialog = [](int command) {
        WTTestHooks::PostCommand(command, nullptr);
        WTTestHooks::Record record;
        test::PumpUntil([&] {
            for (const WTTestHooks::Record& r : WTTestHooks::TakeRecords())
                if (r.kind == "file")
                    record = r;
            return !record.kind.empty();
        });
        return record;
    };

    WTTestHooks::QueueFile(path);
    const WTTestHooks::Record saveAs = nextFileDialog(WTCommandRules::kSaveProjectAs);
    EXPECT_EQ(saveAs.caption, "Please choose a filename to save");
    EXPECT_EQ(saveAs.folder, wxStandardPaths::Get().GetDocumentsDir());
    EXPECT_NE(saveAs.folder, wxGetCwd());
    ASSERT_TRUE(test::PumpUntil([&] { return wxFileExists(path); })) << "the project is saved";

    const WTTestHooks::Record open = nextFileDialog(WTCommandRules::kOpenProject); // cancelled
    EXPECT_EQ(open.caption, "Please choose a filename");
    EXPECT_EQ(open.folder, dir);
    const WTTestHooks::Record again = nextFileDialog(WTCommandRules::kSaveProjectAs); // cancelled
    EXPECT_EQ(again.folder, dir);
    wxRemoveFile(path);
}

// A search tells once that this machine has no GPIB: the device panel's line, not that and
// the frame's own message besides.
TEST_F(Frame, OneSearchTellsOnceThatThereIsNoGpib)
{
    GPIBLibrary::Instance().SetLibraryPath("/nonexistent/libgpib.so.0");
    const char* before = std::getenv(KMXSerialPort::kPortsVariable);
    const std::string kept = before ? before : "";
    ::setenv(KMXSerialPort::kPortsVariable, "", 1);
    test::PumpFor(50);
    const auto told = [&] {
        int n = 0;
        for (const WTLogEntry& e : frame->GetLogWindow()->GetEntries())
            if (e.message == "GPIB is not available")
                n += e.repeats;
        return n;
    };
    const int earlier = told();
    ASSERT_EQ(frame->GetDevicePanel()->StartSearch(), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !frame->GetDevicePanel()->IsSearching() && told() > earlier; }, 60000));
    ASSERT_TRUE(test::PumpUntil([&] { return WTLog::Get().GetWaitingCount() == 0; }, 60000));
    test::PumpFor(50);
    EXPECT_EQ(told() - earlier, 1);
    if (before)
        ::setenv(KMXSerialPort::kPortsVariable, kept.c_str(), 1);
    else
        ::unsetenv(KMXSerialPort::kPortsVariable);
}
