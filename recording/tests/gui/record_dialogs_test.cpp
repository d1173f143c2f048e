// The record programming dialog with its three pages, and the recording start and end
// dialogs, driven through their controls under Xvfb; modal boxes answered by the test hooks.
#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "recording/dialogs/DigitalInputsPanel.h"
#include "recording/dialogs/MeasuringValuesPanel.h"
#include "recording/dialogs/RecordProgrammingDialog.h"
#include "recording/triggers/RecordingTriggerList.h"
#include "recording/dialogs/StartStopPanel.h"
#include "recording/dialogs/WTPostRecDlg.h"
#include "recording/dialogs/WTRecDlg.h"

#include <wx/fileconf.h>
#include "tests/support/WTGuiTestUtil.h"
#include "tests/support/WTRealKeys.h"
#include "ui/datetime/DateTimeCtrl.h"
#include "ui/datetime/TimeCtrl.h"
#include "ui/datetime/TimeTextCtrl.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>

#include <cstdlib>

using namespace ovk;

namespace {

// Looks a control up by its window name, below the dialog or below one page. The strings in these
// tests must therefore match the names the dialogs give their controls.
template <typename T>
T* Find(wxWindow* parent, const char* name)
{
    return test::FindNamed<T>(parent, name);
}

// The value is the state wanted, not a toggle. The tests read the trigger list straight
// afterwards, so they count on the dialog's handler having run by then.
void Click(wxCheckBox* box, bool value)
{
    test::SetChecked(box, value);
}

// ProcessEvent runs the handler before it returns, so results can be checked on the next line, and
// an answer for a modal box must be queued before the click. The event goes straight to the
// handler, so a disabled button is reached as well.
void Click(wxButton* button)
{
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// wxChoice::SetSelection changes the shown item but sends no event. The event is built by hand so
// that the dialog reacts as it does to a user's choice.
void Choose(wxChoice* choice, int selection)
{
    choice->SetSelection(selection);
    wxCommandEvent ev(wxEVT_CHOICE, choice->GetId());
    ev.SetEventObject(choice);
    ev.SetInt(selection);
    choice->GetEventHandler()->ProcessEvent(ev);
}

// A request without list bounds: first and last are both -1. DATE_MS is passed with channel -1 as
// well, U with channel 1.
WTRequest Plain(const char* name, int channel)
{
    WTRequest r;
    r.Set(name, name, KMXModeSet::FromMask(KMXModeSet::AllModes), 2, "V", channel, -1, -1);
    return r;
}

// A request for a range of list elements on channel 1, both ends included: List("UHARM", 0, 40)
// stands for 41 values and is shown as "UHARM1 (0:40)".
WTRequest List(const char* name, int first, int last)
{
    WTRequest r;
    r.Set(name, name, KMXModeSet::FromMask(KMXModeSet::AllModes), 2, "%", 1, first, last);
    return r;
}

// Gives each test a shown dialog working on an empty trigger list. The dialog gets a pointer to
// the list, so tests can change the program through the controls and read it from the list, or
// fill the list directly and watch the dialog. The list is a member and outlives the dialog, which
// TearDown destroys first.
class RecordDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks must be active before a test can open a modal box: they record it and supply
        // the queued answer, where a real box would wait for a user.
        WTTestHooks::Activate();
        frame = new wxFrame(nullptr, wxID_ANY, "controller", wxPoint(20, 20), wxSize(300, 200));
        frame->Show();
        // 4711 is the id under which the frame later receives the dialog's clock request, so the
        // Bind in TimeSourceAndClockRequest must use the same number.
        dialog = new RecordProgrammingDialog(&triggers, frame, 4711, "Program recording");
        dialog->SetRequestedValues({Plain("DATE_MS", -1), Plain("U", 1), List("UHARM", 0, 40)});
        dialog->Show();
        // PrepareShow proposes the times and sets the lower bounds of the time fields. Tests that
        // read startdatetimectrl start from the state it leaves.
        dialog->PrepareShow();
        test::PumpFor(30);
    }
    void TearDown() override
    {
        // Destroy on a top-level window only schedules its deletion. The pump afterwards lets it
        // happen while the trigger list still exists and the hooks are still active.
        dialog->Destroy();
        frame->Destroy();
        test::PumpFor(10);
        WTTestHooks::Deactivate();
    }
    // Reads the lines the user sees, not the trigger list itself. The list box follows once events
    // were pumped or RefreshTriggerList was called, so do one of these before comparing.
    wxArrayString Listed() { return Find<wxListBox>(dialog, "programmedtriggers")->GetStrings(); }

    RecordingTriggerList triggers;
    wxFrame* frame = nullptr;
    RecordProgrammingDialog* dialog = nullptr;
};

