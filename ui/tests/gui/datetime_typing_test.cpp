// The time field typed into with real key presses and clicks through the X server, as a person
// types: over a whole or a partial selection, pasted, cut, deleted, stepped, and changed behind
// the control's back. The field always shows a valid time, and the time its parent was told
// is the one it shows.
#include "tests/support/WTGuiTestUtil.h"
#include "tests/support/WTRealKeys.h"
#include "ui/datetime/DateTimeCtrl.h"
#include "ui/datetime/TimeCtrl.h"
#include "ui/datetime/TimeTextCtrl.h"
#include "ui/datetime/TimeTyping.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <cstdlib>

using namespace ovk;

namespace {

wxDateTime Today(int h, int m, int s, int ms = 0)
{
    wxDateTime t = wxDateTime::Today();
    t.SetHour(h).SetMinute(m).SetSecond(s).SetMillisecond(ms);
    return t;
}

void SetClipboard(const wxString& text)
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

wxString Clipboard()
{
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    return text;
}

class TimeTypingTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        test::PumpFor(10);
    }

    static void TearDownTestSuite()
    {
        // The clipboard and the selections made were offered to the X server; the toolkit
        // holds their text until they are cleared, past the end of the program.
        for (bool primary : {false, true}) {
            wxTheClipboard->UsePrimarySelection(primary);
            if (wxTheClipboard->Open()) {
                wxTheClipboard->Clear();
                wxTheClipboard->Close();
            }
        }
        wxTheClipboard->UsePrimarySelection(false);
    }

    // A frame with a date-time control and a button to take the focus away.
    TimeTextCtrl* Make(const wxDateTime& value, int kind, const wxDateTime& lower = wxDefaultDateTime,
                       const wxDateTime& upper = wxDefaultDateTime)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "typing", wxPoint(40, 40), wxSize(520, 160));
        auto* panel = new wxPanel(frame);
        control = new DateTimeCtrl(panel, value, lower, upper, wxID_ANY, wxDefaultPosition,
                                   wxDefaultSize, wxTAB_TRAVERSAL, "datetimectrl", kind);
        other = new wxButton(panel, wxID_ANY, "other");
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(control, 0, wxALL, 5);
        row->Add(other, 0, wxALL, 5);
        panel->SetSizer(row);
        panel->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent& e) {
            if (e.GetEventObject() == control)
                told = e.GetDate();
        });
        frame->Show();
        test::PumpUntil([this] { return frame->IsShownOnScreen(); });
        TimeTextCtrl* text = control->GetTimeCtrl()->GetTextCtrl();
        EXPECT_TRUE(keys.Focus(text));
        return text;
    }

    // The time the parent was told last is the one shown, and the control holds it.
    void ExpectToldWhatIsShown(TimeTextCtrl* text, const char* format)
    {
        test::PumpFor(20);
        EXPECT_EQ(control->GetValue().Format(format), text->GetValue());
        if (told.IsValid()) {
            EXPECT_EQ(told, control->GetValue());
        }
    }

    test::RealKeys keys;
    wxFrame* frame = nullptr;
    DateTimeCtrl* control = nullptr;
    wxButton* other = nullptr;
    wxDateTime told;
};

