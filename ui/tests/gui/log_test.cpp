#include "tests/support/WTGuiTestUtil.h"
#include "ui/WTBubbleArea.h"
#include "ui/WTEmbeddedImages.h"
#include "ui/WTLog.h"
#include "ui/WTLogList.h"
#include "ui/WTLogWnd.h"
#include "ui/WTMsgBubble.h"
#include "ui/WTStartFrame.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <thread>

using namespace ovk;
using ovk::test::PumpUntil;

namespace {

// A shown placeholder main frame as the application's top window, hooks on, bubbles that
// never see the pointer.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFileSystemsAndImages();
        AddEmbeddedImages();
        WTTestHooks::Activate();
        WTMsgBubble::SetPointerSourceForTests([] { return wxPoint(-1000, -1000); });
        m_frame = new WTStartFrame();
        m_frame->Show();
        wxTheApp->SetTopWindow(m_frame);
        test::PumpFor(20);
    }
    void TearDown() override
    {
        m_frame->Destroy();
        wxTheApp->SetTopWindow(nullptr);
        test::PumpFor(20);
        WTMsgBubble::SetPointerSourceForTests(nullptr);
        WTMsgBubble::SetTickIntervalForTests(0);
        WTTestHooks::Deactivate();
    }
    std::deque<WTLogEntry>& Entries() { return m_frame->GetLogWindow()->GetEntries(); }
    size_t Bubbles() { return m_frame->GetBubbleArea()->GetBubbles().size(); }

    WTStartFrame* m_frame = nullptr;
};

} // namespace

TEST_F(LogTest, EntryAppearsOnlyAfterTheCurrentHandlerReturned)
{
    WTLog::Message("one");
    WTLog::Debug("two");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Bubbles(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Entries().size() == 2; }));
    EXPECT_EQ(Entries()[0].text, "one");
    EXPECT_EQ(Entries()[0].level, WTLog::kMessage);
    EXPECT_EQ(Entries()[1].level, WTLog::kDebug);
    // Each entry says when it came, to the second, in local time.
    wxDateTime when;
    wxString::const_iterator end;
    ASSERT_TRUE(when.ParseFormat(Entries()[0].stamp, "%H:%M:%S", wxDateTime::Today(), &end)) << Entries()[0].stamp;
    EXPECT_TRUE(end == Entries()[0].stamp.end());
    const long apart = std::abs((wxDateTime::Now() - when).GetSeconds().ToLong()) % 86400;
    EXPECT_LE(std::min(apart, 86400 - apart), 5) << Entries()[0].stamp; // also across midnight
}

TEST_F(LogTest, EveryLevelMakesARowOnlyZeroToTwoMakeBubblesBoxesAreAnswered)
{
    WTLog::Error("e");
    WTLog::Warning("w");
    WTLog::Message("m");
    WTLog::ErrorBox("eb");
    WTLog::WarningBox("wb");
    WTLog::Debug("d");
    ASSERT_TRUE(PumpUntil([&] { return Entries().size() == 6; }));
    EXPECT_EQ(Bubbles(), 3u);
    const auto records = WTTestHooks::TakeRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].caption, "Error");
    EXPECT_EQ(records[0].message, "eb");
    EXPECT_TRUE(records[0].style & wxICON_ERROR);
    EXPECT_EQ(records[1].caption, "Warning");
    EXPECT_TRUE(records[1].style & wxICON_WARNING);
    const auto& bubbles = m_frame->GetBubbleArea()->GetBubbles();
    EXPECT_TRUE(bubbles[0]->GetPage().Contains("memory:error.png"));
    EXPECT_TRUE(bubbles[1]->GetPage().Contains("memory:warning.png"));
    EXPECT_TRUE(bubbles[2]->GetPage().Contains("memory:message.png"));
}

TEST_F(LogTest, DebugIfEnabledFollowsTheSetting)
{
    WTLog::SetDebugEnabled(false);
    WTLog::DebugIfEnabled("hidden");
    WTLog::SetDebugEnabled(true);
    WTLog::DebugIfEnabled("shown");
    WTLog::SetDebugEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !Entries().empty(); }));
    test::PumpFor(20);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].text, "shown");
}

