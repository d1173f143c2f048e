// The device panel's search against three simulated instruments on real pseudo-terminals: the
// rows come as the instruments are found; at the end the first row is selected, the page
// shows that instrument as connected and the parent is told once which device was chosen.
// A row the user picks stops the search and is chosen in its turn.
#include "tests/support/WTSimInstrument.h"
#include "instrument/search/DeviceSearch.h"
#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/tests/SimLink.h"
#include "tests/support/WTGuiTestUtil.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "ui/panels/KMXListBox.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/WTLog.h"
#include "ui/WTLogWnd.h"
#include "ui/WTMainWindow.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/frame.h>

#include <algorithm>

using namespace ovk;
using wttest::SimInstrument;

namespace {

// The log's main window, so that what the panel logs lands in a log window the test reads.
class LoggingFrame : public wxFrame, public WTMainWindow
{
public:
    LoggingFrame() : wxFrame(nullptr, wxID_ANY, "search", wxDefaultPosition, wxSize(700, 300))
    {
        m_log = new WTLogWnd(this);
    }
    wxFrame* GetFrame() override { return this; }
    WTLogWnd* GetLogWindow() override { return m_log; }
    WTBubbleArea* GetBubbleArea() override { return nullptr; }
    void OpenRecording(const wxString&) override {}
    void OpenProject(const wxString&) override {}

private:
    WTLogWnd* m_log;
};

} // namespace

TEST(DevicePanelSearch, ThreeInstrumentsAreListedAndTheFirstIsChosen)
{
    WTTestHooks::Activate();
    // The simulators only: a port of the machine nobody answers would cost the whole limit.
    wttest::SearchSimulatorsOnly();
    // Each found at the first rate tried (the search of other rates has its own tests).
    DeviceSearchTimes::Set(wttest::GenerousSearchTimes());
    KMXLinkLimits l;
    l.serialSettleMs = 0;
    KMXLinkLimits::Set(l);
    SimInstrument a("KMX8", "SearchA", 38400, "101");
    SimInstrument b("KMX6", "SearchB", 38400, "102");
    SimInstrument c("KMX2", "SearchC", 38400, "103");
    const wxString path = wttest::TempDir() + "/search.ini";
    auto* config = new wxFileConfig("t", "", path, "", wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
    config->Write(DevicePanel::kExtraPortsKey, wxString(a.link + "," + b.link + "," + c.link));

    auto* frame = new LoggingFrame;
    wxTheApp->SetTopWindow(frame);
    auto* panel = new DevicePanel(DeviceData(), "", frame);
    std::vector<DeviceData> chosen;
    int complete = 0;
    frame->Bind(OVKEVT_DEVICE_CHOSEN, [&chosen](OVKEvent& e) { chosen.push_back(e.GetDeviceData()); });
    frame->Bind(OVKEVT_SEARCH_COMPLETE, [&complete](OVKEvent&) { ++complete; });
    frame->Show();

    ASSERT_EQ(panel->StartSearch(), 0);
    EXPECT_TRUE(panel->IsSearchListShown());
    ASSERT_TRUE(test::PumpUntil([&] { return complete > 0; }, 60000));
    test::PumpFor(20);
    std::vector<wxString> serials;
    for (const DeviceData& found : panel->GetFoundDevices())
        serials.push_back(found.GetSerialNumber());
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<wxString>{"101", "102", "103"}));
    ASSERT_EQ(chosen.size(), 1u) << "one device chosen at completion";
    EXPECT_EQ(chosen[0], panel->GetFoundDevices()[0]);
    EXPECT_EQ(panel->GetList()->GetSelection(), 0);
    EXPECT_EQ(panel->GetDevice(), chosen[0]);
    EXPECT_TRUE(panel->GetPage()->GetState().connected);
    // This machine has no GPIB: the search says so in the log, not in a box.
    ASSERT_TRUE(test::PumpUntil([&] { return WTLog::Get().GetWaitingCount() == 0; }, 60000));
    std::vector<wxString> logged;
    for (const WTLogEntry& e : frame->GetLogWindow()->GetEntries())
        if (e.level == WTLog::kWarning)
            logged.push_back(e.message);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "GPIB is not available"), logged.end());
    for (const WTTestHooks::Record& shown : WTTestHooks::TakeRecords())
        EXPECT_FALSE(shown.message.Contains("GPIB")) << shown.kind << ": " << shown.message;

    // The user picks the third row.
    wxCommandEvent pick(wxEVT_LISTBOX, panel->GetList()->GetId());
    pick.SetInt(2);
    pick.SetEventObject(panel->GetList());
    panel->GetList()->SetSelection(2);
    panel->GetList()->GetEventHandler()->ProcessEvent(pick);
    ASSERT_TRUE(test::PumpUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen[1], panel->GetFoundDevices()[2]);
    EXPECT_EQ(panel->GetDevice(), chosen[1]);

    frame->Destroy();
    test::PumpFor(20);
    delete wxConfigBase::Set(nullptr);
    ::unsetenv(KMXSerialPort::kPortsVariable);
    DeviceSearchTimes::Restore();
    KMXLinkLimits::Restore();
    WTTestHooks::Deactivate();
}