// The editing table: how the text is selected, what is typed, what the field shows after.
TEST_F(TimeTypingTest, TypedOverSelectionsAsAtTheCaret)
{
    enum Select
    {
        kCaret,       // the caret at `from`
        kAll,         // Ctrl+A
        kTripleClick, // three clicks
        kRange,       // from..to
    };
    struct Case
    {
        const char* what;
        int kind;
        Select select;
        long from, to;
        const char* paste; // the clipboard's text before typing (nullptr: left alone)
        const char* typed;
        const char* shown;
    } cases[] = {
        {"whole selection by Ctrl+A, two digits", 1, kCaret, 5, 5, nullptr, "{ctrl+a}12", "12:46:36"},
        {"whole selection by a triple click, a full time", 1, kTripleClick, 0, 0, nullptr, "093015", "09:30:15"},
        {"a digit over the whole selection goes to the first field", 1, kAll, 0, 0, nullptr, "0", "00:46:36"},
        {"partial selection across a colon", 1, kRange, 4, 7, nullptr, "5", "10:45:36"},
        {"selection of the colon alone", 1, kRange, 2, 3, nullptr, "3", "10:36:36"},
        {"a digit not allowed there changes nothing", 1, kAll, 0, 0, nullptr, "7", "10:46:36"},
        {"paste of a whole time over the selection", 1, kAll, 0, 0, "23:59:58", "{ctrl+v}", "23:59:58"},
        {"paste by Shift+Insert over the minutes", 1, kRange, 3, 5, "05", "{shift+ins}", "10:05:36"},
        {"paste of text that is no time", 1, kAll, 0, 0, "soon", "{ctrl+v}", "10:46:36"},
        {"paste with a digit that is not allowed", 1, kAll, 0, 0, "29:00", "{ctrl+v}", "10:46:36"},
        {"Backspace and Delete over the selection", 1, kAll, 0, 0, nullptr, "{bs}{del}", "10:46:36"},
        {"Ctrl+X over the selection only copies", 1, kAll, 0, 0, nullptr, "{ctrl+x}", "10:46:36"},
        {"characters that are no digits", 1, kAll, 0, 0, nullptr, "x. ", "10:46:36"},
        {"typing at the end", 1, kCaret, 8, 8, nullptr, "{end}5", "10:46:36"},
        {"typing at the caret skips the colons", 1, kCaret, 0, 0, nullptr, "0815", "08:15:36"},
        {"Up over the selected minutes", 1, kRange, 3, 5, nullptr, "{up}", "10:47:36"},
        {"Down over the whole selection steps the hours", 1, kAll, 0, 0, nullptr, "{down}", "09:46:36"},
        {"milliseconds typed over the whole selection", 2, kAll, 0, 0, nullptr, "235959999", "23:59:59:999"},
        {"minutes form: the digit after the last is dropped", 0, kAll, 0, 0, nullptr, "07159", "07:15"},
    };
    const char* formats[] = {"%H:%M", "%H:%M:%S", "%H:%M:%S:%l"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told = wxDateTime();
        TimeTextCtrl* text = Make(Today(10, 46, 36, 250), c.kind);
        if (c.paste)
            SetClipboard(c.paste);
        switch (c.select) {
        case kCaret:
            text->SetInsertionPoint(c.from);
            break;
        case kAll:
            ASSERT_TRUE(keys.Type("{ctrl+a}"));
            break;
        case kTripleClick:
            ASSERT_TRUE(keys.TripleClick(text));
            break;
        case kRange:
            text->SetSelection(c.from, c.to);
            break;
        }
        ASSERT_TRUE(keys.Type(c.typed));
        EXPECT_EQ(text->GetValue(), c.shown);
        ExpectToldWhatIsShown(text, formats[c.kind]);
        if (wxString(c.typed) == "{ctrl+x}") {
            EXPECT_EQ(Clipboard(), "10:46:36") << "the cut text was copied";
        }
        frame->Destroy();
        frame = nullptr;
        test::PumpFor(10);
    }
}

TEST_F(TimeTypingTest, FocusLeftRightAfterTypingKeepsTheTypedTime)
{
    TimeTextCtrl* text = Make(Today(10, 46, 36), 1);
    ASSERT_TRUE(keys.Type("{ctrl+a}1142"));
    other->SetFocus();
    test::PumpUntil([this] { return wxWindow::FindFocus() == other; });
    EXPECT_EQ(text->GetValue(), "11:42:36");
    EXPECT_EQ(control->GetValue(), Today(11, 42, 36));
    test::PumpFor(20);
    EXPECT_EQ(told, Today(11, 42, 36));
}

TEST_F(TimeTypingTest, TabGoesFromFieldToFieldAndThenOn)
{
    TimeTextCtrl* text = Make(Today(10, 46, 36), 1);
    ASSERT_TRUE(keys.Type("{ctrl+a}{tab}3{tab}4"));
    EXPECT_EQ(text->GetValue(), "10:36:46");
    ASSERT_TRUE(keys.Type("{tab}"));
    EXPECT_NE(wxWindow::FindFocus(), text) << "Tab past the seconds leaves the field";
    EXPECT_TRUE(keys.Focus(text));
    text->SetInsertionPoint(0);
    ASSERT_TRUE(keys.Type("{shift+tab}"));
    EXPECT_NE(wxWindow::FindFocus(), text) << "Shift+Tab before the hours leaves it backwards";
}

TEST_F(TimeTypingTest, TypedTimeBelowTheLowerBoundIsRefused)
{
    TimeTextCtrl* text = Make(Today(10, 46, 36), 1, Today(10, 0, 0));
    ASSERT_TRUE(keys.Type("{ctrl+a}0")); // 00:46:36 is before the bound
    EXPECT_EQ(text->GetValue(), "10:46:36");
    ASSERT_TRUE(keys.Type("{ctrl+a}12")); // typing goes on where it was
    EXPECT_EQ(text->GetValue(), "12:46:36");
    ExpectToldWhatIsShown(text, "%H:%M:%S");
}

