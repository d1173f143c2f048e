/*
 * Filters a list of values by the text typed above it and passes the list's picks on to the parent
 * window. SetValues copies the entries into m_values and builds m_match in step with it, so one
 * index serves both. A change of the text goes through OnText to ShowMatches, which refills the
 * list. Each row keeps its index into m_values as item data, because the row number counts only
 * the rows shown, and OnListEvent turns that index back into an entry.
 */
#include "ui/valuedialog/WTKMXCommandSearchBox.h"

#include "ui/valuedialog/WTRequestParamCtrl.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace ovk {

namespace {

// A number below `from` gives an empty cell: with 0 as the bound a list start of 0 shows as "0"
// and -1 as blank, while a channel of 0 is blank because its bound is 1.
wxString NumberOrEmpty(int n, int from)
{
    return n >= from ? wxString::Format("%d", n) : wxString();
}

} // namespace

WTKMXCommandSearchBox::WTKMXCommandSearchBox(int kind, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_kind(kind)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_text = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                            wxDefaultValidator, "searchtext");
    box->Add(m_text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 7);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                            wxDefaultValidator, "valuelist");
    box->Add(m_list, 1, wxEXPAND | wxALL, 7);
    m_note = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "searchnote");
    m_note->Hide();
    box->Add(m_note, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kNoteBorder);
    SetSizer(box);
    // Skip lets the default layout run for this event, and CallAfter puts the wrap behind it.
    // m_wrappedWidth keeps a change of height alone from wrapping again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_note->IsShown() && event.GetSize().x != m_wrappedWidth) {
            m_wrappedWidth = event.GetSize().x;
            CallAfter([this] { WrapNote(); });
        }
        event.Skip();
    });
    m_text->Bind(wxEVT_TEXT, &WTKMXCommandSearchBox::OnText, this);
    m_text->Bind(wxEVT_TEXT_ENTER, &WTKMXCommandSearchBox::OnTextEnter, this);
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &WTKMXCommandSearchBox::OnListEvent, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &WTKMXCommandSearchBox::OnListEvent, this);
}

void WTKMXCommandSearchBox::SetValues(const KMXValueEntryArray& values, bool interactive)
{
    Freeze();
    m_interactive = interactive;
    m_values.assign(values.begin(), values.end());
    m_match.clear();
    m_match.reserve(m_values.size());
    for (const KMXValueEntry& entry : m_values) {
        const KMXMeasuringValue& v = entry.GetValue();
        if (interactive)
            m_match.push_back({v.GetName().Upper(), v.GetScriptName().Upper(), v.GetAbstract().Upper(),
                               v.GetScpiName().Upper()});
        else
            m_match.push_back({v.GetName().Upper(), v.GetScriptName(), v.GetAbstract(), v.GetScpiName()});
    }
    m_list->ClearAll();
    if (interactive) {
        m_list->InsertColumn(0, _("Short"));
        m_list->InsertColumn(1, _("Script"));
        m_list->InsertColumn(2, _("Description"));
        m_list->InsertColumn(3, "SCPI");
    } else {
        m_list->InsertColumn(0, _("OVK"));
        m_list->InsertColumn(1, _("Channel"));
        m_list->InsertColumn(2, _("List minimum"));
        m_list->InsertColumn(3, _("List maximum"));
    }
    for (size_t i = 0; i < m_values.size(); ++i)
        InsertRow(i, -1);
    // Fitting to the content measures the rows, so it comes after the inserts. The number cells of
    // the recorded layout may all be blank, so those columns go by their heading.
    for (int column = 1; column < 4; ++column)
        m_list->SetColumnWidth(column, interactive ? wxLIST_AUTOSIZE : wxLIST_AUTOSIZE_USEHEADER);
    UpdateNote(false);
    Thaw();
}

void WTKMXCommandSearchBox::ClearSearch()
{
    // Clear sends a text event, so OnText refills the list with all values.
    m_text->Clear();
}

// The pointer leads into m_values and holds only until the next SetValues.
const KMXValueEntry* WTKMXCommandSearchBox::GetEntry(size_t index) const
{
    return index < m_values.size() ? &m_values[index] : nullptr;
}

void WTKMXCommandSearchBox::InsertRow(size_t index, long position)
{
    const KMXMeasuringValue& v = m_values[index].GetValue();
    // Plain text cells: names and descriptions may come from the instrument or a recording.
    const long row = m_list->InsertItem(position < 0 ? m_list->GetItemCount() : position, v.GetName());
    // If the search leaves only the value at index 5, it stands in row 0 with item data 5.
    m_list->SetItemData(row, static_cast<long>(index));
    if (m_interactive) {
        m_list->SetItem(row, 1, v.GetScriptName());
        m_list->SetItem(row, 2, v.GetAbstract());
        m_list->SetItem(row, 3, v.GetScpiName());
    } else {
        m_list->SetItem(row, 1, NumberOrEmpty(v.GetSuffixCount(), 1));
        m_list->SetItem(row, 2, NumberOrEmpty(v.GetListFirst(), 0));
        m_list->SetItem(row, 3, NumberOrEmpty(v.GetListLast(), 0));
    }
}

