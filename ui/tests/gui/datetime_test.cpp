// The date and time controls: typing and stepping the time field, the bounds, and the events
// the compound control sends its parent.
#include "tests/support/WTGuiTestUtil.h"
#include "ui/datetime/DateTimeCtrl.h"
#include "ui/datetime/TimeCtrl.h"
#include "ui/datetime/TimeTextCtrl.h"

#include <gtest/gtest.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/frame.h>
#include <wx/panel.h>

using namespace ovk;

namespace {

// Today() is midnight, so the time of day is exactly what the arguments say, down to the
// milliseconds; the tests compare whole values. The setters change the object in place and can
// therefore be chained.
wxDateTime Today(int h, int m, int s, int ms = 0)
{
    wxDateTime t = wxDateTime::Today();
    t.SetHour(h).SetMinute(m).SetSecond(s).SetMillisecond(ms);
    return t;
}

// The controls are children of the panel and go with the frame, so no test deletes them. The event
// count runs on over all watched controls until a test resets it.
class DateTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "datetime", wxPoint(40, 40), wxSize(500, 200));
        panel = new wxPanel(frame);
        frame->Show();
    }
    void TearDown() override { frame->Destroy(); test::PumpFor(10); }

    // A parent that counts the date-changed events a control sends it with its own id.
    void Watch(wxWindow* control)
    {
        // Binding to the control's id keeps out events of the controls inside it, such as the date
        // picker's own. The id is assigned when the control is made, so Watch has to come after
        // that. Skip lets the event go on to other handlers.
        panel->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent& e) {
            ++events;
            last = e.GetDate();
            e.Skip();
        }, control->GetId());
    }

    // Sends one key directly to the field's handlers. A negative position leaves the caret where
    // the key before put it, which is how the tests follow its movement.
    static void Type(TimeTextCtrl* text, long at, int key)
    {
        if (at >= 0)
            text->SetInsertionPoint(at);
        wxKeyEvent ev(wxEVT_CHAR);
        ev.m_keyCode = key;
        // Characters carry their own code, while special keys from WXK_START on, such as the
        // arrows, have no character: '2' gives 50, WXK_UP gives WXK_NONE.
        ev.m_uniChar = key < WXK_START ? key : WXK_NONE;
        ev.SetEventObject(text);
        text->GetEventHandler()->ProcessEvent(ev);
    }

    // Makes a time control without bounds and already watched, and returns its text field. The
    // kind chooses the form: 0 for minutes, 1 with seconds, 2 with milliseconds.
    TimeTextCtrl* MakeText(const wxDateTime& value, int kind)
    {
        auto* time = new TimeCtrl(panel, wxID_ANY, value, wxDefaultDateTime, wxDefaultDateTime,
                                  wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                  wxDefaultValidator, "timectrl", kind);
        Watch(time);
        return time->GetTextCtrl();
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    int events = 0;
    wxDateTime last;
};

TEST_F(DateTimeTest, TextFormsAndLengths)
{
    struct Case
    {
        int kind;
        const char* text;
        int maxLength;
    } cases[] = {{0, "09:05", 5}, {1, "09:05:30", 8}, {2, "09:05:30:250", 12}};
    for (const Case& c : cases) {
        TimeTextCtrl* t = MakeText(Today(9, 5, 30, 250), c.kind);
        EXPECT_EQ(t->GetValue(), c.text) << c.kind;
        const int perChar = AutoSizeTextCtrl::AverageCharWidth(*t);
        // The width has room for one character more than the longest text, so 6, 9 and 13 average
        // characters. Since an average can be less than the digits need, the real text is measured
        // as well.
        EXPECT_EQ(t->GetMinSize().GetWidth(), t->GetSizeFromTextSize(perChar * (c.maxLength + 1)).GetWidth())
            << c.kind;
        EXPECT_GE(t->GetMinSize().GetWidth(), t->GetTextExtent(t->GetValue()).GetWidth()) << c.kind;
    }
}