TEST_F(LogTest, ThreeWorkerThreadsEveryEntryOnceInEachThreadsOrder)
{
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                WTLog::Debug(wxString::Format("%d:%d", t, i));
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(PumpUntil([&] { return Entries().size() >= 3 * kPerThread; }));
    test::PumpFor(10);
    ASSERT_EQ(Entries().size(), 3u * kPerThread);
    int next[3] = {0, 0, 0};
    for (const WTLogEntry& entry : Entries()) {
        long t = 0, i = 0;
        ASSERT_TRUE(entry.text.BeforeFirst(':').ToLong(&t));
        ASSERT_TRUE(entry.text.AfterFirst(':').ToLong(&i));
        ASSERT_LT(t, 3);
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = static_cast<int>(i) + 1;
    }
}

TEST_F(LogTest, ErrorBoxFromAWorkerIsAnsweredOnTheGuiThread)
{
    std::thread([] { WTLog::ErrorBox("from worker"); }).join();
    EXPECT_EQ(WTTestHooks::RecordCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return WTTestHooks::RecordCount() == 1; }));
    EXPECT_EQ(WTTestHooks::TakeRecords()[0].message, "from worker");
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(LogTest, ListWrapsAtSeparatorsAndLineFeeds)
{
    WTLogWnd* window = m_frame->GetLogWindow();
    WTLogList* list = window->GetList();
    const int row = list->GetFontCharHeight() + 2;
    // The widths below are the text's; the time stamps' column comes before it.
    const int stamp = list->GetStampWidth();
    ASSERT_GT(stamp, 0);
    window->AddEntry(2, "a\nb");
    window->AddEntry(2, "ab cd");
    window->AddEntry(2, "averyveryverylongwordwithoutanyseparator");
    window->AddEntry(2, "x");

    EXPECT_EQ(list->MeasureEntry(0, stamp + 600), 2 * row + 2);
    EXPECT_EQ(Entries()[0].breaks, std::vector<int>({2}));

    // Ten pixels or less: maximum line length 0.
    EXPECT_EQ(list->MeasureEntry(1, stamp + 10), 3 * row + 2);
    EXPECT_EQ(Entries()[1].breaks, std::vector<int>({0, 3}));
    EXPECT_EQ(list->MeasureEntry(1, stamp + 600), row + 2);

    // A word longer than a line is not broken; the wrap gives it an empty line before it.
    EXPECT_EQ(list->MeasureEntry(2, stamp + 10 + 5 * list->GetFontCharWidth()), 2 * row + 2);
    EXPECT_EQ(Entries()[2].breaks, std::vector<int>({0}));
    EXPECT_EQ(list->MeasureEntry(3, stamp + 600), row + 2);

    // Wrapped to width: 6 characters per line.
    EXPECT_EQ(list->MeasureEntry(1, stamp + 10 + 3 * list->GetFontCharWidth()), 2 * row + 2);
    EXPECT_EQ(Entries()[1].breaks, std::vector<int>({3}));
}

// A row draws what a bubble of its text shows, without the markup; a repeat moves to the end
// with its count and latest time, so the rows stay in the order they last came; a text that
// shows nothing makes no row (and no bubble).
TEST_F(LogTest, RowsShowTextWithoutMarkupInTimeOrderAndNoEmptyRows)
{
    WTLogWnd* window = m_frame->GetLogWindow();
    const struct
    {
        const char* logged;
        const char* shown; // nullptr: no row
    } table[] = {
        {"Starting exclusive mode. <u>You cannot request new values</u>", "Starting exclusive mode. You cannot request new values"},
        {"The connection to the instrument at <i>/dev/ttyS0</i> was lost", "The connection to the instrument at /dev/ttyS0 was lost"},
        {"In <a href=\"help:// restricted\">restricted mode</a> &amp; &lt;b&gt;", "In restricted mode & <b>"},
        {"Search complete.<br>One device found", "Search complete.\nOne device found"},
        {"Search complete.\nNo devices could be found\n", "Search complete.\nNo devices could be found"},
        {"5 < 6 & 7 > 2", "5 < 6 & 7 > 2"},
        {"", nullptr},
        {" \n ", nullptr},
        {"<b></b>", nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.logged);
        const size_t before = Entries().size();
        EXPECT_EQ(window->AddEntry(WTLog::kWarning, row.logged), row.shown != nullptr);
        if (row.shown == nullptr) {
            EXPECT_EQ(Entries().size(), before);
            continue;
        }
        ASSERT_EQ(Entries().size(), before + 1);
        EXPECT_EQ(Entries().back().shown, row.shown);
        EXPECT_EQ(Entries().back().text, row.logged);
    }
    // The rows are measured and drawn from what they show: one line feed, two lines.
    WTLogList* list = window->GetList();
    const size_t twoLines = 3;
    EXPECT_EQ(list->MeasureEntry(twoLines, list->GetStampWidth() + 600), 2 * (list->GetFontCharHeight() + 2) + 2);

    wxCommandEvent clear;
    window->OnClear(clear);
    WTLog::Error("lost <i>A</i>");
    WTLog::Message("found B");
    WTLog::Error("lost <i>A</i>");
    ASSERT_TRUE(PumpUntil([&] { return !Entries().empty() && Entries().back().repeats == 2; }));
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(Entries()[0].message, "found B");
    EXPECT_EQ(Entries()[1].shown, "lost A (2 times)");
    EXPECT_EQ(Entries()[1].text, "lost <i>A</i> (2 times)");
    EXPECT_LE(Entries()[0].stamp, Entries()[1].stamp);
    EXPECT_EQ(list->GetItemCount(), 2u);
    WTLog::Message("<b></b>");
    WTLog::Warning("last");
    WTBubbleArea* area = m_frame->GetBubbleArea();
    ASSERT_TRUE(PumpUntil([&] { return !area->GetBubbles().empty() && area->GetBubbles().back()->GetText() == "last"; }));
    EXPECT_EQ(Entries().size(), 3u);
    std::vector<wxString> texts;
    for (const WTMsgBubble* bubble : area->GetBubbles())
        texts.push_back(bubble->GetText());
    // (In the order the entries were shown: a repeat still waiting was counted there.)
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<wxString>{"found B", "last", "lost <i>A</i>"}))
        << "neither the repeat nor a text that shows nothing opens a bubble";
}

