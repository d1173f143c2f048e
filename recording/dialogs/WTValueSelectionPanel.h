#pragma once

#include <wx/arrstr.h>
#include <wx/panel.h>

#include <vector>

class wxListBox;

namespace ovk {

// Two lists: what can be chosen on the left, what was chosen on the right in the order of
// choice. A double click moves an entry over (or takes it back); one entry may be chosen at
// most `limit` times.
class WTValueSelectionPanel : public wxPanel
{
public:
    WTValueSelectionPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                          const wxString& name = "valueselectionpanel");

    // Replaces the entries and the limit; nothing is chosen afterwards.
    void SetChoices(const wxArrayString& names, int limit);
    void AddSelected();
    void RemoveSelected();
    const std::vector<int>& GetSelectedIndices() const { return m_chosen; }
    wxListBox* GetAvailableList() const { return m_available; }
    wxListBox* GetChosenList() const { return m_chosenList; }

private:
    wxListBox* m_available = nullptr;
    wxListBox* m_chosenList = nullptr;
    wxArrayString m_names;
    std::vector<int> m_chosen;
    int m_limit = 1;
};

} // namespace ovk
