// The widgets of each element kind, built from the simulator's four pages, and the command
// each widget's change makes.
#include "dialogdesc/tests/KMXDTestLog.h"
#include "dialogdesc/tests/gui/RemoteTestUtil.h"
#include "dialogdesc/dialog/wxKMXDPanel.h"
#include "dialogdesc/dialog/wxKmxTextCtrl.h"

#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

using namespace remotetest;

namespace {

// Fixture with a fresh log, frame, sink and simulator for each test. Panels are built as children
// of the sink, so the actions of their widgets arrive there and the tests can read them back.
class KMXDWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetActiveTarget hands back the target it replaces. It is kept because the new target is
        // a member of this fixture and must not stay active once the fixture is gone.
        m_previous = wxLog::SetActiveTarget(&log);
        frame = new wxFrame(nullptr, wxID_ANY, "widgets");
        sink = new ActionSink(frame);
        frame->Show();
    }
    void TearDown() override
    {
        // A top-level window is only marked for deletion by Destroy and goes when events are next
        // processed. Pumping comes before the log target is put back, so messages logged while the
        // windows die still land in this test's log.
        frame->Destroy();
        PumpEvents();
        wxLog::SetActiveTarget(m_previous);
    }
    static void PumpEvents() { ovk::test::PumpFor(20); }

    // Parses the text into a new panel and returns that panel even when the parse fails, so
    // callers must look at built. Each call overwrites built, which then speaks for the latest
    // panel only.
    wxKMXDPanel* Build(const std::string& text)
    {
        auto* panel = new wxKMXDPanel(sink);
        built = panel->Parse(text.c_str());
        return panel;
    }

    KMXDErrorLog log;
    wxFrame* frame = nullptr;
    ActionSink* sink = nullptr;
    // A KMX6: its Measure page has every kind of element (the KMX8 synchronises to a channel
    // chosen from a list where the others have a check box).
    ovk::KMXSimCore core{[] {
        ovk::KMXSimCore::Options o;
        o.model = "KMX6";
        return o;
    }()};
    bool built = false;

private:
    wxLog* m_previous = nullptr;
};

TEST_F(KMXDWidgets, TheMeasurePageBuildsItsTreeWithIdsValuesAndBounds)
{
    wxKMXDPanel* panel = Build(Describe(core, 13));
    ASSERT_TRUE(built) << ::testing::PrintToString(log.errors);
    auto* mode = Widget<wxChoice>(panel, 10);
    ASSERT_NE(mode, nullptr);
    // A window id is the element's id plus 20000, so element 10 becomes 20010. The same sum gives
    // the 20000 of the texts further down, whose id counts as 0.
    EXPECT_EQ(mode->GetId(), 20010);
    EXPECT_EQ(mode->GetName(), "choice");
    EXPECT_EQ(mode->GetCount(), 5u);
    EXPECT_EQ(mode->GetSelection(), 0);
    EXPECT_EQ(mode->GetString(3), "Harmonics");
    auto* cycle = Widget<wxKmxTextCtrl>(panel, 11);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->GetValue(), "0.1") << "the cycle time the simulator starts with";
    EXPECT_TRUE(cycle->HasFlag(wxTE_PROCESS_ENTER));
    auto* aver = Widget<wxKmxBoundedTextCtrl>(panel, 12);
    ASSERT_NE(aver, nullptr);
    EXPECT_EQ(aver->GetValue(), "16");
    // The bounds come from the description and are held by the control itself; the later tests
    // rely on the 64 when they enter 250 and 500.
    EXPECT_EQ(aver->GetMin(), 1);
    EXPECT_EQ(aver->GetMax(), 64);
    auto* sync = Widget<wxCheckBox>(panel, 13);
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->GetValue()) << "a fresh instrument is not synchronised";
    auto* button = Widget<wxButton>(panel, 14);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Measuring defaults");

    // Layout: the vertical top sizer, its grid child stretched by W=1 across, borders of 2.
    auto* top = dynamic_cast<wxBoxSizer*>(panel->GetSizer());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetOrientation(), wxVERTICAL);
    // The cast picks the index overload of GetItem: a plain literal 0 would also match the
    // overloads that take a window or sizer pointer.
    wxSizerItem* grid = top->GetItem(static_cast<size_t>(0));
    ASSERT_TRUE(grid->IsSizer());
    EXPECT_EQ(grid->GetProportion(), 0);
    EXPECT_TRUE(grid->GetFlag() & wxEXPAND);
    EXPECT_EQ(grid->GetBorder(), 2);
    auto* flex = dynamic_cast<wxFlexGridSizer*>(grid->GetSizer());
    ASSERT_NE(flex, nullptr);
    EXPECT_EQ(flex->GetCols(), 2);
    // Columns count from 0, so this is the second one, the column beside the labels.
    EXPECT_TRUE(flex->IsColGrowable(1));
    // Texts without an ID all get the window id 20000.
    auto* label = dynamic_cast<wxStaticText*>(flex->GetItem(static_cast<size_t>(0))->GetWindow());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetId(), 20000);
}