// In the first seconds after a start the bubbles are full of its messages: an error (a lost
// instrument is one) still gets its bubble, the oldest giving way, while a warning or message
// goes to the log window only.
TEST_F(LogTest, AnErrorTakesTheOldestBubblesPlaceWhenAllAreOpen)
{
    WTBubbleArea* area = m_frame->GetBubbleArea();
    for (int i = 0; i < int(WTLog::kMaxBubbles); ++i)
        WTLog::Message(wxString::Format("start-up %d", i));
    WTLog::Warning("a warning when all are open");
    ASSERT_TRUE(PumpUntil([&] { return Entries().size() == WTLog::kMaxBubbles + 1; }));
    ASSERT_EQ(area->GetOpenCount(), WTLog::kMaxBubbles);
    const wxPoint last = area->GetBubbles().back()->GetBottomLeft();

    const wxString lost = "The connection to the instrument at <i>/dev/ttyS0</i> was lost.";
    WTLog::Error(lost);
    ASSERT_TRUE(PumpUntil([&] {
        return Bubbles() == WTLog::kMaxBubbles && area->GetBubbles().back()->GetText() == lost;
    }));
    std::vector<wxString> texts;
    for (const WTMsgBubble* bubble : area->GetBubbles())
        texts.push_back(bubble->GetText());
    EXPECT_EQ(texts, (std::vector<wxString>{"start-up 1", "start-up 2", "start-up 3", lost}));
    EXPECT_EQ(area->GetBubbles().back()->GetBottomLeft(), last) << "the others closed up";
}

TEST_F(LogTest, NewEntriesKeepTheEndInViewUnlessScrolledUpAndClearEmpties)
{
    WTLogWnd* window = m_frame->GetLogWindow();
    window->Show();
    WTLogList* list = window->GetList();
    for (int i = 0; i < 200; ++i)
        window->AddEntry(5, wxString::Format("entry %d", i));
    test::PumpFor(20);
    EXPECT_EQ(list->GetVisibleRowsEnd(), 200u);
    list->ScrollToRow(10);
    window->AddEntry(5, "more");
    EXPECT_EQ(list->GetVisibleRowsBegin(), 10u);
    EXPECT_EQ(list->GetItemCount(), 201u);

    wxCommandEvent clear(wxEVT_BUTTON, WTLogWnd::kClearButtonId);
    window->GetEventHandler()->ProcessEvent(clear);
    EXPECT_EQ(list->GetItemCount(), 0u);
    EXPECT_TRUE(Entries().empty());
    window->AddEntry(0, "fresh");
    EXPECT_EQ(list->GetItemCount(), 1u);
    // "Ok" only hides.
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    window->GetEventHandler()->ProcessEvent(ok);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(LogTest, ShowLogCommandShowsTheWindow)
{
    EXPECT_FALSE(m_frame->GetLogWindow()->IsShown());
    WTTestHooks::PostCommand(WTStartFrame::kShowLogCommand);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->GetLogWindow()->IsShown(); }));
    EXPECT_EQ(m_frame->GetLogWindow()->GetTitle(), "Recent log messages");
}

