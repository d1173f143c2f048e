#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>

#include <deque>
#include <vector>

namespace ovk {

class WTLogList;

// One row of the log window. `breaks` holds the length in characters of every wrapped line
// except the last; it is rebuilt whenever the list measures the entry.
struct WTLogEntry
{
    wxString text;
    int level = 0;
    std::vector<int> breaks;
    // When the entry came, "HH:MM:SS" in local time, shown in a column before the text.
    wxString stamp;
};

// "Recent log messages": a modeless dialog listing every log entry, oldest first, coloured by
// level. Created hidden by the main frame; "Ok" and the close box only hide it.
class WTLogWnd : public wxDialog
{
public:
    static constexpr int kLevelCount = 6;
    static constexpr int kClearButtonId = 1001;

    explicit WTLogWnd(wxWindow* parent);
    ~WTLogWnd() override;

    void AddEntry(int level, const wxString& text);

    std::deque<WTLogEntry>& GetEntries() { return m_entries; }
    const std::deque<WTLogEntry>& GetEntries() const { return m_entries; }
    WTLogList* GetList() const { return m_list; }
    // Row and text colours of a level (levels outside 0..5 use those of level 5).
    const wxColour& GetRowColour(int level) const;
    const wxColour& GetTextColour(int level) const;

    void OnClear(wxCommandEvent& event);

private:
    void OnOk(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    std::deque<WTLogEntry> m_entries;
    wxColour m_rowColours[kLevelCount];
    wxColour m_textColours[kLevelCount];
    WTLogList* m_list = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
