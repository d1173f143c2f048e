/*
 * Drives message bubbles in a real frame and checks where they stand, how they grow, when they
 * close and what their pages hold. The fixture builds a frame with a bubble area; a test adds
 * bubbles and pumps the event loop until a condition holds, since growth, closing and removal
 * arrive with later events. The tick interval and the pointer source are static state of
 * WTMsgBubble, set before each test and reset after it. Positions are compared in screen
 * coordinates. The last test needs no window and checks the word breaking alone.
 */
#include "tests/support/WTGuiTestUtil.h"
#include "ui/WTBubbleArea.h"
#include "ui/WTEmbeddedImages.h"
#include "ui/WTMsgBubble.h"

#include <gtest/gtest.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

using namespace ovk;
using ovk::test::PumpUntil;

namespace {

// Sends what is written to standard error (the toolkit's own complaints go there) into a
// file while it lives; Take() gives what came and writes it on to standard error.
class StderrCapture
{
public:
    // The redirection is made on the descriptor, so it also catches output that bypasses this
    // program's stderr stream. The flush comes first, so that text buffered earlier still goes to
    // the old target. If no temporary file can be made, standard error stays as it is and Take()
    // gives an empty text.
    StderrCapture() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file != nullptr)
            ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // Does nothing after a Take(); it matters when a failed assertion leaves the test before
        // that, as standard error would otherwise stay redirected.
        Restore();
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    std::string Take()
    {
        // Restoring first ends the capture, and it lets the echo at the end reach the real
        // standard error instead of the file being read.
        Restore();
        std::string text;
        if (m_file == nullptr)
            return text;
        // The duplicated descriptor shares its file position with m_file, so after the writes the
        // position is at the end and reading must start over.
        std::rewind(m_file);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, n);
        std::fputs(text.c_str(), stderr); // still in the test's log
        return text;
    }

private:
    void Restore()
    {
        // A negative m_saved means that there is nothing to restore, which makes a second call
        // harmless.
        if (m_saved < 0)
            return;
        // Flushed while still redirected, so buffered text ends up in the file and not on the
        // restored target.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};

class BubbleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The icons are "memory:" files inside HTML pages, so the file system and image handlers
        // and the images themselves must be there before a bubble is made.
        RegisterFileSystemsAndImages();
        AddEmbeddedImages();
        WTMsgBubble::SetTickIntervalForTests(1);
        // Replaces the real mouse pointer by m_pointer, so a test decides when the pointer rests
        // on a bubble and the machine's own pointer has no say.
        WTMsgBubble::SetPointerSourceForTests([this] { return m_pointer; });
        m_frame = new wxFrame(nullptr, wxID_ANY, "bubbles", wxPoint(50, 50), wxSize(720, 500));
        m_area = new WTBubbleArea(m_frame);
        m_frame->Show();
        test::PumpFor(30);
        // Runs before the area's own handler, which destroys the bubble: what a test wants to
        // know about a closed bubble is noted here.
        m_area->Bind(WTEVT_BUBBLE_CLOSED, [this](WTEvent& e) {
            ++m_closedEvents;
            if (auto* bubble = dynamic_cast<WTMsgBubble*>(e.GetEventObject()))
                m_remainingAtClose = bubble->GetRemaining();
            // Without the Skip the event would end here, and the area would keep the closed
            // bubble.
            e.Skip();
        });
    }
    void TearDown() override
    {
        // Destroying a top-level window is deferred to the event loop, so the pumping that follows
        // lets it happen while the test's settings still hold. The pointer source captures this
        // fixture and must be cleared before the fixture goes.
        m_frame->Destroy();
        test::PumpFor(20);
        WTMsgBubble::SetTickIntervalForTests(0);
        WTMsgBubble::SetPointerSourceForTests(nullptr);
    }
    WTMsgBubble* Add(int level, const wxString& text)
    {
        auto* bubble = new WTMsgBubble(m_area, level, text);
        m_area->AddBubble(bubble);
        return bubble;
    }

    wxFrame* m_frame = nullptr;
    WTBubbleArea* m_area = nullptr;
    // Far off the screen, so that by default no bubble is held open.
    wxPoint m_pointer{-1000, -1000};
    int m_closedEvents = 0;
    int m_remainingAtClose = 0;
};

} // namespace

