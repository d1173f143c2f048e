#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>

#include <ctime>
#include <deque>
#include <vector>

namespace ovk {

class WTLogList;

// One row of the log window. `breaks` holds the length in characters of every wrapped line
// except the last; it is rebuilt whenever the list measures the entry.
struct WTLogEntry
{
    wxString text; // as logged, with the repeat count
    int level = 0;
    std::vector<int> breaks; // of `shown`
    // When the entry last came, "HH:MM:SS" in local time, shown in a column before the text.
    wxString stamp;
    wxString message; // as logged
    int repeats = 1;
    // What the row draws: the text without its markup (a bubble's bold or link), with the
    // repeat count.
    wxString shown;
};

// "Recent log messages": a modeless dialog listing every log entry, oldest first, coloured by
// level. Created hidden by the main frame; "Ok" and the close box only hide it.
class WTLogWnd : public wxDialog
{
public:
    static constexpr int kLevelCount = 6;
    static constexpr int kClearButtonId = 1001;
    // The oldest rows go beyond this many: a peer that can make the controller log must not
    // make it grow without end.
    static constexpr size_t kMaxEntries = 1000;
    // A message equal to one of this many latest rows of its level counts there.
    static constexpr size_t kRepeatWindow = 20;

    explicit WTLogWnd(wxWindow* parent);
    ~WTLogWnd() override;

    // False when the entry repeated a recent row instead of adding one: that row's count goes up
    // by `times` and it moves to the end with the new time, so that the rows stay in time
    // order. Also false for a text that shows nothing (empty, blank or markup only): it makes no
    // row. The list shows it at once.
    bool AddEntry(int level, const wxString& text, int times = 1);
    // The same without updating the list: a batch of entries shows them once, through
    // ShowNewEntries.
    bool AppendEntry(int level, const wxString& text, int times = 1);
    // The list takes the entries appended since it was last updated: it keeps its end in view
    // when it showed it, else the rows it showed.
    void ShowNewEntries();

    std::deque<WTLogEntry>& GetEntries() { return m_entries; }
    const std::deque<WTLogEntry>& GetEntries() const { return m_entries; }
    WTLogList* GetList() const { return m_list; }
    // Row and text colours of a level (levels outside 0..5 use those of level 5).
    const wxColour& GetRowColour(int level) const;
    const wxColour& GetTextColour(int level) const;

    void OnClear(wxCommandEvent& event);

private:
    void OnOk(wxCommandEvent& event);
    // "HH:MM:SS" of now, in local time.
    wxString Stamp();
    void OnCloseWindow(wxCloseEvent& event);

    std::deque<WTLogEntry> m_entries;
    size_t m_droppedUnshown = 0; // oldest rows dropped since the list was last updated
    bool m_changedUnshown = false;
    time_t m_stampSecond = 0;
    wxString m_stamp;
    wxColour m_rowColours[kLevelCount];
    wxColour m_textColours[kLevelCount];
    WTLogList* m_list = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