TEST_F(DateTimeTest, DigitsOverwriteInPlaceAndSkipColons)
{
    TimeTextCtrl* t = MakeText(Today(19, 45, 30), 1);
    Type(t, 0, '2'); // the hour 19 would become 29: the second digit goes to 3 first
    EXPECT_EQ(t->GetValue(), "23:45:30");
    EXPECT_EQ(t->GetInsertionPoint(), 1);
    // Two digits changed, from 19 to 23, but one key gives one event.
    EXPECT_EQ(events, 1) << "each change is notified";
    for (char c : {'4', '5', '9'})
        Type(t, 1, c); // with 2 as the first hour digit only 0 to 3 are accepted
    EXPECT_EQ(t->GetValue(), "23:45:30");
    Type(t, 1, '1');
    EXPECT_EQ(t->GetValue(), "21:45:30");
    EXPECT_EQ(t->GetInsertionPoint(), 3) << "the caret skips the colon";
    Type(t, -1, '0');
    Type(t, -1, '7');
    EXPECT_EQ(t->GetValue(), "21:07:30");
    EXPECT_EQ(t->GetInsertionPoint(), 6);
    // Neither 6 as the minutes' tens nor 9 as the seconds' tens makes a valid time, so both keys
    // are refused and the text stays.
    Type(t, 3, '6'); // minutes' tens above 5
    Type(t, 6, '9');
    EXPECT_EQ(t->GetValue(), "21:07:30");
    // Position 2 is the first colon, so the digit replaces the one at position 3 and 07 becomes
    // 17.
    Type(t, 2, '1'); // on the colon: the digit goes to the next position
    EXPECT_EQ(t->GetValue(), "21:17:30");
    Type(t, 0, WXK_BACK);
    Type(t, 0, WXK_DELETE);
    Type(t, 0, 'x');
    EXPECT_EQ(t->GetValue(), "21:17:30");
    EXPECT_EQ(last.GetHour(), 21);
    EXPECT_EQ(last.GetMinute(), 17);
}

TEST_F(DateTimeTest, AtTheEndADigitChangesNothingAndKeysMoveTheCaret)
{
    TimeTextCtrl* t = MakeText(Today(10, 20, 0), 0);
    Type(t, 3, '3');
    Type(t, -1, '4');
    EXPECT_EQ(t->GetValue(), "10:34");
    EXPECT_EQ(t->GetInsertionPoint(), 5);
    // The caret stands behind the last digit, where there is nothing left to overwrite.
    Type(t, -1, '1');
    EXPECT_EQ(t->GetValue(), "10:34");
    Type(t, -1, WXK_HOME);
    EXPECT_EQ(t->GetInsertionPoint(), 0);
    Type(t, -1, WXK_RIGHT);
    Type(t, -1, WXK_RIGHT);
    // Unlike typing, the arrow keys do not skip the colon: the caret rests at 2, directly before
    // it.
    EXPECT_EQ(t->GetInsertionPoint(), 2);
    Type(t, -1, WXK_LEFT);
    EXPECT_EQ(t->GetInsertionPoint(), 1);
    Type(t, 0, WXK_LEFT);
    EXPECT_EQ(t->GetInsertionPoint(), 0);
    Type(t, -1, WXK_END);
    EXPECT_EQ(t->GetInsertionPoint(), 5);
}

TEST_F(DateTimeTest, UpAndDownStepTheFieldAcrossBoundaries)
{
    TimeTextCtrl* t = MakeText(Today(10, 59, 0), 1);
    // Position 4 lies in the minutes. 59 plus one carries into the hour, giving 11:00, and the
    // caret stays in its field for the next step.
    Type(t, 4, WXK_UP);
    EXPECT_EQ(t->GetValue(), "11:00:00");
    EXPECT_EQ(t->GetInsertionPoint(), 4);
    Type(t, 0, WXK_DOWN);
    EXPECT_EQ(t->GetValue(), "10:00:00");
    TimeTextCtrl* late = MakeText(Today(23, 59, 0), 0);
    Type(late, 3, WXK_UP);
    EXPECT_EQ(late->GetValue(), "00:00");
    // One minute after 23:59 is 00:00 of the next day; the date moves along although the field
    // shows only the time.
    EXPECT_EQ(late->GetTime().GetDateOnly(), wxDateTime::Today() + wxDateSpan::Day());
}

TEST_F(DateTimeTest, MillisecondsStepAndTakeTypedDigits)
{
    TimeTextCtrl* t = MakeText(Today(9, 5, 30, 250), 2);
    // The step is one millisecond wherever the caret stands in that field: at its middle digit 250
    // becomes 251, not 260. The digit typed at position 9 then replaces the hundreds, giving 751.
    Type(t, 10, WXK_UP);
    EXPECT_EQ(t->GetValue(), "09:05:30:251");
    Type(t, 9, '7');
    EXPECT_EQ(t->GetValue(), "09:05:30:751");
    EXPECT_EQ(t->GetTime().GetMillisecond(), 751);
    EXPECT_EQ(last.GetMillisecond(), 751);
}