// Walks the first page's three check boxes: ticking one programs its trigger, editing its field
// replaces that trigger, and unticking removes it.
TEST_F(RecordDialogs, StartStopAndDurationProgramTheirTriggers)
{
    auto* start = Find<wxCheckBox>(dialog, "starttimecheck");
    auto* stop = Find<wxCheckBox>(dialog, "stoptimecheck");
    auto* duration = Find<wxCheckBox>(dialog, "durationcheck");
    auto* startCtrl = Find<DateTimeCtrl>(dialog, "startdatetimectrl");
    EXPECT_FALSE(startCtrl->IsEnabled());

    Click(start, true);
    test::PumpFor(20);
    ASSERT_EQ(triggers.GetTimeTriggers().size(), 1u);
    // The trigger takes over the time the control already shows; ticking the box must not move it.
    EXPECT_EQ(triggers.GetTimeTriggers()[0].GetTime(), startCtrl->GetValue());
    EXPECT_TRUE(startCtrl->IsEnabled());
    EXPECT_EQ(Listed().size(), 1u) << "the list follows at once";

    // Changing the time replaces the trigger; the control refuses a time before its bound.
    const wxDateTime later = startCtrl->GetValue() + wxTimeSpan::Hour();
    // SetValue answers 0 for an accepted time and -1 for a refused one. The refused call must
    // leave the control at the accepted time, which is why the trigger below is compared with
    // "later".
    EXPECT_EQ(startCtrl->SetValue(later), 0);
    EXPECT_EQ(startCtrl->SetValue(startCtrl->GetRangeStart() - wxTimeSpan::Second()), -1);
    test::PumpFor(20);
    ASSERT_EQ(triggers.GetTimeTriggers().size(), 1u);
    EXPECT_EQ(triggers.GetTimeTriggers()[0].GetTime(), later);

    // The default duration is one second; fields 1 2 3 4 make 93784 s, replaced at each change.
    Click(duration, true);
    ASSERT_EQ(triggers.GetDurationTriggers().size(), 1u);
    EXPECT_EQ(triggers.GetDurationTriggers()[0].GetSpan().GetSeconds(), 1);
    // wxTextCtrl::SetValue sends a text event, so the duration is programmed anew after each of
    // the four fields. One trigger must remain at the end, not four more.
    const char* fields[] = {"durationdays", "durationhours", "durationminutes", "durationseconds"};
    const char* values[] = {"1", "2", "3", "4"};
    for (int i = 0; i < 4; ++i)
        Find<wxTextCtrl>(dialog, fields[i])->SetValue(values[i]);
    ASSERT_EQ(triggers.GetDurationTriggers().size(), 1u);
    // 1 day, 2 hours, 3 minutes and 4 seconds: 86400 + 7200 + 180 + 4 = 93784.
    EXPECT_EQ(triggers.GetDurationTriggers()[0].GetSpan().GetSeconds(), 93784);
    Find<wxTextCtrl>(dialog, "durationdays")->SetValue("");
    // Without the day, 93784 - 86400 = 7384 seconds remain. Emptying a field neither removes the
    // trigger nor keeps the field's former number.
    EXPECT_EQ(triggers.GetDurationTriggers()[0].GetSpan().GetSeconds(), 7384) << "an empty field counts 0";

    // Stop time and duration exclude each other.
    Click(stop, true);
    EXPECT_FALSE(duration->GetValue());
    EXPECT_TRUE(triggers.GetDurationTriggers().empty());
    ASSERT_EQ(triggers.GetTimeTriggers().size(), 2u);
    // The start trigger programmed earlier stays at index 0, so the stop is found at index 1.
    EXPECT_EQ(triggers.GetTimeTriggers()[1].GetAction(), RecordStop);
    Click(duration, true);
    EXPECT_FALSE(stop->GetValue());
    EXPECT_EQ(triggers.GetTimeTriggers().size(), 1u);
    EXPECT_EQ(triggers.GetDurationTriggers().size(), 1u);
    Click(start, false);
    EXPECT_TRUE(triggers.GetTimeTriggers().empty());
    test::PumpFor(20);
    // The single line left is the duration; both time triggers are gone.
    EXPECT_EQ(Listed().size(), 1u);
}

// Covers the two clock settings that are not part of the program: the choice of time source, and
// the request to set the clock, which the dialog hands to its parent frame.
TEST_F(RecordDialogs, TimeSourceAndClockRequest)
{
    EXPECT_FALSE(dialog->UsePcClock());
    auto* source = Find<wxRadioBox>(dialog, "timesource");
    // wxRadioBox::SetSelection sends no event either, so it is sent by hand. Item 1 is the PC
    // clock.
    source->SetSelection(1);
    wxCommandEvent ev(wxEVT_RADIOBOX, source->GetId());
    ev.SetEventObject(source);
    ev.SetInt(1);
    source->GetEventHandler()->ProcessEvent(ev);
    EXPECT_TRUE(dialog->UsePcClock());

    int requests = 0;
    wxDateTime when;
    // The request arrives as a wxDateEvent under the id given to the dialog in SetUp and carries
    // the time to set.
    frame->Bind(wxEVT_DATE_CHANGED, [&](wxDateEvent& e) {
        ++requests;
        when = e.GetDate();
    }, 4711);
    const size_t before = triggers.GetTriggerCount();
    Click(Find<wxButton>(dialog, "synctime"));
    EXPECT_EQ(requests, 1);
    // The event's time is taken at the click, a little before this line; two seconds of difference
    // in either direction are allowed for a slow run.
    EXPECT_LE(std::abs((wxDateTime::Now() - when).GetSeconds().ToLong()), 2);
    EXPECT_EQ(triggers.GetTriggerCount(), before) << "no trigger changes";
}