// Every digit at every position, at the caret and over a selection, within bounds on the same
// day and on other days: the field takes the digit when the time it makes lies inside the
// bounds and otherwise keeps what it showed. It never shows a bound nobody typed.
TEST_F(TimeTypingTest, DigitsThatWouldLeaveTheBoundsAreRefused)
{
    const wxDateTime yesterday = wxDateTime::Today() - wxDateSpan::Day();
    const wxDateTime tomorrow = wxDateTime::Today() + wxDateSpan::Day();
    auto on = [](wxDateTime day, int h, int m, int s, int ms = 0) {
        return day.SetHour(h).SetMinute(m).SetSecond(s).SetMillisecond(ms);
    };
    struct Case
    {
        const char* what;
        int kind;
        wxDateTime value, lower, upper;
    } cases[] = {
        {"both bounds on the same day", 1, Today(12, 34, 56), Today(10, 20, 30), Today(15, 45, 50)},
        {"a range of a second, with milliseconds", 2, Today(15, 48, 18, 882), Today(15, 48, 18, 882),
         Today(15, 48, 20, 182)},
        {"the bounds on the days before and after", 1, Today(12, 34, 56), on(yesterday, 18, 0, 0),
         on(tomorrow, 6, 0, 0)},
        {"a lower bound at the shown time, none above", 1, Today(23, 39, 26), Today(23, 39, 26), wxDefaultDateTime},
        {"an upper bound alone, with milliseconds", 2, Today(8, 15, 42, 500), wxDefaultDateTime,
         Today(9, 5, 10, 250)},
        {"from the day before to just after midnight", 2, Today(0, 20, 0), on(yesterday, 23, 0, 0),
         Today(0, 30, 15, 500)},
    };
    const char* formats[] = {"%H:%M", "%H:%M:%S", "%H:%M:%S:%l"};
    // The time a text of the field stands for, on the value's day.
    auto timeOf = [](const wxDateTime& day, const wxString& text, int kind) {
        long h = 0, m = 0, s = 0, ms = day.GetMillisecond();
        text.Mid(0, 2).ToLong(&h);
        text.Mid(3, 2).ToLong(&m);
        text.Mid(6, 2).ToLong(&s);
        if (kind == TimeTextCtrl::kMilliseconds)
            text.Mid(9, 3).ToLong(&ms);
        wxDateTime t = day;
        return t.SetHour(wxDateTime::wxDateTime_t(h))
            .SetMinute(wxDateTime::wxDateTime_t(m))
            .SetSecond(wxDateTime::wxDateTime_t(s))
            .SetMillisecond(wxDateTime::wxDateTime_t(ms));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeTextCtrl* text = Make(c.value, c.kind, c.lower, c.upper);
        const long end = text->GetEndPosition();
        int taken = 0, refused = 0;
        for (bool selection : {false, true}) {
            for (long p = 0; p < end; ++p) {
                // Over a selection the digit goes where it starts: the field's first digit,
                // or the colon before it.
                if (selection && p % 3 != 0 && p != 2)
                    continue;
                for (wxChar digit = '0'; digit <= '9'; ++digit) {
                    SCOPED_TRACE(wxString::Format("%s at %ld: %c", selection ? "selection" : "caret", p, digit));
                    ASSERT_EQ(control->SetValue(c.value), 0);
                    if (selection)
                        text->SetSelection(p, std::min(p + 2, end));
                    else
                        text->SetInsertionPoint(p);
                    const wxString before = text->GetValue();
                    wxString typed = before;
                    long caret = p;
                    bool take = TimeTyping::TypeDigit(typed, c.kind, caret, digit);
                    if (take) {
                        const wxDateTime t = timeOf(c.value, typed, c.kind);
                        take = !(c.lower.IsValid() && t.IsEarlierThan(c.lower)) &&
                               !(c.upper.IsValid() && t.IsLaterThan(c.upper));
                    }
                    ASSERT_TRUE(keys.Type(wxString(digit)));
                    ASSERT_EQ(text->GetValue(), take ? typed : before);
                    ASSERT_EQ(control->GetValue().Format(formats[c.kind]), text->GetValue());
                    ++(take ? taken : refused);
                }
            }
        }
        EXPECT_GT(taken, 0);
        if (wxString(c.what) != "the bounds on the days before and after") {
            EXPECT_GT(refused, 0) << "the case holds digits that leave its bounds";
        }
        frame->Destroy();
        frame = nullptr;
        test::PumpFor(10);
    }
}

