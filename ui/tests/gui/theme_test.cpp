// Runs under the default theme and again under GTK_THEME=Adwaita:dark (see CMakeLists.txt):
// what the log window and the bubbles draw themselves must stay readable in both, and the
// controller's own pages (the device panel, the plug-in launcher) follow the theme.
#include "tests/support/WTGuiTestUtil.h"
#include "ui/WTBubbleArea.h"
#include "ui/WTEmbeddedImages.h"
#include "ui/WTLogList.h"
#include "ui/WTLogWnd.h"
#include "ui/WTMsgBubble.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "ui/panels/KMXListBox.h"
#include "ui/panels/WTHtmlWindow.h"
#include "ui/panels/WTPluginPanel.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>

using namespace ovk;
using ovk::test::ContrastRatio;
using ovk::test::PumpUntil;

namespace {

double Contrast(const wxImage& image, int x, int y, const wxColour& colour)
{
    return ContrastRatio(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                         colour.Red(), colour.Green(), colour.Blue());
}

class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFileSystemsAndImages();
        AddEmbeddedImages();
        m_frame = new wxFrame(nullptr, wxID_ANY, "theme", wxPoint(20, 20), wxSize(720, 400));
        m_frame->Show();
        test::PumpFor(30);
    }
    void TearDown() override
    {
        m_frame->Destroy();
        test::PumpFor(20);
        WTMsgBubble::SetTickIntervalForTests(0);
        WTMsgBubble::SetPointerSourceForTests(nullptr);
    }

    wxFrame* m_frame = nullptr;
};

} // namespace

TEST_F(ThemeTest, BubbleLinksAndTextAreReadableOnTheBubble)
{
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    const wxColour link = WTMsgBubble::LinkColourFor(face);
    EXPECT_GE(
        ContrastRatio(link.Red(), link.Green(), link.Blue(), face.Red(), face.Green(), face.Blue()),
        4.5);
    // Both kinds of face, whatever the running theme is.
    for (const wxColour& other : {wxColour(0x35, 0x35, 0x35), wxColour(0xf6, 0xf5, 0xf4)}) {
        const wxColour l = WTMsgBubble::LinkColourFor(other);
        EXPECT_GE(
            ContrastRatio(l.Red(), l.Green(), l.Blue(), other.Red(), other.Green(), other.Blue()),
            4.5)
            << other.GetAsString(wxC2S_HTML_SYNTAX);
    }

    WTMsgBubble::SetTickIntervalForTests(1);
    WTMsgBubble::SetPointerSourceForTests([] { return wxPoint(10, 10); });
    auto* area = new WTBubbleArea(m_frame);
    area->SetSize(m_frame->GetClientSize());
    auto* bubble = new WTMsgBubble(area, 1,
                                   "Restricted mode: see <a href=\"help://restricted\">the help "
                                   "page</a> for more.");
    area->AddBubble(bubble);
    ASSERT_TRUE(PumpUntil([&] { return bubble->GetGrownHeight() == WTMsgBubble::kFullHeight; }));
    // Held open: the pointer source says the pointer rests on it.
    WTMsgBubble::SetPointerSourceForTests(
        [bubble] { return bubble->GetScreenRect().GetPosition() + wxPoint(5, 5); });
    // The link is drawn in its colour (glyph cores carry it exactly, edges are blended);
    // pictures are taken until the view has been drawn.
    auto linkPixels = [&] {
        const wxImage picture = test::CaptureWindow(bubble, "bubble");
        int count = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x)
                if (std::abs(picture.GetRed(x, y) - link.Red()) < 12 &&
                    std::abs(picture.GetGreen(x, y) - link.Green()) < 12 &&
                    std::abs(picture.GetBlue(x, y) - link.Blue()) < 12)
                    ++count;
        return count;
    };
    EXPECT_TRUE(PumpUntil([&] { return linkPixels() > 10; }));
    bubble->CloseBubble();
    ASSERT_TRUE(PumpUntil([&] { return area->GetBubbles().empty(); }));
}

TEST_F(ThemeTest, LogRowSeparatorsStandOutFromTheListBackground)
{
    auto* window = new WTLogWnd(m_frame);
    for (int level = 0; level < WTLogWnd::kLevelCount; ++level)
        window->AddEntry(level, wxString::Format("entry of level %d, with some words", level));
    window->Show();
    WTLogList* list = window->GetList();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
    const wxPoint client = list->ClientToScreen(wxPoint(0, 0)) - list->GetScreenPosition();
    // The weakest of the separators above rows 1 to 3: the most any pixel of its dashed line
    // stands out from the list's own background, which shows left of the line's inset.
    auto weakest = [&] {
        test::CaptureWindow(window, "logwindow");
        const wxImage picture = test::CaptureWindow(list, "loglist");
        double result = 21;
        for (size_t row = 1; row < 4; ++row) {
            const wxRect rect = list->GetItemRect(row);
            const int y = client.y + rect.y;
            const int left = client.x + rect.x + 2;
            const wxColour background(picture.GetRed(left, y), picture.GetGreen(left, y),
                                      picture.GetBlue(left, y));
            double best = 1;
            for (int x = client.x + rect.x + 5; x < client.x + rect.GetRight() - 5; ++x)
                best = std::max(best, Contrast(picture, x, y, background));
            result = std::min(result, best);
        }
        return result;
    };
    // Pictures are taken until the list has been drawn.
    PumpUntil([&] { return weakest() >= 3.0; }, 60000);
    EXPECT_GE(weakest(), 3.0);
    // Hidden at once: a destroyed window stays on the screen until the next idle time, and
    // the next test takes pictures of the screen.
    window->Hide();
    window->Destroy();
    test::PumpFor(50);
}