// The formula alternates inputs and operators, and a field opens only once its left neighbour is
// filled. The test builds a formula of three inputs, then cuts it back and adds the shorter one.
TEST_F(RecordDialogs, DigitalFormulaBuiltFromTheLeft)
{
    wxWindow* page = dialog->GetDigitalInputsPanel();
    auto* c0 = Find<wxChoice>(page, "digitalinput0");
    auto* o0 = Find<wxChoice>(page, "logicoperator0");
    auto* c1 = Find<wxChoice>(page, "digitalinput1");
    auto* o1 = Find<wxChoice>(page, "logicoperator1");
    auto* c2 = Find<wxChoice>(page, "digitalinput2");
    auto* c5 = Find<wxChoice>(page, "digitalinput5");
    auto* add = Find<wxButton>(page, "adddigitalinputtrigger");
    EXPECT_TRUE(c0->IsEnabled());
    EXPECT_FALSE(o0->IsEnabled());
    EXPECT_FALSE(c1->IsEnabled());

    // The handler refuses with one message box, which the hooks record; the list must stay empty.
    Click(add); // nothing chosen yet
    auto records = WTTestHooks::TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "invalid expression, no inputs selected");
    EXPECT_EQ(records[0].caption, "Message");
    EXPECT_EQ(triggers.GetTriggerCount(), 0u);

    // Item 0 of an input choice is empty. For input n, item 2n - 1 means Dn=0 and item 2n means
    // Dn=1: item 2 is D1=1, item 3 is D2=0 and item 6 is D3=1.
    Choose(c0, 2); // D1=1
    EXPECT_TRUE(o0->IsEnabled());
    Choose(o0, 1); // AND
    EXPECT_TRUE(c1->IsEnabled());
    Choose(c1, 3); // D2=0
    Choose(o1, 2); // OR
    Choose(c2, 6); // D3=1
    // Item 1 of the action choice is the stop, as the check of GetAction below shows.
    Choose(Find<wxChoice>(page, "digitalaction"), 1);
    Click(add);
    test::PumpFor(20);
    auto digital = triggers.GetDigitalInputsTriggers();
    ASSERT_EQ(digital.size(), 1u);
    // Inputs and values run in parallel, and there is one operator fewer than inputs. Operator 1
    // is AND and 2 is OR, the same numbers as the items of the operator choice.
    EXPECT_EQ(digital[0].GetInputs(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(digital[0].GetValues(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(digital[0].GetOperators(), (std::vector<int>{1, 2}));
    EXPECT_EQ(digital[0].GetAction(), RecordStop);
    EXPECT_EQ(Listed().Last(), "if digital inputs satisfy formula D1=1 AND D2=0 OR D3=1 stop recording");

    // Emptying operator 1 clears and disables everything to its right.
    Choose(o1, 0);
    // c2 loses its choice as well as its enabled state. Otherwise D3=1 would come back unasked as
    // soon as the operator is chosen again.
    EXPECT_FALSE(c2->IsEnabled());
    EXPECT_EQ(c2->GetSelection(), 0);
    EXPECT_FALSE(c5->IsEnabled());
    // A dangling operator is dropped.
    Choose(o1, 1);
    EXPECT_TRUE(c2->IsEnabled());
    Click(add);
    // The second trigger is D1=1 AND D2=0: operator 1 was chosen again, but the input to its right
    // is still empty. Adding does not empty the fields, so the first two inputs are still chosen
    // here.
    EXPECT_EQ(triggers.GetDigitalInputsTriggers()[1].GetInputs().size(), 2u);
    EXPECT_TRUE(triggers.GetDigitalInputsTriggers()[1].GetOperators() == std::vector<int>{1});
}

// The value choice lists the requests given in SetUp in their order: DATE_MS, U, UHARM. The index
// choice belongs to list values only and is disabled for the others.
TEST_F(RecordDialogs, MeasuredValueWithListElementAndPrefix)
{
    wxWindow* page = dialog->GetMeasuringValuesPanel();
    auto* value = Find<wxChoice>(page, "measuringvalue");
    auto* index = Find<wxChoice>(page, "listindex");
    auto* text = Find<wxTextCtrl>(page, "triggervalue");
    auto* add = Find<wxButton>(page, "addmeasuringvaluetrigger");
    ASSERT_EQ(value->GetCount(), 3u);
    EXPECT_EQ(value->GetString(0), "DATE_MS");
    EXPECT_FALSE(index->IsEnabled());

    // Refused are a prefix without a number, an empty text, a letter that is no prefix, and
    // exponent notation.
    for (const char* bad : {"k", "", "V", "1e3"}) {
        text->SetValue(bad);
        Click(add);
    }
    EXPECT_EQ(triggers.GetTriggerCount(), 0u) << "refused texts add nothing";
    // A refused text is marked by a yellow field and brings no message box. The next valid text
    // turns the field white again.
    EXPECT_EQ(text->GetBackgroundColour(), wxColour(255, 255, 128));

    Choose(value, 2);
    ASSERT_TRUE(index->IsEnabled());
    // Elements 0 to 40 give 41 items. Because the list begins at 0, the item number equals the
    // element number, and selection 5 is element 5.
    EXPECT_EQ(index->GetCount(), 41u);
    index->SetSelection(5);
    Choose(Find<wxChoice>(page, "comparisonoperator"), 2); // "="
    // The comma is taken as the decimal sign and k multiplies by 1000: 1.5 * 1000 = 1500.
    text->SetValue("1,5k");
    EXPECT_EQ(text->GetBackgroundColour(), wxColour(255, 255, 255));
    Choose(Find<wxChoice>(page, "measuringaction"), 1);
    Click(add);
    auto measuring = triggers.GetMeasuringValueTriggers();
    ASSERT_EQ(measuring.size(), 1u);
    // The trigger watches a single element, so the request's range 0:40 is narrowed to 5:5, which
    // is also how the listed line names it.
    EXPECT_EQ(measuring[0].GetRequest().GetMinList(), 5);
    EXPECT_EQ(measuring[0].GetRequest().GetMaxList(), 5);
    EXPECT_EQ(measuring[0].GetOperator(), MeasuringValueTrigger::Equal);
    EXPECT_EQ(measuring[0].GetTriggerValue(), 1500.0);
    EXPECT_EQ(measuring[0].GetAction(), RecordStop);
    test::PumpFor(20);
    EXPECT_EQ(Listed().Last(), "if value of UHARM1 (5:5) = 1500.000000 stop recording");
}

// Follows OK through an incomplete and a complete program, then removal from the list and the
// close box.
TEST_F(RecordDialogs, OkValidatesAndRemoveTakesTheSelectedLine)
{
    auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    // Reset before a click so that a wxID_OK left by an earlier one cannot make the check pass.
    dialog->SetReturnCode(0);
    // Must be queued before the click, since the question is asked and answered while the OK
    // handler runs.
    WTTestHooks::QueueAnswer(wxNO);
    Click(ok);
    auto records = WTTestHooks::TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "No start trigger defined\nNo stop trigger defined\n\nDo you really want to continue?\n");
    EXPECT_EQ(records[0].caption, "Warning");
    // No is the preselected button, so a hasty Enter does not accept an incomplete program.
    EXPECT_TRUE(records[0].style & wxNO_DEFAULT);
    EXPECT_NE(dialog->GetReturnCode(), wxID_OK) << "No keeps the dialog open";
    WTTestHooks::QueueAnswer(wxYES);
    Click(ok);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    // Taking the records also empties them. Without this the RecordCount check further down would
    // still count the question just answered.
    WTTestHooks::TakeRecords();

    // A complete program closes at once.
    dialog->Show();
    dialog->SetReturnCode(0);
    triggers.AddTimeTrigger(wxDateTime::Now(), RecordStart);
    // A duration with the stop action counts as the stop trigger, so nothing is missing and no
    // question may come.
    triggers.AddDurationTrigger(wxTimeSpan::Seconds(5), RecordStop);
    Click(ok);
    EXPECT_EQ(WTTestHooks::RecordCount(), 0u);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);

    // The two triggers went straight into the list, past the controls, so the list box must be
    // refreshed before a line can be selected.
    dialog->Show();
    dialog->RefreshTriggerList();
    auto* list = Find<wxListBox>(dialog, "programmedtriggers");
    auto* remove = Find<wxButton>(dialog, "removetrigger");
    EXPECT_FALSE(remove->IsEnabled());
    list->SetSelection(1);
    wxCommandEvent sel(wxEVT_LISTBOX, list->GetId());
    sel.SetEventObject(list);
    sel.SetInt(1);
    list->GetEventHandler()->ProcessEvent(sel);
    EXPECT_TRUE(remove->IsEnabled());
    Click(remove);
    EXPECT_TRUE(triggers.GetDurationTriggers().empty());
    EXPECT_EQ(triggers.GetTimeTriggers().size(), 1u);
    EXPECT_FALSE(remove->IsEnabled());
    // The button is disabled, but the event reaches its handler all the same, so this checks the
    // handler itself with no line selected.
    Click(remove); // nothing selected: nothing removed
    EXPECT_EQ(triggers.GetTriggerCount(), 1u);

    // The close box cancels and keeps the triggers.
    dialog->Close();
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(triggers.GetTriggerCount(), 1u);
}

// The page was built long before it is shown (the controller builds it at its start): each
// showing moves the time fields' lower bounds to the times it proposes, and a typed hour
// before them is refused, never turned into the moment the page was built.
TEST_F(RecordDialogs, TypedTimeNeverJumpsToWhenThePageWasBuilt)
{
    auto* startCtrl = Find<DateTimeCtrl>(dialog, "startdatetimectrl");
    auto* stopCtrl = Find<DateTimeCtrl>(dialog, "stopdatetimectrl");
    // Stands for a page built eight hours ago: bounds and values are put back to that moment
    // before the dialog is prepared again.
    const wxDateTime built = wxDateTime::Now() - wxTimeSpan::Hours(8);
    for (DateTimeCtrl* control : {startCtrl, stopCtrl}) {
        // The range must be moved first. With the old lower bound still in place, SetValue would
        // refuse the earlier time with -1.
        control->SetRange(built, wxDefaultDateTime);
        ASSERT_EQ(control->SetValue(built), 0);
    }
    dialog->PrepareShow();
    test::PumpFor(20);
    const wxDateTime proposed = Find<StartStopPanel>(dialog, "startstoppanel")->GetProposedStart();
    EXPECT_EQ(startCtrl->GetRangeStart(), proposed);
    // The stop may begin one second after the proposed start at the earliest, as a stop at the
    // start itself is refused.
    EXPECT_EQ(stopCtrl->GetRangeStart(), proposed + wxTimeSpan::Second());

    Click(Find<wxCheckBox>(dialog, "starttimecheck"), true);
    Click(Find<wxCheckBox>(dialog, "stoptimecheck"), true);
    // Real key strokes are used because the refusal happens in the text field's own handling of
    // typed digits, which SetValue would pass by.
    test::RealKeys keys;
    for (DateTimeCtrl* control : {startCtrl, stopCtrl}) {
        TimeTextCtrl* text = control->GetTimeCtrl()->GetTextCtrl();
        const wxString shown = text->GetValue();
        ASSERT_TRUE(keys.Focus(text));
        // The typed 0 aims at the first digit of the hour. With 14:05:09 shown it would make
        // 04:05:09, which lies before the bound, so the field must keep 14:05:09. Before ten
        // o'clock the digit is 0 already and the text stays equal anyway.
        text->SetInsertionPoint(0);
        ASSERT_TRUE(keys.Type("0"));
        test::PumpFor(20);
        EXPECT_EQ(text->GetValue(), shown) << "an hour before the shown time is refused";
        EXPECT_NE(text->GetValue(), built.Format("%H:%M:%S"));
        // The text and the control's value must agree; a restored text over a changed value would
        // program a time nobody sees.
        EXPECT_EQ(control->GetValue().Format("%H:%M:%S"), shown);
    }
    ASSERT_EQ(triggers.GetTimeTriggers().size(), 2u);
    // Both boxes were ticked before the typing, so a refused digit that still reached the program
    // would show here.
    EXPECT_EQ(triggers.GetTimeTriggers()[0].GetTime(), proposed);
}

// The date-time controls report a change queued: a time set just before OK, its report not
// yet come, is the one programmed, and the reports that come after OK change nothing.
TEST_F(RecordDialogs, TimeShownAtOkIsTheOneArmed)
{
    auto* startCtrl = Find<DateTimeCtrl>(dialog, "startdatetimectrl");
    auto* stopCtrl = Find<DateTimeCtrl>(dialog, "stopdatetimectrl");
    Click(Find<wxCheckBox>(dialog, "starttimecheck"), true);
    Click(Find<wxCheckBox>(dialog, "stoptimecheck"), true);
    test::PumpFor(20);
    // Two hours ahead keeps both times, and the one an hour earlier set on the way, after the
    // lower bounds.
    const wxDateTime start = startCtrl->GetValue() + wxTimeSpan::Hours(2);
    const wxDateTime stop = start + wxTimeSpan::Minutes(30);
    // As the time field does for each typed digit: the last one before OK is not yet reported.
    startCtrl->GetTimeCtrl()->SetValue(start - wxTimeSpan::Hour(), true);
    // Two reports for the start are now waiting, the older one carrying a time an hour too early.
    // OK must read the control instead of relying on them.
    startCtrl->GetTimeCtrl()->SetValue(start, true);
    stopCtrl->GetTimeCtrl()->SetValue(stop, true);
    dialog->SetReturnCode(0);
    // No pump may stand between the SetValue calls and this click: it would deliver the reports
    // and the test would no longer cover the case.
    Click(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK)));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(WTTestHooks::RecordCount(), 0u) << "a right program closes at once";
    // Reads the list anew at each call, so the same comparison can be made before and after the
    // late reports.
    auto armed = [&] {
        std::vector<wxDateTime> times;
        for (const TimeTrigger& t : triggers.GetTimeTriggers())
            times.push_back(t.GetTime());
        return times;
    };
    EXPECT_EQ(armed(), (std::vector<wxDateTime>{start, stop}));
    // Delivers the waiting reports. A handler that took its time from the report would set the
    // start back by an hour.
    test::PumpFor(20);
    EXPECT_EQ(armed(), (std::vector<wxDateTime>{start, stop})) << "the late reports programmed an older time";
    EXPECT_EQ(Listed().size(), 2u);
}