TEST_F(DateTimeTest, LowerBoundHoldsTheStepping)
{
    auto* time = new TimeCtrl(panel, wxID_ANY, Today(8, 30, 0), Today(8, 0, 0), wxDefaultDateTime);
    Watch(time);
    TimeTextCtrl* t = time->GetTextCtrl();
    // One hour down from 08:30 would be 07:30, below the bound. The value is set to the bound
    // instead of the step being refused, and the event reports the bound too.
    Type(t, 0, WXK_DOWN);
    EXPECT_EQ(t->GetValue(), "08:00:00");
    EXPECT_EQ(time->GetValue(), Today(8, 0, 0));
    EXPECT_EQ(last, Today(8, 0, 0));
}

TEST_F(DateTimeTest, SetValueInsideOutsideAndWithoutUpperBound)
{
    const wxDateTime lower = Today(8, 0, 0);
    const wxDateTime upper = Today(18, 0, 0);
    auto* c = new DateTimeCtrl(panel, Today(9, 0, 0), lower, upper, wxID_ANY, wxDefaultPosition,
                               wxDefaultSize, wxTAB_TRAVERSAL, "datetimectrl", 2);
    Watch(c);
    // SetValue returns 0 for an accepted value and -1 for a refused one. Its event is queued, so
    // the count is right only after pumping.
    EXPECT_EQ(c->SetValue(Today(10, 0, 0, 125)), 0);
    test::PumpFor(20);
    EXPECT_EQ(events, 1) << "one queued event from the control";
    EXPECT_EQ(last, Today(10, 0, 0, 125));
    EXPECT_EQ(c->GetTimeCtrl()->GetTextCtrl()->GetValue(), "10:00:00:125");

    events = 0;
    // One millisecond outside either bound is enough to be refused, and so is an invalid date.
    EXPECT_EQ(c->SetValue(Today(7, 59, 59, 999)), -1);
    EXPECT_EQ(c->SetValue(Today(18, 0, 0, 1)), -1);
    EXPECT_EQ(c->SetValue(wxDateTime()), -1);
    test::PumpFor(20);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(c->GetValue(), Today(10, 0, 0, 125)) << "a refused value changes nothing";
    EXPECT_EQ(c->SetValue(upper), 0) << "the bounds themselves are inside";

    // An invalid upper bound is no bound.
    auto* open = new DateTimeCtrl(panel, Today(9, 0, 0), lower, wxDefaultDateTime);
    EXPECT_FALSE(open->GetRangeEnd().IsValid());
    EXPECT_EQ(open->SetValue(Today(9, 0, 0) + wxDateSpan::Years(5)), 0);
    EXPECT_EQ(open->SetValue(lower - wxTimeSpan::Second()), -1);
}

TEST_F(DateTimeTest, PickedDateAfterTheUpperBoundSnapsBack)
{
    const wxDateTime upper = Today(18, 0, 0);
    auto* c = new DateTimeCtrl(panel, Today(12, 0, 0), wxDefaultDateTime, upper);
    Watch(c);
    // The picker has no upper bound until SetRange: a later date can be picked.
    const wxDateTime tomorrow = wxDateTime::Today() + wxDateSpan::Day();
    c->GetDatePicker()->SetValue(tomorrow);
    // Setting the picker's value sends no event, so the user's choice is imitated by an event made
    // here.
    wxDateEvent picked(c->GetDatePicker(), tomorrow, wxEVT_DATE_CHANGED);
    c->GetDatePicker()->GetEventHandler()->ProcessEvent(picked);
    test::PumpFor(20);
    // Tomorrow at 12:00 is after the bound, so the whole value becomes today 18:00, time of day
    // included. That is why yesterday, picked next, comes out as yesterday 18:00 rather than
    // 12:00.
    EXPECT_EQ(c->GetValue(), upper);
    EXPECT_EQ(last, upper);
    EXPECT_EQ(c->GetDatePicker()->GetValue().GetDateOnly(), upper.GetDateOnly());

    // A date inside keeps the time of day of the time field.
    const wxDateTime yesterday = wxDateTime::Today() - wxDateSpan::Day();
    c->GetDatePicker()->SetValue(yesterday);
    wxDateEvent earlier(c->GetDatePicker(), yesterday, wxEVT_DATE_CHANGED);
    c->GetDatePicker()->GetEventHandler()->ProcessEvent(earlier);
    test::PumpFor(20);
    EXPECT_EQ(c->GetValue(), upper - wxDateSpan::Day());

    // SetRange moves the value into the new bounds.
    c->SetRange(Today(8, 0, 0), Today(9, 0, 0));
    // Yesterday 18:00 lies before the new range, so the value moves to its start.
    EXPECT_EQ(c->GetValue(), Today(8, 0, 0));
    EXPECT_EQ(c->GetRangeStart(), Today(8, 0, 0));
}

} // namespace