TEST_F(BubbleTest, BuiltInImagesAreRealPngs)
{
    wxFileSystem fs;
    for (const char* name : {"memory:warning.png", "memory:error.png", "memory:message.png"}) {
        std::unique_ptr<wxFSFile> file(fs.OpenFile(name));
        ASSERT_TRUE(file) << name;
        wxImage image(*file->GetStream(), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk()) << name;
        EXPECT_EQ(image.GetWidth(), 32);
        EXPECT_EQ(image.GetHeight(), 32);
        EXPECT_TRUE(image.HasAlpha());
    }
}

TEST_F(BubbleTest, PageColourHasTwoHexDigitsPerChannelAndIconByLevel)
{
    const wxString page = WTMsgBubble::BuildPage("memory:error.png", "<b>x</b>",
                                                 wxColour(0, 10, 255), wxColour(1, 2, 3));
    // A channel below 16 needs its leading zero: 0, 10, 255 gives 00, 0a, ff, where unpadded
    // digits would shrink to "#0aff".
    EXPECT_TRUE(page.Contains("bgcolor=\"#000aff\"")) << page;
    EXPECT_TRUE(page.Contains("text=\"#010203\""));
    EXPECT_TRUE(page.Contains("<img src=\"memory:error.png\">"));
    EXPECT_TRUE(page.Contains("<td><b>x</b></td>"));
    EXPECT_EQ(WTMsgBubble::IconForLevel(0), "memory:error.png");
    EXPECT_EQ(WTMsgBubble::IconForLevel(1), "memory:warning.png");
    EXPECT_EQ(WTMsgBubble::IconForLevel(2), "memory:message.png");
    // A level past the known three gives an empty name instead of some default icon.
    EXPECT_EQ(WTMsgBubble::IconForLevel(3), "");
}

TEST_F(BubbleTest, GrowsKeepingItsBottomThenClosesByItselfAndIsRemoved)
{
    WTMsgBubble* bubble = Add(2, "hello");
    // The lower edge of the area on the screen; the bubble stands on it from the start and grows
    // upwards only.
    const int bottom = m_area->ClientToScreen(wxPoint(0, m_area->GetClientSize().y)).y;
    EXPECT_EQ(bubble->GetBottomLeft().y, bottom);
    ASSERT_TRUE(PumpUntil([&] { return bubble->GetGrownHeight() == WTMsgBubble::kFullHeight; }));
    EXPECT_EQ(bubble->GetBottomLeft().y, bottom);
    // The window system catches up with the last move.
    EXPECT_TRUE(PumpUntil([&] {
        const wxRect r = bubble->GetScreenRect();
        return r.y + r.height == bottom && r.height == WTMsgBubble::kFullHeight;
    }));
    ASSERT_TRUE(PumpUntil([&] { return m_closedEvents == 1; }));
    EXPECT_TRUE(m_area->GetBubbles().empty());
    // The remaining time had run below zero, so the bubble closed because its time was up.
    EXPECT_LT(m_remainingAtClose, 0);
}

TEST_F(BubbleTest, PointerOnTheBubbleHoldsItOpenAndRefillsTheGauge)
{
    WTMsgBubble* bubble = Add(1, "stay");
    // Some of the time has to be used up first, otherwise the refilling below could not be told
    // from a bubble that never counted down.
    ASSERT_TRUE(PumpUntil([&] { return bubble->GetRemaining() < 3000; }));
    // Five pixels inside the upper left corner; as the bubble keeps its bottom while growing, the
    // point stays on it.
    m_pointer = bubble->GetScreenRect().GetPosition() + wxPoint(5, 5);
    // Refilled step by step: as many ticks as that takes, however slowly they come.
    EXPECT_TRUE(PumpUntil([&] { return bubble->GetRemaining() == WTMsgBubble::kLifetimeMs; }));
    // With the fast ticks, a countdown that still ran would show within this time.
    test::PumpFor(100);
    EXPECT_EQ(m_closedEvents, 0);
    EXPECT_EQ(bubble->GetRemaining(), WTMsgBubble::kLifetimeMs);
    EXPECT_EQ(bubble->GetGauge()->GetValue(), WTMsgBubble::kLifetimeMs);
    // Taking the pointer away must start the countdown again, up to the closing.
    m_pointer = wxPoint(-1000, -1000);
    ASSERT_TRUE(PumpUntil([&] { return m_closedEvents == 1; }));
}