// `text` must come upper-cased, as ShowMatches passes it, since the comparison itself is
// case-sensitive.
bool WTKMXCommandSearchBox::Matches(const MatchText& match, const wxString& text) const
{
    if (m_kind == kPrefix)
        return match.name.StartsWith(text);
    return match.name.Contains(text) || match.script.Contains(text) || match.description.Contains(text) ||
           match.scpi.Contains(text);
}

void WTKMXCommandSearchBox::ShowMatches(const wxString& text)
{
    const wxString wanted = text.Upper();
    Freeze();
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_values.size(); ++i)
        if (wanted.empty() || Matches(m_match[i], wanted))
            InsertRow(i, -1);
    UpdateNote(!wanted.empty() && m_list->GetItemCount() == 0);
    Thaw();
}

void WTKMXCommandSearchBox::UpdateNote(bool nothingFound)
{
    wxString note;
    if (nothingFound) {
        // Harmonics are the catalogue's values with a list form. The user script's variables
        // carry a list index of their own in every mode, so they do not count. A recording's
        // values are what it holds.
        const bool harmonics = std::any_of(m_values.begin(), m_values.end(), [](const KMXValueEntry& e) {
            return e.GetValue().GetListFirst() >= 0 && !WTRequestParamCtrl::IsScriptVariable(e);
        });
        note = m_interactive && !harmonics
                   ? _("No value matches. The instrument's current measuring mode offers no harmonics.")
                   : _("No value matches.");
    }
    // GetNoteText is empty while the note is hidden, so this one comparison covers both text and
    // visibility and spares a new layout on each key press.
    if (note == GetNoteText())
        return;
    m_noteText = note;
    // Shown before the wrap, because WrapNote returns at once for a hidden note.
    m_note->Show(!note.empty());
    WrapNote();
}

void WTKMXCommandSearchBox::WrapNote()
{
    // The sentence is longer than the page is wide (in German even more): it is broken into
    // lines at the page's width, and again when the page is resized.
    if (!m_note->IsShown())
        return;
    // Wrap writes its line breaks into the label, so each pass starts again from the unbroken
    // text; otherwise the breaks of a narrow page would stay after it is widened.
    m_note->SetLabelText(m_noteText);
    const int width = GetClientSize().x - 2 * kNoteBorder;
    if (width > 0)
        m_note->Wrap(width);
    Layout();
}

wxString WTKMXCommandSearchBox::GetNoteText() const
{
    return m_note->IsShown() ? m_noteText : wxString();
}

void WTKMXCommandSearchBox::OnText(wxCommandEvent& event)
{
    ShowMatches(m_text->GetValue());
    // Selecting the first match raises the list's own selection event, which OnListEvent passes
    // on. With an empty text no row is selected.
    if (!m_text->GetValue().empty() && m_list->GetItemCount() > 0)
        m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The dialog around hears of it too: a search that finds nothing selects no row, and the
    // value it showed before must not stay there to be added.
    event.Skip();
}

void WTKMXCommandSearchBox::OnTextEnter(wxCommandEvent&)
{
    if (m_list->GetItemCount() == 0)
        return;
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    const KMXValueEntry* entry = GetEntry(static_cast<size_t>(m_list->GetItemData(row)));
    if (!entry)
        return;
    // SetValue sends a text event, and OnText refills the list before this call returns: `row` is
    // stale from here on, while `entry` stays valid because m_values is untouched.
    m_text->SetValue(entry->GetValue().GetName());
    m_list->SetFocus();
}

void WTKMXCommandSearchBox::OnListEvent(wxListEvent& event)
{
    // Not skipped: the original ends here, the window around gets the copy.
    if (event.GetIndex() < 0 || event.GetIndex() >= m_list->GetItemCount())
        return;
    const size_t index = static_cast<size_t>(m_list->GetItemData(event.GetIndex()));
    const KMXValueEntry* entry = GetEntry(index);
    if (!entry || !GetParent())
        return;
    // The copy is made only after the checks, since wxQueueEvent takes ownership of it and nothing
    // here deletes it.
    auto* copy = static_cast<wxListEvent*>(event.Clone());
    wxListItem item = event.GetItem();
    item.SetId(event.GetIndex());
    item.SetText(kEventPrefix + entry->GetValue().GetName());
    item.SetData(static_cast<long>(index));
    copy->SetItem(item);
    wxQueueEvent(GetParent(), copy);
}

} // namespace ovk
