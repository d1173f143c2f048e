/*
 * Lets the user pick entries from one list box into another and keeps the picks as indices into
 * the offered names. Row n of the right-hand list shows the name at index m_chosen[n], so the list
 * and the vector must change together. Double clicks call the same public methods that other code
 * can use.
 */
#include "recording/dialogs/WTValueSelectionPanel.h"

#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>

namespace ovk {

WTValueSelectionPanel::WTValueSelectionPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                             long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(5, 5);
    m_available = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(100, 400), 0, nullptr,
                                wxLB_SINGLE | wxLB_NEEDED_SB, wxDefaultValidator, "availablevalues");
    sizer->Add(m_available, 0, wxEXPAND | wxALL, 5);
    m_chosenList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(100, 400), 0, nullptr,
                                 wxLB_SINGLE | wxLB_NEEDED_SB, wxDefaultValidator, "chosenvalues");
    sizer->Add(m_chosenList, 0, wxEXPAND | wxALL, 5);
    // At its own size from the start, like the spectrum panel around it.
    SetSizerAndFit(sizer);
    m_available->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { AddSelected(); });
    m_chosenList->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { RemoveSelected(); });
}

void WTValueSelectionPanel::SetChoices(const wxArrayString& names, int limit)
{
    m_limit = limit;
    m_names = names;
    m_available->Clear();
    if (!names.IsEmpty())
        m_available->Append(names);
    // Old picks are dropped with the old names, because their indices would now point at different
    // entries.
    m_chosenList->Clear();
    m_chosen.clear();
}

void WTValueSelectionPanel::AddSelected()
{
    const int index = m_available->GetSelection();
    if (index == wxNOT_FOUND || index >= int(m_names.size()))
        return;
    // Counts how often this entry was already picked. With a limit of 2 the third attempt does
    // nothing; a limit of 0 blocks every pick.
    if (std::count(m_chosen.begin(), m_chosen.end(), index) >= m_limit)
        return;
    m_chosen.push_back(index);
    m_chosenList->Append(m_names[size_t(index)]);
}

void WTValueSelectionPanel::RemoveSelected()
{
    const int row = m_chosenList->GetSelection();
    if (row == wxNOT_FOUND || row >= int(m_chosen.size()))
        return;
    // Removes by row and not by value, so among repeated picks only the selected one goes:
    // removing row 2 from 4, 1, 4 leaves 4, 1.
    m_chosen.erase(m_chosen.begin() + row);
    m_chosenList->Delete(unsigned(row));
}

} // namespace ovk