// The two controls do not check each other; the order of start and stop is judged at OK. A wrong
// order is refused outright, while times already past only lead to a question.
TEST_F(RecordDialogs, StopBeforeStartIsRefusedAndPastTimesAreTold)
{
    auto* startCtrl = Find<DateTimeCtrl>(dialog, "startdatetimectrl");
    auto* stopCtrl = Find<DateTimeCtrl>(dialog, "stopdatetimectrl");
    auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
    Click(Find<wxCheckBox>(dialog, "starttimecheck"), true);
    Click(Find<wxCheckBox>(dialog, "stoptimecheck"), true);
    const wxDateTime start = startCtrl->GetValue() + wxTimeSpan::Hours(2);
    ASSERT_EQ(startCtrl->SetValue(start), 0);
    // Accepted, because the control compares only with its own lower bound: two hours less four
    // minutes still lies 1 h 56 min after the shown start.
    ASSERT_EQ(stopCtrl->SetValue(start - wxTimeSpan::Minutes(4)), 0);
    test::PumpFor(20);

    // A stop before its start, and one at the start itself, keep the dialog open.
    for (const wxDateTime& stop : {start - wxTimeSpan::Minutes(4), start}) {
        ASSERT_EQ(stopCtrl->SetValue(stop), 0);
        dialog->SetReturnCode(0);
        Click(ok);
        auto records = WTTestHooks::TakeRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "The stop time " + stop.Format("%Y-%m-%d %H:%M:%S") +
                                          " does not lie after the start time " +
                                          start.Format("%Y-%m-%d %H:%M:%S") +
                                          ".\nPlease correct the start or the stop time.");
        EXPECT_EQ(records[0].caption, "Program recording");
        // Masks the button bits of the style. Only OK may be set, so the user cannot go on with
        // the wrong order.
        EXPECT_EQ(records[0].style & (wxYES_NO | wxOK), wxOK) << "no way on but to correct it";
        EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
        EXPECT_EQ(triggers.GetTimeTriggers().size(), 2u) << "nothing lost";
    }
    // One second after the start is the smallest accepted distance at the resolution the message
    // shows.
    ASSERT_EQ(stopCtrl->SetValue(start + wxTimeSpan::Second()), 0);
    Click(ok);
    EXPECT_EQ(WTTestHooks::RecordCount(), 0u);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);

    // Times that passed already (here a project's) are told with the question.
    dialog->Show();
    // Unticking removes the triggers the controls programmed, so that only the two added below are
    // judged.
    Click(Find<wxCheckBox>(dialog, "starttimecheck"), false);
    Click(Find<wxCheckBox>(dialog, "stoptimecheck"), false);
    const wxDateTime past = wxDateTime::Now() - wxTimeSpan::Hours(3);
    // Added straight to the list, since the time controls would refuse a time before their lower
    // bound. The start lies three and the stop two hours back: their order is right, so the
    // question comes instead of the refusal.
    triggers.AddTimeTrigger(past, RecordStart);
    triggers.AddTimeTrigger(past + wxTimeSpan::Hour(), RecordStop);
    dialog->SetReturnCode(0);
    WTTestHooks::QueueAnswer(wxNO);
    Click(ok);
    auto records = WTTestHooks::TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "The start time " + past.Format("%Y-%m-%d %H:%M:%S") +
                                      " has already passed: the recording starts at once.\nThe stop time " +
                                      (past + wxTimeSpan::Hour()).Format("%Y-%m-%d %H:%M:%S") +
                                      " has already passed.\n\nDo you really want to continue?\n");
    EXPECT_NE(dialog->GetReturnCode(), wxID_OK) << "No keeps the dialog open";
    EXPECT_EQ(triggers.GetTimeTriggers().size(), 2u);
}