// On a key layout whose digits need Shift (the French one: the top row gives "&é\"'(" without
// it) a person types Shift and the key: the digit is taken like any other, and the Shift of
// Shift+Insert and Shift+Delete stays what it is.
TEST_F(TimeTypingTest, DigitsOfALayoutThatNeedsShift)
{
    if (std::system("command -v setxkbmap >/dev/null && command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "setxkbmap or xdotool is missing: run scripts/setup";
    ASSERT_EQ(std::system("setxkbmap fr"), 0);
    struct Back
    {
        ~Back() { EXPECT_EQ(std::system("setxkbmap us"), 0); }
    } back;
    TimeTextCtrl* text = Make(Today(10, 46, 36), 1);
    text->SetInsertionPoint(0);
    // xdotool types each character with the modifiers the layout asks for.
    ASSERT_EQ(std::system("xdotool type --delay 30 '0815'"), 0);
    EXPECT_TRUE(test::PumpUntil([text] { return text->GetValue() == "08:15:36"; })) << text->GetValue();
    text->SetSelection(6, 8);
    ASSERT_EQ(std::system("xdotool type --delay 30 '4&9'"), 0); // "&" is the unshifted "1" key
    EXPECT_TRUE(test::PumpUntil([text] { return text->GetValue() == "08:15:49"; })) << text->GetValue();
    ExpectToldWhatIsShown(text, "%H:%M:%S");
}

TEST_F(TimeTypingTest, TextChangedBehindTheControlIsPutBack)
{
    TimeTextCtrl* text = Make(Today(10, 46, 36), 1);
    // What the entry's own menu ("Delete", "Paste") or a drop would do.
    text->Remove(0, 5);
    EXPECT_TRUE(test::PumpUntil([text] { return text->GetValue() == "10:46:36"; })) << text->GetValue();
    EXPECT_EQ(control->GetValue(), Today(10, 46, 36));
    ASSERT_TRUE(keys.Type("{ctrl+a}2"));
    EXPECT_EQ(text->GetValue(), "20:46:36") << "typing goes on as before";
}

} // namespace

namespace {

// The date picker's own text field (the picker is a compound of the toolkit's).
wxTextCtrl* PickerText(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text;
        if (wxTextCtrl* inner = PickerText(child))
            return inner;
    }
    return nullptr;
}

// The picker's text form of a date: the one of a few date forms that gives what it shows.
wxString PickerFormat(const wxString& shown, const wxDateTime& date)
{
    for (const char* format : {"%m/%d/%Y", "%d.%m.%Y", "%d/%m/%Y", "%Y-%m-%d"})
        if (date.Format(format) == shown)
            return format;
    return wxString();
}

} // namespace

// The date part typed over its selection: a whole date takes, the time of day stays; text that
// is no date leaves the value alone and shows it again once the focus leaves.
TEST_F(TimeTypingTest, DateTypedOverTheSelectedDate)
{
    TimeTextCtrl* time = Make(Today(10, 46, 36), 1, Today(8, 0, 0));
    wxTextCtrl* date = PickerText(control->GetDatePicker());
    ASSERT_NE(date, nullptr);
    const wxString format = PickerFormat(date->GetValue(), wxDateTime::Today());
    ASSERT_FALSE(format.empty()) << date->GetValue();
    const wxDateTime tomorrow = wxDateTime::Today() + wxDateSpan::Day();

    ASSERT_TRUE(keys.TripleClick(date));
    ASSERT_TRUE(keys.Type(tomorrow.Format(format)));
    ASSERT_TRUE(keys.Focus(time));
    EXPECT_EQ(control->GetValue(), Today(10, 46, 36) + wxDateSpan::Day());
    EXPECT_EQ(time->GetValue(), "10:46:36");
    EXPECT_TRUE(test::PumpUntil([this] { return told == Today(10, 46, 36) + wxDateSpan::Day(); }));

    ASSERT_TRUE(keys.TripleClick(date));
    ASSERT_TRUE(keys.Type("99"));
    other->SetFocus();
    EXPECT_TRUE(test::PumpUntil([&] { return date->GetValue() == tomorrow.Format(format); })) << date->GetValue();
    EXPECT_EQ(control->GetValue(), Today(10, 46, 36) + wxDateSpan::Day());
}

// The spin button steps the field where the selection starts, and selects it.
TEST_F(TimeTypingTest, SpinButtonStepsTheSelectedField)
{
    TimeTextCtrl* text = Make(Today(10, 59, 36), 1);
    auto* spin = wxWindow::FindWindowByName("timespinbutton", control);
    ASSERT_NE(spin, nullptr);
    text->SetSelection(3, 5);
    // GTK draws the button as "-" and "+" side by side: "+" is the right half.
    const wxRect r = spin->GetScreenRect();
    keys.ClickAt(wxPoint(r.x + r.width * 3 / 4, r.y + r.height / 2));
    EXPECT_TRUE(test::PumpUntil([text] { return text->GetValue() == "11:00:36"; })) << text->GetValue();
    long from = 0, to = 0;
    text->GetSelection(&from, &to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 5);
    ExpectToldWhatIsShown(text, "%H:%M:%S");
}