TEST_F(KMXDWidgets, TheRangesPageNestsANotebookWhosePagesFollowTheState)
{
    // The state has to change before Describe is called, because the page text is made from the
    // simulator's state at that moment.
    core.ChangeOnPanel("IAM1", "1");
    wxKMXDPanel* panel = Build(Describe(core, 14));
    ASSERT_TRUE(built) << ::testing::PrintToString(log.errors);
    auto* book = Widget<wxNotebook>(panel, 101);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetName(), "KMXDHNotebook");
    ASSERT_EQ(book->GetPageCount(), 2u);
    EXPECT_EQ(book->GetPageText(0), "Voltage");
    EXPECT_EQ(book->GetSelection(), 0);
    auto* range = Widget<wxChoice>(panel, 112);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetSelection(), 1); // 300 V
    // The current range is chosen automatically: a text stands in place of the choice.
    EXPECT_EQ(wxWindow::FindWindowById(KMXDWindowId(122), panel), nullptr);
    auto* automatic = Widget<wxStaticText>(panel, 121);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->GetLabel(), "chosen by the instrument");
    EXPECT_TRUE(Widget<wxCheckBox>(panel, 120)->GetValue());
}

TEST_F(KMXDWidgets, MiscAndIoPagesCarryDateTimeMultilineAndBounds)
{
    // The clock counts microseconds since 1970, hence the 64-bit factor. 1229646600 seconds are
    // 14232 whole days and 1800 seconds, which gives the 00:30:00 expected below.
    core.SetClock([] { return int64_t{1229646600} * 1000000; }); // 19.12.2008 00:30 UTC
    wxKMXDPanel* misc = Build(Describe(core, 15));
    ASSERT_TRUE(built) << ::testing::PrintToString(log.errors);
    EXPECT_EQ(Widget<wxKmxTextCtrl>(misc, 210)->GetValue(), "19.12.2008");
    EXPECT_EQ(Widget<wxKmxTextCtrl>(misc, 211)->GetValue(), "00:30:00");
    wxKMXDPanel* io = Build(Describe(core, 16));
    // This checks the second page only; the result for the first was asserted before Build
    // replaced it.
    ASSERT_TRUE(built) << ::testing::PrintToString(log.errors);
    EXPECT_EQ(Widget<wxChoice>(io, 310)->GetSelection(), 2); // 38400
    EXPECT_EQ(Widget<wxKmxBoundedTextCtrl>(io, 311)->GetMax(), 30);
}

TEST_F(KMXDWidgets, EnabledFlagsMultilineAndBoxLayoutRules)
{
    // In this horizontal box W works along the box and becomes the proportion, while H works
    // across it and becomes wxEXPAND. The input sets both; the button sets neither and so must not
    // carry the expand flag.
    wxKMXDPanel* panel = Build("BOXSIZER ORIENT=0 CHILDREN=3\n"
                               "  INPUT ID=1 MULTILINE=1 W=1 H=1\n"
                               "  BUTTON ID=2 LABEL=x ENABLED=0 BORDER=7\n"
                               "  NOTEBOOK ID=3 ACTIVE=0 ENABLED=0 CHILDREN=1\n"
                               "    NBPAGE ID=4 LABEL=p CHILDREN=0\n");
    ASSERT_TRUE(built) << ::testing::PrintToString(log.errors);
    wxSizer* top = panel->GetSizer();
    wxSizerItem* input = top->GetItem(static_cast<size_t>(0));
    EXPECT_EQ(input->GetProportion(), 1);
    EXPECT_TRUE(input->GetFlag() & wxEXPAND);
    EXPECT_TRUE(Widget<wxTextCtrl>(panel, 1)->IsMultiLine());
    wxSizerItem* button = top->GetItem(1);
    EXPECT_EQ(button->GetBorder(), 7);
    EXPECT_FALSE(button->GetFlag() & wxEXPAND);
    EXPECT_FALSE(Widget<wxButton>(panel, 2)->IsEnabled());
    EXPECT_FALSE(Widget<wxNotebook>(panel, 3)->IsEnabled());
    EXPECT_EQ(Widget<wxNotebook>(panel, 3)->GetPageCount(), 1u);
}

TEST_F(KMXDWidgets, AWidgetAsTopElementIsRefused)
{
    Build("BUTTON ID=1 LABEL=x\n");
    EXPECT_FALSE(built);
    EXPECT_EQ(log.errors.back(), "The first element must be a sizer");
    Build("");
    EXPECT_TRUE(built); // an empty description gives an empty page
}