// A program that has run keeps its triggers marked as fired. Showing the dialog must clear these
// marks, or the same program could not start a second recording.
TEST_F(RecordDialogs, ShowingReArmsTheProgram)
{
    // A date far in the past, so the one check with the current time fires it for certain.
    triggers.AddTimeTrigger(wxDateTime(1, wxDateTime::Jan, 2020), RecordStart);
    triggers.CheckTimeTriggers(wxDateTime::Now());
    ASSERT_TRUE(triggers.GetTimeTriggers()[0].IsFired());
    dialog->PrepareShow();
    EXPECT_FALSE(triggers.GetTimeTriggers()[0].IsFired());
    EXPECT_FALSE(triggers.GetRecordingStart().IsValid());
}

// Uses its own frame and hooks instead of the fixture. The dialog lives on the stack in an inner
// block, so it is gone before its parent frame is destroyed.
TEST(RecordStartDialog, FileChoiceCommentAndValues)
{
    WTTestHooks::Activate();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "controller");
    {
        WTRecDlg dlg(frame, {Plain("DATE_MS", -1), Plain("U", 1), List("UHARM", 0, 40)});
        wxListCtrl* values = dlg.GetValueList();
        ASSERT_EQ(values->GetItemCount(), 3);
        EXPECT_EQ(values->GetItemText(2, 0), "UHARM1 (0:40)");
        // The second column counts the single values of a request: 0:40 gives 40 - 0 + 1 = 41, a
        // request without bounds gives 1.
        EXPECT_EQ(values->GetItemText(2, 1), "41");
        EXPECT_EQ(values->GetItemText(1, 1), "1");

        auto* ok = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK));
        dlg.SetReturnCode(0);
        // With no file queued, the hooks answer the selector as cancelled. The dialog must then
        // stay open without a file name.
        Click(ok); // the file selector is cancelled
        EXPECT_TRUE(dlg.GetFileName().empty());
        EXPECT_NE(dlg.GetReturnCode(), wxID_OK);

        const wxString dir = wxFileName::GetTempDir();
        // The chosen folder is where the next recording starts.
        auto* config = new wxFileConfig("WattoraTest", wxEmptyString, dir + "/recdlg.ini", wxEmptyString,
                                        wxCONFIG_USE_LOCAL_FILE);
        // wxConfigBase::Set hands back the former object without deleting it. It is put in place
        // again below before the test's own is deleted, so no later code reads a deleted
        // configuration.
        wxConfigBase* previous = wxConfigBase::Set(config);
        // Queued without an extension; the dialog adds ".wtr" itself.
        WTTestHooks::QueueFile(dir + "/run1");
        // Line breaks, umlauts, the degree sign and the micro sign all exist in ISO-8859-1, so
        // this comment must come back unchanged and without a question.
        const wxString comment = wxString::FromUTF8("Prüfstand Süd\nLast 50 %, 23 °C\nÄnderung µ");
        dlg.GetCommentCtrl()->SetValue(comment);
        Click(ok);
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        EXPECT_EQ(dlg.GetFileName(), dir + "/run1.wtr");
        EXPECT_EQ(config->Read("/paths/recorddir", wxString()), wxFileName(dir + "/run1.wtr").GetPath());
        wxConfigBase::Set(previous);
        delete config;
        const auto records = WTTestHooks::TakeRecords();
        // The first record is the cancelled selector from above, the second the one that was
        // answered.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].caption, "Please select a filename for the record file");

        // The comment reaches the recording's header as the controller writes it.
        auto* header = WTRecordFile::CreateHeader({Plain("DATE_MS", -1), Plain("U", 1)});
        header->SetComment(dlg.GetComment());
        {
            // The block ends the writing object's life before another one opens the same file.
            WTRecordFile file(WTRecordFile::TypeValues, header);
            ASSERT_TRUE(file.Create(dlg.GetFileName()));
            ASSERT_TRUE(file.Save());
        }
        WTRecordFile back;
        ASSERT_TRUE(back.Open(dlg.GetFileName()));
        EXPECT_EQ(back.GetHeader()->GetComment(), comment);

        // A character the header's ISO-8859-1 cannot keep is named before a file is chosen:
        // No leaves the dialog open to change the comment, Yes records it with "?".
        WTTestHooks::TakeRecords();
        // The omega stands here twice and the message names it once: ": Ω→". The umlaut is not
        // named, as the header can keep it.
        dlg.GetCommentCtrl()->SetValue(wxString::FromUTF8("Last 5 Ω, 3 kΩ → Süd"));
        dlg.SetReturnCode(0);
        WTTestHooks::QueueAnswer(wxNO);
        Click(ok);
        EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
        auto asked = WTTestHooks::TakeRecords();
        ASSERT_EQ(asked.size(), 1u) << "the question only, no file dialog";
        EXPECT_EQ(asked[0].kind, "message");
        EXPECT_TRUE(asked[0].message.Contains(wxString::FromUTF8(": Ω→\n"))) << asked[0].message;
        // Two boxes come in turn during one click, so both answers are queued: the question about
        // the characters first, then the file.
        WTTestHooks::QueueAnswer(wxYES);
        WTTestHooks::QueueFile(dir + "/run2");
        Click(ok);
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        EXPECT_EQ(dlg.GetFileName(), dir + "/run2.wtr");
        asked = WTTestHooks::TakeRecords();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].kind, "file");

        // Longer than the limit on purpose: GetComment must return exactly kMaxComment characters.
        dlg.GetCommentCtrl()->SetValue(wxString('x', 1200));
        EXPECT_EQ(dlg.GetComment().length(), WTRecDlg::kMaxComment);
    }
    frame->Destroy();
    WTTestHooks::Deactivate();
}

