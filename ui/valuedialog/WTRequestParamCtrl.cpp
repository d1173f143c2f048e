/*
 * Shows the channel and list range of one value in three drop-downs and reads the choice back as
 * numbers. The controls are found by window name, built from the field name in AddField, so no
 * pointers to them are kept. SetValue passes each field's range to FillField, and GetFieldNumber
 * parses the selected text. Items are filled and selected by the text that Number makes, so both
 * sides must use the same format.
 */
#include "ui/valuedialog/WTRequestParamCtrl.h"

#include <algorithm>
#include <cstdint>

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

namespace {

wxString Number(long n)
{
    return wxString::Format("%ld", n);
}

bool ReadNumber(const wxString& text, long& n)
{
    return !text.empty() && text.ToLong(&n, 10);
}

} // namespace

WTRequestParamCtrl::WTRequestParamCtrl(const KMXValueEntry& entry, wxWindow* parent, wxWindowID id,
                                       const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_entry(entry)
{
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    AddField(box, "suffix", _("Channel:"));
    AddField(box, "listmin", _("List minimum:"));
    AddField(box, "listmax", _("List maximum:"));
    SetSizer(box);
    // All fields start disabled and read as -1; the entry given here is stored but shown only by
    // SetValue.
    for (const char* field : {"suffix", "listmin", "listmax"})
        FillField(field, false, 0, 0, 0);
}

void WTRequestParamCtrl::AddField(wxBoxSizer* box, const wxString& field, const wxString& label)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, field + "text"), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 7);
    auto* choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                field + "ctrl");
    // Six average characters.
    choice->SetMinSize(wxSize(choice->GetTextExtent("ABCDEabcde").GetWidth() * 6 / 10, -1));
    row->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 7);
    box->Add(row, 0, 0, 0);
}

wxChoice* WTRequestParamCtrl::Choice(const wxString& field) const
{
    return dynamic_cast<wxChoice*>(FindWindow(field + "ctrl"));
}

wxStaticText* WTRequestParamCtrl::Label(const wxString& field) const
{
    return dynamic_cast<wxStaticText*>(FindWindow(field + "text"));
}

void WTRequestParamCtrl::SetValue(const KMXValueEntry& entry, bool interactive)
{
    m_entry = entry;
    const KMXMeasuringValue& value = entry.GetValue();
    const int channels = value.GetSuffixCount();
    // With a channel count of 4, the interactive case offers 1 to 4 and selects 1; the recorded
    // case offers and selects only 4.
    FillField("suffix", channels > 0, interactive ? 1 : channels, channels, interactive ? 1 : channels);
    // A script variable's query names its own index: a list range does not apply to it (a
    // range left over from the value shown before would make the controller refuse it).
    const bool variable = IsScriptVariable(entry);
    const bool list = !variable && value.GetListLast() >= 0;
    FillField("listmin", list, value.GetListFirst(), value.GetListLast(), value.GetListFirst());
    FillField("listmax", list, value.GetListFirst(), value.GetListLast(), value.GetListLast());
    Layout();
}

void WTRequestParamCtrl::FillField(const wxString& field, bool applies, int lower, int upper, int selected)
{
    wxChoice* choice = Choice(field);
    wxStaticText* label = Label(field);
    if (!choice || !label)
        return;
    choice->Enable(applies);
    label->Enable(applies);
    // A disabled field keeps its old items and selection; GetFieldNumber goes by the enabled
    // state.
    if (!applies)
        return;
    if (upper < lower)
        upper = lower;
    // A range of 0 to 100000 ends at 0 + 65536 - 1 = 65535.
    const long last = std::min<long>(upper, static_cast<long>(lower) + kMaxFieldEntries - 1);
    const unsigned count = choice->GetCount();
    // The items run without gaps, so equal first and last items mean an equal list and the refill
    // is spared.
    if (count == 0 || choice->GetString(0) != Number(lower) || choice->GetString(count - 1) != Number(last)) {
        wxArrayString numbers;
        for (long n = lower; n <= last; ++n)
            numbers.Add(Number(n));
        choice->Set(numbers);
    }
    choice->SetStringSelection(Number(selected));
}

void WTRequestParamCtrl::SelectNumber(const wxString& field, int number)
{
    wxChoice* choice = Choice(field);
    if (!choice || choice->GetCount() == 0)
        return;
    long last = 0;
    // A number below the first item passes this test but matches no item, and the selection stays
    // as it was.
    if (ReadNumber(choice->GetString(choice->GetCount() - 1), last) && number <= last)
        choice->SetStringSelection(Number(number));
}

void WTRequestParamCtrl::SetFieldValue(const wxString& field, int number)
{
    SelectNumber(field, number);
    // Setting "listmin" to an offered 5 makes the range 5 to 5, so a caller wanting a wider one
    // sets "listmax" afterwards.
    if (field == "listmin")
        SelectNumber("listmax", number);
}

int WTRequestParamCtrl::GetFieldNumber(const wxString& field) const
{
    const wxChoice* choice = Choice(field);
    // IsThisEnabled looks at the drop-down's own state, so the numbers can still be read while a
    // window around it is disabled.
    if (!choice || !choice->IsThisEnabled())
        return -1;
    long n = 0;
    if (!ReadNumber(choice->GetStringSelection(), n) || n < INT32_MIN || n > INT32_MAX)
        return -1;
    return static_cast<int>(n);
}

} // namespace ovk
