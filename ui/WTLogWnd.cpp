/*
 * Keeps the log's rows and presents them in a WTLogList, which reads them straight from m_entries.
 * Appending only changes the rows and notes what the list has not yet seen; ShowNewEntries then
 * brings the list up to date once, however many entries came in between. Until that call the
 * list's item count may differ from the number of rows, and m_droppedUnshown tells how far the old
 * row numbers have shifted.
 */
#include "ui/WTLogWnd.h"

#include <wx/datetime.h>

#include "appbase/WTHtmlText.h"
#include "ui/WTLogList.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <algorithm>

namespace ovk {

wxBEGIN_EVENT_TABLE(WTLogWnd, wxDialog) EVT_BUTTON(WTLogWnd::kClearButtonId, WTLogWnd::OnClear)
    EVT_BUTTON(wxID_OK, WTLogWnd::OnOk) EVT_CLOSE(WTLogWnd::OnCloseWindow) wxEND_EVENT_TABLE()

        WTLogWnd::WTLogWnd(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Recent log messages"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog")
{
    // Each row carries its own light fill with dark text, so rows stay readable whatever the
    // system's appearance; everything else (list background, buttons) follows the system.
    const unsigned char rows[kLevelCount][3] = {{255, 175, 0},   {255, 250, 0},   {0, 225, 255},
                                                {255, 225, 255}, {255, 225, 255}, {255, 225, 255}};
    const unsigned char texts[kLevelCount][3] = {{0, 0, 0},    {0, 0, 0},    {0, 0, 0},
                                                 {70, 70, 70}, {70, 70, 70}, {70, 70, 70}};
    // Both tables are indexed by level, so a further level needs kLevelCount and a line in each.
    // The last line also serves levels out of range.
    for (int i = 0; i < kLevelCount; ++i) {
        m_rowColours[i] = wxColour(rows[i][0], rows[i][1], rows[i][2]);
        m_textColours[i] = wxColour(texts[i][0], texts[i][1], texts[i][2]);
    }

    auto* box = new wxBoxSizer(wxVERTICAL);
    m_list = new WTLogList(this);
    box->Add(m_list, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The row as a whole is aligned right; inside a horizontal row the toolkit takes only
    // vertical alignment, so the buttons themselves carry none.
    buttons->Add(new wxButton(this, kClearButtonId, _("Clear log")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_OK, _("Ok")), 0, wxALL, 5);
    box->Add(buttons, 0, wxALIGN_RIGHT, 0);
    SetSizer(box);
    box->SetSizeHints(this);
    box->Fit(this);
}

WTLogWnd::~WTLogWnd() = default;

const wxColour& WTLogWnd::GetRowColour(int level) const
{
    return m_rowColours[level >= 0 && level < kLevelCount ? level : kLevelCount - 1];
}

const wxColour& WTLogWnd::GetTextColour(int level) const
{
    return m_textColours[level >= 0 && level < kLevelCount ? level : kLevelCount - 1];
}

bool WTLogWnd::AddEntry(int level, const wxString& text, int times)
{
    const bool fresh = AppendEntry(level, text, times);
    ShowNewEntries();
    return fresh;
}

bool WTLogWnd::AppendEntry(int level, const wxString& text, int times)
{
    times = std::max(1, times);
    wxString shown = HtmlToText(text);
    // Line feeds at either end would only draw empty lines.
    while (!shown.empty() && wxIsspace(shown.Last()))
        shown.RemoveLast();
    while (!shown.empty() && wxIsspace(shown[0]))
        shown.Remove(0, 1);
    if (shown.empty())
        return false;
    // Set after the blank check, so a text that makes no row causes no redraw.
    m_changedUnshown = true;
    const wxString stamp = Stamp();
    // Expects `shown` without a count, or a repeated entry would carry two of them. The breaks go
    // because they belonged to the old text.
    const auto counted = [](WTLogEntry& entry) {
        if (entry.repeats > 1) {
            entry.text = wxString::Format(_("%s (%d times)"), entry.message, entry.repeats);
            entry.shown = wxString::Format(_("%s (%d times)"), entry.shown, entry.repeats);
        }
        entry.breaks.clear();
    };
    const size_t look = std::min(m_entries.size(), kRepeatWindow);
    // Goes from the newest row backwards: with 30 rows it looks at 29 down to 10. The comparison
    // uses `message`, the text as logged, since `text` may already carry a count.
    for (size_t k = m_entries.size(); k-- > m_entries.size() - look;) {
        if (m_entries[k].level != level || m_entries[k].message != text)
            continue;
        WTLogEntry entry = std::move(m_entries[k]);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(k));
        // A row that stood for 2 entries and gets `times` 3 now reads "(5 times)".
        entry.repeats += times;
        entry.stamp = stamp;
        entry.shown = shown;
        counted(entry);
        m_entries.push_back(std::move(entry));
        return false;
    }
    WTLogEntry entry{text, level, {}, stamp, text, times, shown};
    counted(entry);
    m_entries.push_back(std::move(entry));
    // One call adds at most one row, so dropping one is enough to keep the bound.
    if (m_entries.size() > kMaxEntries) {
        m_entries.pop_front();
        ++m_droppedUnshown;
    }
    return true;
}

wxString WTLogWnd::Stamp()
{
    // The time changes once a second: formatting it for every row of a flood is wasted.
    const time_t now = time(nullptr);
    // The empty check makes the first call format a stamp whatever the second is.
    if (now != m_stampSecond || m_stamp.empty()) {
        m_stampSecond = now;
        m_stamp = wxDateTime(now).Format("%H:%M:%S");
    }
    return m_stamp;
}

void WTLogWnd::ShowNewEntries()
{
    if (!m_changedUnshown)
        return;
    m_changedUnshown = false;
    // The list still counts the rows it had when it was last updated.
    const size_t firstShown = m_list->GetVisibleRowsBegin();
    // Dropped rows move the others up: if row 40 was on top and 15 were dropped, the same entry is
    // now row 25. If the top row itself was dropped, the view starts at 0.
    const size_t firstVisible = firstShown > m_droppedUnshown ? firstShown - m_droppedUnshown : 0;
    m_droppedUnshown = 0;
    // Must be asked before the count changes, as it compares with the old rows. An empty list
    // counts as showing its end, so the first entries scroll to the newest.
    const bool showedEnd = m_list->GetVisibleRowsEnd() >= m_list->GetItemCount();
    if (m_list->GetItemCount() != m_entries.size())
        m_list->SetItemCount(m_entries.size());
    // Needed even when the count is unchanged: a repeat alters and moves a row, and at kMaxEntries
    // each new row replaces an old one.
    m_list->RefreshAll();
    if (m_entries.empty())
        return;
    if (showedEnd)
        m_list->ScrollToRow(m_entries.size() - 1);
    else
        m_list->ScrollToRow(firstVisible);
}

void WTLogWnd::OnClear(wxCommandEvent&)
{
    // The list lets go of its rows before they are erased, so that it does not ask for an entry
    // that is gone.
    m_list->SetItemCount(0);
    m_list->RefreshAll();
    m_entries.clear();
    // A clear between appending and showing also cancels the pending update; a leftover drop count
    // would shift the next one's scroll position.
    m_droppedUnshown = 0;
    m_changedUnshown = false;
}

void WTLogWnd::OnOk(wxCommandEvent&)
{
    // The rows stay, and entries can still be added while the window is hidden.
    Hide();
}

void WTLogWnd::OnCloseWindow(wxCloseEvent& event)
{
    // A close that can be refused only hides the window, so pointers to it stay valid; a forced
    // one destroys it.
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    Destroy();
}

} // namespace ovk