// Every value to be recorded is in sight, up to the rows the list shows before it scrolls.
TEST(RecordStartDialog, TheValueListShowsItsRows)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "controller");
    // Goes from a single row to a longer list. Where there are more values than kShownValueRows,
    // only that many rows must fit and the rest is reached by scrolling.
    for (int count : {1, 5, 8, 14}) {
        SCOPED_TRACE(count);
        std::vector<WTRequest> requests;
        for (int i = 0; i < count; ++i)
            requests.push_back(Plain(wxString::Format("U%d", i).utf8_string().c_str(), 1));
        WTRecDlg dlg(frame, requests);
        dlg.Show();
        // Gives the toolkit time to lay the window out; the rectangles read below mean nothing
        // before that.
        test::PumpFor(50);
        wxListCtrl* values = dlg.GetValueList();
        const int shown = std::min(count, WTRecDlg::kShownValueRows);
        wxRect last;
        // Rows count from 0, so the last one that must be visible is shown - 1. Its rectangle is
        // compared with the list's client height.
        ASSERT_TRUE(values->GetItemRect(shown - 1, last));
        EXPECT_LE(last.GetBottom(), values->GetClientSize().y) << "row " << shown << " lies below the list's edge";
        dlg.Hide();
    }
    frame->Destroy();
    test::PumpFor(20);
}