TEST_F(BubbleTest, ClickClosesAtOnce)
{
    // Gives up the fixture's fast ticks, so that it is the click that closes the bubble and not
    // its lifetime.
    WTMsgBubble::SetTickIntervalForTests(0);
    WTMsgBubble* bubble = Add(0, "click me");
    wxMouseEvent up(wxEVT_LEFT_UP);
    // The click goes to the gauge, not to the bubble: wxWidgets does not pass mouse events up to
    // the parent, so the bubble has to listen on its child windows as well.
    bubble->GetGauge()->GetEventHandler()->ProcessEvent(up);
    EXPECT_TRUE(bubble->IsClosing());
    EXPECT_FALSE(bubble->IsShown());
    // Closing has two stages: the bubble is marked and hidden within the click, but the closed
    // event, on which the area drops it, comes later through the event loop.
    ASSERT_TRUE(PumpUntil([&] { return m_closedEvents == 1; }));
    EXPECT_TRUE(m_area->GetBubbles().empty());
}

TEST_F(BubbleTest, ThreeBubblesFillRowsFromTheLeftAndMoveLeftWhenTheFirstCloses)
{
    WTMsgBubble::SetTickIntervalForTests(0);
    // Bubbles stand 301 pixels apart, so two take 602 of the 700 and the 98 left are too few for a
    // third, which starts the next row.
    m_area->SetSize(700, 400);
    WTMsgBubble* a = Add(0, "a");
    WTMsgBubble* b = Add(1, "b");
    WTMsgBubble* c = Add(2, "c");
    const wxPoint origin = m_area->ClientToScreen(wxPoint(0, 0));
    const int bottom = origin.y + m_area->GetClientSize().y;
    EXPECT_EQ(a->GetBottomLeft(), wxPoint(origin.x, bottom));
    EXPECT_EQ(b->GetBottomLeft(), wxPoint(origin.x + 301, bottom));
    EXPECT_EQ(a->GetFullHeight(), WTMsgBubble::kFullHeight) << "a short text keeps the least height";
    EXPECT_EQ(c->GetBottomLeft(), wxPoint(origin.x, bottom - WTMsgBubble::kFullHeight - WTBubbleArea::kRowGap));

    a->CloseBubble();
    ASSERT_TRUE(PumpUntil([&] { return m_area->GetBubbles().size() == 2; }));
    // The remaining bubbles are placed anew in their order: b takes the first place and c comes
    // down from the second row into the place b had.
    EXPECT_EQ(b->GetBottomLeft(), wxPoint(origin.x, bottom));
    EXPECT_EQ(c->GetBottomLeft(), wxPoint(origin.x + 301, bottom));
}

TEST_F(BubbleTest, LinkClickReachesTheAreaAndDoesNotClose)
{
    WTMsgBubble::SetTickIntervalForTests(0);
    WTMsgBubble* bubble = Add(1, "see <a href=\"help://restricted\">help</a>");
    wxString href;
    m_area->Bind(wxEVT_HTML_LINK_CLICKED,
                 [&](wxHtmlLinkEvent& e) { href = e.GetLinkInfo().GetHref(); });
    // The event carries the view's id, as a real click's would, and is sent to the view, so it has
    // to find its own way out to the area.
    wxHtmlLinkEvent click(bubble->GetHtmlView()->GetId(), wxHtmlLinkInfo("help://restricted"));
    bubble->GetHtmlView()->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(PumpUntil([&] { return !href.empty(); }));
    EXPECT_EQ(href, "help://restricted");
    EXPECT_FALSE(bubble->IsClosing());
}

