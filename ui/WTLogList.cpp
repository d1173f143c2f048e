/*
 * Measures, wraps and paints the rows of the log window, whose entries it reads from the WTLogWnd
 * that owns them. Measuring entry n stores its line breaks in the entry, and drawing cuts the
 * shown text at those breaks, so an entry has to be measured at the current width before it is
 * drawn. The fixed-pitch font lets the wrap count characters instead of measuring text.
 */
#include "ui/WTLogList.h"

#include "ui/WTLogWnd.h"

#include <wx/dcclient.h>

namespace ovk {

namespace {

constexpr int kTextInset = 5; // left margin of the text and the separator inset
constexpr int kLineGap = 2;   // pixels between wrapped lines and above the first

bool IsSeparator(wxUniChar c)
{
    return c == ' ' || c == ',' || c == ';' || c == '\n';
}

} // namespace

WTLogList::WTLogList(WTLogWnd* window)
    : wxVListBox(window, wxID_ANY, wxDefaultPosition, wxSize(640, 480), wxSUNKEN_BORDER,
                 "wxVListBox"),
      m_window(window), m_font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL)
{
    wxClientDC dc(this);
    dc.SetFont(m_font);
    // MeasureEntry divides by this width, so it must not be 0.
    m_charWidth = std::max(1, dc.GetCharWidth());
    m_charHeight = std::max(1, dc.GetCharHeight());
    SetItemCount(0);
    Bind(wxEVT_SIZE, &WTLogList::OnSize, this);
}

WTLogList::~WTLogList() = default;

wxCoord WTLogList::MeasureEntry(size_t n, int width) const
{
    // The method is const, yet it writes the entry's breaks through the window pointer.
    WTLogEntry& entry = m_window->GetEntries()[n];
    const int textWidth = width - GetStampWidth();
    // Characters per line, with kTextInset left free on both sides: at 8 pixels a character and a
    // width of 482, the stamp takes 72 and (410 - 10) / 8 gives 50.
    const long maxLine = textWidth >= 10 ? (textWidth - 10) / m_charWidth : 0;
    entry.breaks.clear();
    int y = kLineGap;
    const wxString& text = entry.shown;
    long lineStart = 0;
    long lastBreak = 0;
    const long length = static_cast<long>(text.length());
    for (long p = 0; p < length; ++p) {
        const wxUniChar c = text[p];
        if (!IsSeparator(c))
            continue;
        // The word before this separator overran the line, so the line ends after the previous
        // separator. With maxLine 7, "aaa bbb ccc" becomes "aaa bbb " and "ccc".
        if (p - lineStart > maxLine) {
            entry.breaks.push_back(static_cast<int>(lastBreak - lineStart));
            lineStart = lastBreak;
            y += m_charHeight + kLineGap;
        } else if (c == '\n') {
            // The line feed counts into its line, so the lengths add up to offsets in `shown`.
            entry.breaks.push_back(static_cast<int>(p - lineStart + 1));
            lineStart = p + 1;
            y += m_charHeight + kLineGap;
        }
        lastBreak = p + 1;
    }
    // The last word has no separator after it, so the loop has not checked it.
    if (length - lineStart > maxLine) {
        entry.breaks.push_back(static_cast<int>(lastBreak - lineStart));
        y += m_charHeight + kLineGap;
    }
    return m_charHeight + y + kLineGap;
}

wxCoord WTLogList::OnMeasureItem(size_t n) const
{
    return MeasureEntry(n, GetClientSize().x);
}

wxColour WTLogList::SeparatorColour(const wxColour& background)
{
    // The separator lies on the list's own background between two rows; black vanishes on
    // the dark background of a dark theme.
    return background.GetLuminance() < 0.5 ? wxColour(200, 200, 200) : *wxBLACK;
}

void WTLogList::OnDrawSeparator(wxDC& dc, wxRect& rect, size_t n) const
{
    if (n == 0)
        return;
    dc.SetPen(wxPen(SeparatorColour(GetBackgroundColour()), 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(rect.x + kTextInset, rect.y, rect.GetRight() - kTextInset, rect.y);
    // The row gives up its top pixel, or its fill would cover the line just drawn.
    rect.y += 1;
    rect.height -= 1;
}

void WTLogList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    const WTLogEntry& entry = m_window->GetEntries()[n];
    wxColour fill = m_window->GetRowColour(entry.level);
    wxColour ink = m_window->GetTextColour(entry.level);
    if (static_cast<int>(n) == GetSelection())
        std::swap(fill, ink);
    dc.SetBrush(wxBrush(fill));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);

    dc.SetFont(m_font);
    dc.SetTextForeground(ink);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    int y = kLineGap;
    size_t start = 0;
    dc.DrawText(entry.stamp, rect.x + kTextInset, rect.y + y);
    const int textX = rect.x + kTextInset + GetStampWidth();
    auto drawLine = [&](wxString line) {
        // A line feed would make the toolkit start a new line by itself; it is a blank here.
        line.Replace("\n", " ");
        dc.DrawText(line, textX, rect.y + y);
        y += m_charHeight + kLineGap;
    };
    // The steps of y match those in MeasureEntry; change both together or text leaves its row.
    for (int count : entry.breaks) {
        drawLine(entry.shown.Mid(start, count));
        start += count;
    }
    drawLine(entry.shown.Mid(start));
}

void WTLogList::OnSize(wxSizeEvent& event)
{
    // The wrap depends on the width: measure every row again.
    SetItemCount(GetItemCount());
    RefreshAll();
    // Lets the base class handle the new size too.
    event.Skip();
}

} // namespace ovk