// Writes a recording with the given number of rows, one second apart, and returns its path. The
// header date and the first row differ by 250 ms, so a caller can tell which of them a dialog
// used.
wxString MakeRecording(int rows)
{
    const wxString path = wxFileName::CreateTempFileName("post") + ".wtr";
    const KMXModeSet all = KMXModeSet::FromMask(KMXModeSet::AllModes);
    std::vector<WTRequest> requests(3);
    requests[0].Set("DATE_MS", "*TST? 20", all, 6, "", -1, -1, -1);
    requests[1].Set("TIME_MS", "*TST? 21", all, 7, "", -1, -1, -1);
    requests[2].Set("U", "UTRMS?", all, 2, "V", 1, -1, -1);
    auto* header = WTRecordFile::CreateHeader(requests);
    header->SetDate(1797328800);
    WTRecordFile file(WTRecordFile::TypeValues, header);
    // EXPECT instead of ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns a string.
    EXPECT_TRUE(file.Create(path));
    for (int i = 0; i < rows; ++i) {
        // Milliseconds since 1970, while the header date is in seconds. For i = 2 this is
        // 1797328802250, and the voltage in that row is 232.
        const int64_t stamp = (1797328800LL + i) * 1000 + 250;
        int32_t seconds = 0, ms = 0;
        WTRecordFile::ComputeTimeColumns(stamp, seconds, ms);
        // The values must stand in the order of the requests above: date column, time column,
        // voltage.
        file.AppendRow(stamp, {double(seconds), double(ms), 230.0 + i});
    }
    EXPECT_TRUE(file.Save());
    return path;
}

TEST(RecordEndDialog, Statistics)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "controller");
    {
        // Declared before the dialog, which is given its address, and so destroyed after it.
        WTRecordFile file;
        ASSERT_TRUE(file.Open(MakeRecording(3)));
        WTPostRecDlg dlg(frame, &file);
        EXPECT_EQ(dlg.GetRowsText(), "3");
        // Three rows a second apart span two seconds, written as days:hours:minutes:seconds. The
        // span from first to last row counts, not the number of rows.
        EXPECT_EQ(dlg.GetDurationText(), "0:00:00:02");
        EXPECT_EQ(dlg.GetSizeText(), wxString::Format("%lld Bytes", (long long)wxFileName(file.GetPath()).GetSize().GetValue()));
        // With rows present, the start comes from the first row's stamp, not from the header's
        // date.
        EXPECT_EQ(dlg.GetStartText(), wxDateTime(wxLongLong(1797328800250LL)).Format("%c"));
        EXPECT_NE(dlg.FindWindow(WTPostRecDlg::kViewRecording), nullptr);
    }
    {
        // A start trigger that never fired: no row, the header's date, a duration up to now.
        WTRecordFile file;
        ASSERT_TRUE(file.Open(MakeRecording(0)));
        WTPostRecDlg dlg(frame, &file);
        EXPECT_EQ(dlg.GetRowsText(), "0");
        EXPECT_EQ(dlg.GetStartText(), wxDateTime(static_cast<time_t>(1797328800)).Format("%c"));
        const wxTimeSpan expected = wxDateTime::Now() - wxDateTime(static_cast<time_t>(1797328800));
        // Only the days are compared. The duration runs up to the current time, so its seconds may
        // differ between the dialog's reading and this one.
        EXPECT_EQ(dlg.GetDurationText().BeforeFirst(':'), expected.Format("%D"));
    }
    frame->Destroy();
}

} // namespace

