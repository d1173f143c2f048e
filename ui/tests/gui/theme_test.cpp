// Runs under the default theme and again under GTK_THEME=Adwaita:dark (see CMakeLists.txt):
// what the log window and the bubbles draw themselves must stay readable in both.
#include "tests/support/WTGuiTestUtil.h"
#include "ui/WTBubbleArea.h"
#include "ui/WTEmbeddedImages.h"
#include "ui/WTLogList.h"
#include "ui/WTLogWnd.h"
#include "ui/WTMsgBubble.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/settings.h>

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