namespace {

wxColour Pixel(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

int Distance(const wxColour& a, const wxColour& b)
{
    return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()), std::abs(a.Blue() - b.Blue())});
}

} // namespace

// The device panel's page, its found-device list and the plug-in launcher are drawn in the
// theme's light or dark, never a light island in a dark window; their text reads on each
// state's background, and the instrument connected, not connected and the recording file are
// told apart by the page's colour at a glance.
TEST_F(ThemeTest, DevicePageListAndLauncherFollowTheTheme)
{
    const char* app = std::getenv("WT_APP_DIR");
    ASSERT_NE(app, nullptr);
    const wxString archive = wxString(app) + "/dist/kmxlistbox.rsc";
    const bool dark = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).GetLuminance() < 0.5;
    const DeviceData eight("OVK,KMX8,12345,4.066", "/dev/ttyS0", 38400, KMX_IF_SERIAL);

    auto* devices = new DevicePanel(DeviceData(), archive, m_frame);
    auto* launcher = new WTPluginPanel(m_frame);
    launcher->SetResourceArchive(archive);
    launcher->AddPlugin({"Table", "Shows the values in a table", "", "/p/plugin_grid", {}});
    launcher->SetMinSize(wxSize(600, 200));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(devices, 0, wxEXPAND);
    box->Add(launcher, 1, wxEXPAND);
    m_frame->SetSizer(box);
    m_frame->Layout();
    devices->GetList()->AddDevice(eight);
    devices->ShowSearchList(true);

    KMXHtmlWindow* page = devices->GetPage();
    const KMXPageTheme& theme = page->GetState().theme;
    EXPECT_EQ(theme.IsDark(), dark);
    // The page's background where nothing is drawn over it: its lower right corner.
    const auto background = [&](const wxString& name) {
        test::PumpFor(30);
        const wxImage picture = test::CaptureWindow(page, name);
        return Pixel(picture, picture.GetWidth() - 3, picture.GetHeight() - 3);
    };
    struct State
    {
        const char* name;
        bool connected;
        wxString record;
        KMXPageTheme::Tint tint;
    };
    const State states[] = {{"page_connected", true, "", KMXPageTheme::kConnected},
                            {"page_not_connected", false, "", KMXPageTheme::kDisconnected},
                            {"page_recording", true, "/r/run.wtr", KMXPageTheme::kRecord}};
    std::vector<wxColour> shown;
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        page->SetDevice(eight, state.connected);
        page->EnableDeviceLinks(true);
        page->SetRecordFile(state.record, state.record.empty() ? 0 : 1);
        wxColour seen;
        // Pictures are taken until the page has been drawn in the state's colour.
        ASSERT_TRUE(PumpUntil([&] {
            seen = background(state.name);
            return (seen.GetLuminance() < 0.5) == dark && std::none_of(shown.begin(), shown.end(), [&](const wxColour& c) {
                       return Distance(c, seen) < 24;
                   });
        })) << seen.GetAsString(wxC2S_HTML_SYNTAX);
        shown.push_back(seen);
        const wxColour fill = theme.GetBackground(state.tint);
        const wxColour ink = theme.GetText();
        EXPECT_GE(ContrastRatio(ink.Red(), ink.Green(), ink.Blue(), fill.Red(), fill.Green(), fill.Blue()), 4.5);
        const wxColour link = theme.GetLink();
        // The links are bold and larger: 3 is what large text needs.
        EXPECT_GE(ContrastRatio(link.Red(), link.Green(), link.Blue(), fill.Red(), fill.Green(), fill.Blue()), 3.0);
    }

    // The found-device list and the launcher's page, away from their rows and entries.
    const std::vector<wxWindow*> others = {devices->GetList(), launcher->GetHtmlView()};
    for (wxWindow* window : others) {
        SCOPED_TRACE(window->GetName().utf8_string());
        wxColour seen;
        EXPECT_TRUE(PumpUntil([&] {
            const wxImage picture = test::CaptureWindow(window, window->GetName());
            seen = Pixel(picture, picture.GetWidth() - 20, picture.GetHeight() - 4);
            return (seen.GetLuminance() < 0.5) == dark;
        })) << seen.GetAsString(wxC2S_HTML_SYNTAX);
    }
    m_frame->SetSizer(nullptr);
    devices->Destroy();
    launcher->Destroy();
    test::PumpFor(20);
}