namespace {

// Pictures of the dialogs for a person to look at (default and dark theme): only when
// WT_SCREENSHOT_DIR names a folder; WT_SCREENSHOT_NAME picks one picture per run (the screen
// copy of the toolkit sees only the first window a process shows):
// programming_times, programming_typed, programming_values, programming_inputs, record_start,
// record_end.
TEST(RecordDialogPictures, Screenshot)
{
    // Both variables are needed; if either is missing the test is skipped before any window is
    // made.
    const char* dir = std::getenv("WT_SCREENSHOT_DIR");
    const char* which = std::getenv("WT_SCREENSHOT_NAME");
    if (dir == nullptr || which == nullptr)
        GTEST_SKIP() << "WT_SCREENSHOT_DIR and WT_SCREENSHOT_NAME not set";
    // Without the image handlers wxWidgets cannot write the PNG.
    wxInitAllImageHandlers();
    const auto german = test::ScreenshotLocale();
    const wxString name(which);
    const wxString path = wxString(dir) + "/" + name + ".png";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "controller", wxPoint(600, 600), wxSize(100, 50));
    // Shows the window, gives it half a second to paint, saves it and destroys it. The window must
    // therefore be created with new and not be used afterwards. A failed save is only noted, so
    // the window is still destroyed.
    auto shot = [&](wxWindow* w) {
        w->Move(10, 10);
        w->Show();
        test::PumpFor(500);
        EXPECT_TRUE(WTTestHooks::SaveScreenshot(path, w));
        w->Destroy();
    };
    // Triggers and file are declared outside the branches because the dialogs hold pointers to
    // them until the last pump has carried out the pending deletions.
    RecordingTriggerList triggers;
    WTRecordFile file;
    if (name.StartsWith("programming")) {
        triggers.AddDurationTrigger(wxTimeSpan::Minutes(90), RecordStop);
        triggers.AddMeasuringValueTrigger(List("UHARM", 5, 5), 5, 2.5, RecordStop);
        triggers.AddDigitalInputsTrigger({1, 3}, {true, false}, {1}, RecordStart);
        auto* dialog = new RecordProgrammingDialog(&triggers, frame, wxID_ANY, "Program recording");
        dialog->SetRequestedValues({Plain("DATE_MS", -1), Plain("U", 1), List("UHARM", 0, 40)});
        dialog->PrepareShow();
        Click(Find<wxCheckBox>(dialog, "starttimecheck"), true);
        const bool typed = name == "programming_typed";
        // Stop time and duration exclude each other, so a picture can show only one of them: the
        // typed one takes the stop time, the others the duration.
        Click(Find<wxCheckBox>(dialog, typed ? "stoptimecheck" : "durationcheck"), true);
        if (typed) {
            // Start and stop typed with real keys over their selected times.
            dialog->Move(10, 10);
            dialog->Show();
            test::PumpFor(300);
            test::RealKeys keys;
            auto* start = Find<DateTimeCtrl>(dialog, "startdatetimectrl")->GetTimeCtrl()->GetTextCtrl();
            auto* stop = Find<DateTimeCtrl>(dialog, "stopdatetimectrl")->GetTimeCtrl()->GetTextCtrl();
            // The late hour keeps the typed times after the lower bounds except in the last
            // minutes of a day. One field is selected by Ctrl+A, the other by a triple click, so
            // both ways of typing over a time are used.
            EXPECT_TRUE(keys.Focus(start) && keys.Type("{ctrl+a}235800"));
            EXPECT_TRUE(keys.TripleClick(stop) && keys.Type("2359"));
        }
        Find<wxTextCtrl>(dialog, "triggervalue")->SetValue("1,5k");
        // By the numbering of the input choices, item 2 is D1=1 and item 5 is D3=0; operator item
        // 1 is AND.
        Choose(Find<wxChoice>(dialog, "digitalinput0"), 2);
        Choose(Find<wxChoice>(dialog, "logicoperator0"), 1);
        Choose(Find<wxChoice>(dialog, "digitalinput1"), 5);
        // Page 0 holds the times and serves both programming_times and programming_typed.
        const int page = name == "programming_values" ? 1 : name == "programming_inputs" ? 2 : 0;
        Find<wxNotebook>(dialog, "programmingtabs")->SetSelection(page);
        test::PumpFor(20);
        dialog->RefreshTriggerList();
        shot(dialog);
    } else if (name == "record_start") {
        auto* rec = new WTRecDlg(frame, {Plain("DATE_MS", -1), Plain("TIME_MS", -1), Plain("U", 1), Plain("I", 1),
                                         List("UHARM", 0, 40)});
        rec->GetCommentCtrl()->SetValue(wxString::FromUTF8("Prüfstand Süd\nLast 50 %, 23 °C"));
        shot(rec);
    } else if (name == "record_end") {
        ASSERT_TRUE(file.Open(MakeRecording(3)));
        shot(new WTPostRecDlg(frame, &file));
    }
    frame->Destroy();
    // Lets the scheduled deletions run while the trigger list and the file still exist.
    test::PumpFor(20);
}

} // namespace