TEST_F(BubbleTest, GrowsAndShrinksItsViewWithoutToolkitComplaints)
{
    // Capturing starts before the bubble exists, so complaints made while it is created count too.
    StderrCapture capture;
    WTMsgBubble* bubble = Add(0, "a message that grows without complaints");
    ASSERT_TRUE(PumpUntil([&] { return bubble->GetGrownHeight() == WTMsgBubble::kFullHeight; }));
    test::PumpFor(50);
    // A second bubble while the first is grown: restacking moves both.
    Add(1, "another");
    test::PumpFor(200);
    const std::string complaints = capture.Take();
    EXPECT_EQ(complaints.find("CRITICAL"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("WARNING"), std::string::npos) << complaints;
}

// The firmware warning is longer than the least height holds: the bubble grows to its wrapped
// text (no scroll bar), and its row is as high as it; the row above stands on it.
TEST_F(BubbleTest, ALongTextMakesItsBubbleAndItsRowTallerAndIsShownWhole)
{
    WTMsgBubble::SetTickIntervalForTests(0);
    m_area->SetSize(700, 480);
    const wxString text =
        "For the detected device: KMX8, SN: 12345 | Firmware: 4.066 we recommend a newer firmware of "
        "version 4.100 or higher. Please contact your distributor for an update. Some functions may "
        "not work as expected with the firmware the instrument has now.";
    WTMsgBubble* a = Add(2, "short");
    WTMsgBubble* b = Add(1, text);
    WTMsgBubble* c = Add(2, "above");
    // The short bubble shares the row but is not stretched to its neighbour's height.
    EXPECT_EQ(a->GetFullHeight(), WTMsgBubble::kFullHeight);
    EXPECT_GT(b->GetFullHeight(), WTMsgBubble::kFullHeight);
    EXPECT_LE(b->GetFullHeight(), WTMsgBubble::kMaxHeight);
    const wxPoint origin = m_area->ClientToScreen(wxPoint(0, 0));
    const int bottom = origin.y + m_area->GetClientSize().y;
    // The second row stands on the tallest bubble of the first, which is b; measured from a, it
    // would cover part of the long text.
    EXPECT_EQ(c->GetBottomLeft(), wxPoint(origin.x, bottom - b->GetFullHeight() - WTBubbleArea::kRowGap));

    // The pointer rests on the long one (it keeps its bottom edge while it grows), so it stays.
    m_pointer = b->GetBottomLeft() + wxPoint(20, -5);
    ASSERT_TRUE(PumpUntil([&] { return b->GetGrownHeight() == b->GetFullHeight(); }));
    // The view's size may follow the bubble's a little later, and the text can only be measured
    // against the final view.
    ASSERT_TRUE(PumpUntil([&] { return b->GetHtmlView()->GetSize().y == b->GetClientSize().y; }));
    const wxHtmlContainerCell* page = b->GetHtmlView()->GetInternalRepresentation();
    ASSERT_NE(page, nullptr);
    // A page no higher than its view needs no scroll bar.
    EXPECT_LE(page->GetHeight(), b->GetHtmlView()->GetClientSize().y) << "the text is cut off or scrolls";
    m_pointer = wxPoint(-1000, -1000);
}

// Rows that do not fit a small area stay inside it: no bubble reaches above its top (where the
// frame's menu and tool bar are).
TEST_F(BubbleTest, InASmallAreaNoRowReachesAboveItsTop)
{
    WTMsgBubble::SetTickIntervalForTests(0);
    // At 320 pixels wide the area has room for one bubble a row, so five bubbles ask for five
    // rows.
    m_area->SetSize(320, 250);
    std::vector<WTMsgBubble*> bubbles;
    for (int i = 0; i < 5; ++i)
        bubbles.push_back(Add(i % 3, wxString::Format("message %d", i)));
    const int top = m_area->ClientToScreen(wxPoint(0, 0)).y;
    const int bottom = top + m_area->GetClientSize().y;
    for (WTMsgBubble* bubble : bubbles) {
        const int y = bubble->GetBottomLeft().y;
        EXPECT_GE(y - bubble->GetFullHeight(), top) << bubble->GetText();
        EXPECT_LE(y, bottom) << bubble->GetText();
    }
    EXPECT_EQ(bubbles[0]->GetBottomLeft().y, bottom);
    // The second bubble still gets a proper row of its own; piling all of them at the bottom would
    // pass the range checks above but fail here.
    EXPECT_EQ(bubbles[1]->GetBottomLeft().y, bottom - WTMsgBubble::kFullHeight - WTBubbleArea::kRowGap);
}

// A word wider than the text column (a link's path, a file name) is broken where it fits,
// preferably after a separator, instead of widening the page past the view, which cut off the
// end of that word and of every other line. Words that fit, markup and entities stay as they
// were.
TEST_F(BubbleTest, AWordWiderThanTheViewIsBrokenInsteadOfCutOff)
{
    const wxString path = "/tmp/wattora-run.z2ZOO0/a-rather-long-directory-name/ttyKMXSIM";
    const struct
    {
        wxString text;
        wxString kept; // must stay on the page as written
    } cases[] = {
        {"Found device: OVK, KMX8, 12345, 4.066 at " + path + ", 38400 baud", "Found device: OVK,"},
        {"For the detected device <b>OVK, KMX8</b> at " + path + " we recommend &amp; more",
         "<b>OVK, KMX8</b>"},
        {"Nospacesatallinthisverylongwordthatgoesonandonpastanybubblewidthwhatsoeverreally", ""},
        {"short words only, nothing to break", "short words only, nothing to break"},
    };
    for (const auto& c : cases) {
        WTMsgBubble* bubble = Add(1, c.text);
        const wxHtmlContainerCell* page = bubble->GetHtmlView()->GetInternalRepresentation();
        ASSERT_NE(page, nullptr);
        // The page grows to its widest unbreakable piece, so a page within the view's width proves
        // that nothing is cut off at the right.
        EXPECT_LE(page->GetWidth(), bubble->GetHtmlView()->GetClientSize().x) << c.text;
        // Taking the breaks out again must give back the original text, which shows that breaks
        // were the only thing added.
        wxString shown = bubble->GetPage();
        shown.Replace("<br>", "");
        EXPECT_NE(shown.Find(c.text), wxNOT_FOUND)
            << "the text changed beyond its breaks: " << shown;
        // Looked for in the page with its breaks still in, so this part must have stayed in one
        // piece.
        if (!c.kept.empty()) {
            EXPECT_NE(bubble->GetPage().Find(c.kept), wxNOT_FOUND) << bubble->GetPage();
        }
        EXPECT_EQ(bubble->GetText(), c.text);
        bubble->CloseBubble();
    }
}

TEST(BubbleBreakLongWords, BreaksAfterTheLastSeparatorThatFitsAndKeepsMarkupWhole)
{
    // Ten pixels a shown character: a budget of 60 holds six.
    const auto measure = [](const wxString& text) { return static_cast<int>(text.length()) * 10; };
    // With six characters a line, "/a/bb/ccc/dddd" breaks after "/a/bb/"; the next six, "ccc/dd",
    // go back to the separator, giving "ccc/", and "dddd" fits. Without a separator the cut comes
    // at six exactly. An entity counts as one character, so "a&amp;bcde" is a full line, and the
    // slashes inside a tag are no place to break.
    const struct
    {
        const char* markup;
        const char* broken;
    } cases[] = {
        {"see /a/bb/ccc/dddd now", "see /a/bb/<br>ccc/<br>dddd now"},
        {"abcdefghijklm", "abcdef<br>ghijkl<br>m"},
        {"a&amp;bcdefghi", "a&amp;bcde<br>fghi"},
        {"<b>abcdefgh</b> <a href=\"help://x/y/z\">ok</a>",
         "<b>abcdef<br>gh</b> <a href=\"help://x/y/z\">ok</a>"},
        {"fits: sixsix", "fits: sixsix"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WTMsgBubble::BreakLongWords(c.markup, 60, measure), wxString(c.broken))
            << c.markup;
    // The words show 1, 4 and 3 characters, so "abcd" is the widest with 40; counted as written,
    // "ab&amp;" would wrongly win with 70.
    EXPECT_EQ(WTMsgBubble::WidestWord("a <b>abcd</b> ab&amp;", measure), 40);
}