// What a peer can repeat costs a bounded amount: equal messages count on one row, the log
// keeps its latest rows only, and no more than a few bubbles are open whatever comes.
TEST_F(LogTest, FloodsAreCountedBoundedAndOpenFewBubbles)
{
    std::thread([] {
        for (int i = 0; i < 1000; ++i) {
            WTLog::Warning("A plugin connection of another user (uid 1001) was refused.");
            WTLog::Error("a message broke off");
        }
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return !Entries().empty() && Entries().back().repeats == 1000; }));
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(Entries()[0].text, "A plugin connection of another user (uid 1001) was refused. (1000 times)");
    EXPECT_EQ(Entries()[1].message, "a message broke off");
    EXPECT_EQ(Bubbles(), 2u) << "a repeat opens no bubble";

    const int kDistinct = 3 * int(WTLogWnd::kMaxEntries);
    std::thread([kDistinct] {
        for (int i = 0; i < kDistinct; ++i)
            WTLog::Error(wxString::Format("invalid message %d", i));
    }).join();
    const wxString last = wxString::Format("invalid message %d", kDistinct - 1);
    ASSERT_TRUE(PumpUntil([&] { return Entries().back().text == last; }));
    EXPECT_EQ(Entries().size(), WTLogWnd::kMaxEntries);
    EXPECT_EQ(Entries().front().text, wxString::Format("invalid message %d", kDistinct - int(WTLogWnd::kMaxEntries)));
    // The errors took the bubbles' places; the latest are on screen (in a flood they may come a
    // little after their rows).
    WTBubbleArea* area = m_frame->GetBubbleArea();
    EXPECT_TRUE(PumpUntil([&] { return area->GetBubbles().back()->GetText() == last; }));
    EXPECT_EQ(area->GetOpenCount(), WTLog::kMaxBubbles);
    EXPECT_EQ(m_frame->GetLogWindow()->GetList()->GetItemCount(), WTLogWnd::kMaxEntries);
}

// A flood waits in a bounded queue and reaches the window in order: however many entries come
// before the GUI thread gets to them, at most kMaxWaiting wait (equal ones counted on one,
// `times` counting as that many), a box among them is never dropped, and each waits for the
// box before it.
TEST_F(LogTest, AFloodWaitsBoundedCountedAndInOrder)
{
    WTTestHooks::QueueAnswer(wxOK);
    const int kDistinct = 20 * int(WTLog::kMaxWaiting);
    std::thread([kDistinct] {
        WTLog::WarningBox("before the flood");
        for (int i = 0; i < kDistinct; ++i) {
            WTLog::Error(wxString::Format("flood %d", i));
            WTLog::Error(wxString::Format("flood %d", i)); // counted on the one before
        }
        WTLog::Post(WTLog::kWarning, "refused", 1);
        WTLog::Post(WTLog::kWarning, "refused", 967);
    }).join();
    EXPECT_LE(WTLog::Get().GetWaitingCount(), WTLog::kMaxWaiting);
    const wxString last = wxString::Format("flood %d (2 times)", kDistinct - 1);
    ASSERT_TRUE(PumpUntil([&] { return !Entries().empty() && Entries().back().message == "refused"; }));
    EXPECT_EQ(WTLog::Get().GetWaitingCount(), 0u);
    EXPECT_EQ(Entries().back().text, "refused (968 times)");
    ASSERT_GE(Entries().size(), 2u);
    EXPECT_EQ(Entries()[Entries().size() - 2].text, last);
    const auto boxes = WTTestHooks::TakeRecords();
    ASSERT_EQ(boxes.size(), 1u) << "the box waited in the flood and was shown";
    EXPECT_EQ(boxes[0].message, "before the flood");
    // Rows in posting order after what the queue let through.
    for (size_t k = 1; k + 1 < Entries().size(); ++k)
        if (Entries()[k - 1].message.StartsWith("flood ") && Entries()[k].message.StartsWith("flood ")) {
            long a = 0, b = 0;
            Entries()[k - 1].message.Mid(6).ToLong(&a);
            Entries()[k].message.Mid(6).ToLong(&b);
            ASSERT_LT(a, b) << k;
        }
}