// Changes are queued as actions and reach the sink only when events are pumped, in the order they
// were made. Texts, refusals and senders are parallel lists with one entry per action. Eleven
// changes are made here, but the choice without a selection sends nothing, so ten entries are
// expected.
TEST_F(KMXDWidgets, EachKindsChangeBecomesItsCommand)
{
    wxKMXDPanel* measure = Build(Describe(core, 13));
    wxKMXDPanel* misc = Build(Describe(core, 15));
    ASSERT_TRUE(built);
    Choose(Widget<wxChoice>(measure, 10), 3);
    Choose(Widget<wxChoice>(measure, 10), -1);      // no selection: nothing
    Enter(Widget<wxTextCtrl>(measure, 11), "1,25"); // INPUT: ',' becomes '.'
    Enter(Widget<wxTextCtrl>(measure, 12), "250");  // SPIN: clamped to 64 first
    Tick(Widget<wxCheckBox>(measure, 13), true);
    Click(Widget<wxButton>(measure, 14));
    // Day, month and year are turned round on the way to the command: 24.12.2008 is sent as DATE
    // 2008,12,24.
    Enter(Widget<wxTextCtrl>(misc, 210), "24.12.2008");
    Enter(Widget<wxTextCtrl>(misc, 211), "12:30:00");
    // The literal is split after the umlaut because a hex escape takes in every hex digit that
    // follows, and the f of the next word is one.
    Enter(Widget<wxTextCtrl>(misc, 213), wxString::FromUTF8("Pr\xc3\xbc" "fstand 3"));
    // This text and the incomplete date below are refused. A refusal still arrives as an action,
    // with an empty command and a reason, which accounts for the two empty strings at the end of
    // the expected list.
    Enter(Widget<wxTextCtrl>(misc, 213), "x;*RST");
    Enter(Widget<wxTextCtrl>(misc, 210), "24.12");
    PumpEvents();
    const std::vector<wxString> expected = {"MODE 3",          "CYCL 1.25",     "AVER 64",
                                            "SYNC 1",          "!MDEF",         "DATE 2008,12,24",
                                            "TIME 12,30,00",   wxString::FromUTF8("UTXT \"Pr\xc3\xbc" "fstand 3\""), "", ""};
    EXPECT_EQ(sink->texts, expected);
    // The sizes must agree before entries 8 and 9 are read, so this stops the test on a mismatch.
    ASSERT_EQ(sink->refusals.size(), expected.size());
    EXPECT_FALSE(sink->refusals[8].empty());
    EXPECT_FALSE(sink->refusals[9].empty());
    EXPECT_EQ(Widget<wxTextCtrl>(measure, 12)->GetValue(), "64"); // what was sent is shown
    EXPECT_EQ(sink->senders[0], Widget<wxChoice>(measure, 10));
}

TEST_F(KMXDWidgets, AnActionWhoseWidgetWentCarriesNoSender)
{
    wxKMXDPanel* panel = Build(Describe(core, 13));
    ASSERT_TRUE(built);
    Click(Widget<wxButton>(panel, 14));
    // A child window is deleted at once by Destroy, whereas the click's action is still waiting in
    // the queue. The action must still arrive, but with a null sender and not a pointer to the
    // deleted button.
    panel->Destroy(); // a rebuild takes the widget before the queued action arrives
    PumpEvents();
    ASSERT_EQ(sink->senders.size(), 1u);
    EXPECT_EQ(sink->senders[0], nullptr);
}

TEST_F(KMXDWidgets, TextControlsShowTheEditedStateAndTheSpinDropsWhatIsNoNumber)
{
    wxKMXDPanel* panel = Build(Describe(core, 13));
    ASSERT_TRUE(built);
    auto* input = Widget<wxKmxTextCtrl>(panel, 11);
    // Hands a character event straight to the control's handlers, so the test needs neither
    // keyboard focus nor real key presses.
    auto key = [](wxWindow* w, int code) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.SetEventObject(w);
        w->ProcessWindowEvent(event);
    };
    key(input, 'a');
    EXPECT_TRUE(input->IsEdited());
    EXPECT_EQ(input->GetBackgroundColour(), wxColour(255, 255, 128));
    // Tab does not commit the text, so the edited mark has to survive it; Return is what clears
    // the mark and brings back the white background.
    key(input, WXK_TAB);
    EXPECT_TRUE(input->IsEdited());
    key(input, WXK_RETURN);
    EXPECT_FALSE(input->IsEdited());
    EXPECT_EQ(input->GetBackgroundColour(), wxColour(255, 255, 255));

    auto* spin = Widget<wxKmxBoundedTextCtrl>(panel, 12);
    // A letter can't be part of a number: the spin swallows it and stays unedited, while the digit
    // after it counts as an edit.
    key(spin, 'x');
    EXPECT_FALSE(spin->IsEdited());
    key(spin, '7');
    EXPECT_TRUE(spin->IsEdited());
    // ChangeValue replaces the text without sending a text event. Return then clamps 500 to the
    // maximum of 64 and ends the edit begun by the 7.
    spin->ChangeValue("500");
    key(spin, WXK_RETURN);
    EXPECT_EQ(spin->GetValue(), "64");
    EXPECT_FALSE(spin->IsEdited());
}

} // namespace
