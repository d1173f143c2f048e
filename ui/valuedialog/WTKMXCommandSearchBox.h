#pragma once

#include "instrument/catalogue/KMXValueEntry.h"

#include <wx/panel.h>

#include <vector>

class wxCommandEvent;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

namespace ovk {

// One search page of the value selection dialog: a search text over a list of the catalogue's
// values. The prefix page (kind 0) keeps the values whose name begins with the text; the search
// page (kind 1) those with the text anywhere in name, script name, description or SCPI name.
// Each row carries the value's index in the list it was loaded from. The page hands its list's
// selections and activations to the window around it as queued copies whose text is "add_"
// and the value's name, so they arrive after the list has finished with them.
class WTKMXCommandSearchBox : public wxPanel
{
public:
    enum Kind
    {
        kPrefix = 0,
        kSearch = 1
    };
    // The text in front of the value's name in the events the page hands on.
    static constexpr const char* kEventPrefix = "add_";

    WTKMXCommandSearchBox(int kind, wxWindow* parent, wxWindowID id = wxID_ANY,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 500),
                          long style = wxTAB_TRAVERSAL, const wxString& name = "kmxcommandsearchbox");

    // Loads the values; `interactive` selects the catalogue layout (short, script, description,
    // SCPI), otherwise the recorded layout (name, channel, list minimum, list maximum).
    void SetValues(const KMXValueEntryArray& values, bool interactive);
    void ClearSearch();

    // The loaded value at an index (a row's item data); null outside the loaded list.
    const KMXValueEntry* GetEntry(size_t index) const;

    int GetKind() const { return m_kind; }
    bool IsCatalogueLayout() const { return m_interactive; }
    wxTextCtrl* GetSearchText() const { return m_text; }
    wxListCtrl* GetList() const { return m_list; }
    // Under the list when a search finds nothing; it says when the instrument's current
    // measuring mode offers no harmonics, which a user looking for them could not tell
    // from an empty list. Empty while hidden.
    wxString GetNoteText() const;

private:
    struct MatchText
    {
        wxString name, script, description, scpi;
    };

    void InsertRow(size_t index, long position);
    void ShowMatches(const wxString& text);
    void UpdateNote(bool nothingFound);
    void WrapNote();
    bool Matches(const MatchText& match, const wxString& text) const;
    void OnText(wxCommandEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    void OnListEvent(wxListEvent& event);

    int m_kind;
    bool m_interactive = true;
    std::vector<KMXValueEntry> m_values; // spelled as in the catalogue
    std::vector<MatchText> m_match;      // the searched fields upper-cased
    wxTextCtrl* m_text = nullptr;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_note = nullptr;
    wxString m_noteText;
    int m_wrappedWidth = -1;
    static constexpr int kNoteBorder = 7;
};

} // namespace ovk
