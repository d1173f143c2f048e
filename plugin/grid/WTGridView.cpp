/*
 * Splits the taking of appended rows into steps, so that a tick repaints little: the row count
 * grows at once, the scroll range waits behind a flag, and only the strip of new rows in view is
 * invalidated. RowsArea computes that strip for the visibility test and the refresh alike. When
 * painting, a callback runs ahead of the cells, and one-line labels are drawn through a text
 * memory of their own.
 */
#include "plugin/grid/WTGridView.h"

#include <algorithm>

namespace ovk {

WTGridView::WTGridView(wxWindow* parent)
    : wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxCLIP_CHILDREN, "panel")
{
    GetGridWindow()->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        ++m_cellPaints;
        if (m_beforeCellPaint)
            m_beforeCellPaint();
        // Lets the grid's own paint handler run next; without it no cell would be drawn.
        event.Skip();
    });
}

void WTGridView::AppendRowsQuietly(int n)
{
    if (n <= 0)
        return;
    // Outside a batch the grid repaints all its cells and row labels on every append; inside
    // one it only counts.
    wxGridTableMessage appended(GetTable(), wxGRIDTABLE_NOTIFY_ROWS_APPENDED, n);
    // Raised by hand because EndBatch would recalculate the dimensions and repaint once the count
    // is back at zero.
    ++m_batchCount;
    ProcessTableMessage(appended);
    --m_batchCount;
    m_rangeBehind = true;
}

void WTGridView::CatchUpScrollRange()
{
    if (!m_rangeBehind)
        return;
    m_rangeBehind = false;
    CalcDimensions();
}

bool WTGridView::RowsInView(int first, int end) const
{
    return !RowsArea(first, end).IsEmpty();
}

wxRect WTGridView::RowsArea(int first, int end) const
{
    // The clamp uses the grid's own count, so new rows have an area only after AppendRowsQuietly.
    first = std::max(first, 0);
    end = std::min(end, GetNumberRows());
    if (end <= first)
        return wxRect();
    int x = 0, top = 0, bottom = 0;
    CalcGridWindowScrolledPosition(0, GetRowTop(first), &x, &top, m_gridWin);
    CalcGridWindowScrolledPosition(0, GetRowBottom(end - 1), &x, &bottom, m_gridWin);
    const wxSize cells = GetGridWindow()->GetClientSize();
    wxRect rows(0, top, cells.x, bottom - top);
    // With 20-pixel rows and a view 200 high, scrolled by 100, rows [14, 20) span 180 to 300 and
    // are cut to 180 to 200.
    rows.Intersect(wxRect(cells));
    return rows.IsEmpty() ? wxRect() : rows;
}

std::pair<int, int> WTGridView::RowsShown() const
{
    if (GetNumberRows() <= 0)
        return {0, -1};
    int x = 0, top = 0, bottom = 0;
    CalcGridWindowUnscrolledPosition(0, 0, &x, &top, m_gridWin);
    CalcGridWindowUnscrolledPosition(0, GetGridWindow()->GetClientSize().y, &x, &bottom, m_gridWin);
    // Clipping matters when the rows end above the window's bottom: five 20-pixel rows in a
    // 200-pixel view give row 4, not wxNOT_FOUND.
    return {YToRow(top, true), YToRow(bottom, true)};
}

void WTGridView::RefreshRows(int first, int end)
{
    const wxRect rows = RowsArea(first, end);
    if (rows.IsEmpty())
        return;
    GetGridWindow()->Refresh(false, &rows);
    // The row labels stand beside the cells, at the same heights.
    wxWindow* labels = GetGridRowLabelWindow();
    const wxRect beside(0, rows.y, labels->GetClientSize().x, rows.height);
    labels->Refresh(false, &beside);
}

bool WTGridView::PlainLabel(const wxString& text) const
{
    return IsEnabled() && !IsFrozen() && GetTable() && GetTable()->GetAttrProvider() &&
           text.Find('\n') == wxNOT_FOUND;
}

void WTGridView::DrawLabelText(wxDC& dc, const wxString& text, const wxRect& rect, int hAlign, int vAlign)
{
    // The colours and font as the grid's header renderers set them.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(GetLabelTextColour());
    // Must precede the drawing: the text memory measures in the device context's current font.
    dc.SetFont(GetLabelFont());
    m_labelText.Draw(dc, text, rect, hAlign, vAlign);
}

void WTGridView::DrawRowLabel(wxDC& dc, int row)
{
    const wxString text = GetRowLabelValue(row);
    if (!PlainLabel(text)) {
        wxGrid::DrawRowLabel(dc, row);
        return;
    }
    if (GetRowHeight(row) <= 0 || m_rowLabelWidth <= 0)
        return;
    wxRect rect(0, GetRowTop(row), m_rowLabelWidth, GetRowHeight(row));
    // DrawBorder shrinks rect to the inside of the border, so the text is aligned within it.
    GetTable()->GetAttrProvider()->GetRowHeaderRenderer(row).DrawBorder(*this, dc, rect);
    int hAlign = wxALIGN_CENTRE, vAlign = wxALIGN_CENTRE;
    GetRowLabelAlignment(&hAlign, &vAlign);
    DrawLabelText(dc, text, rect, hAlign, vAlign);
}

void WTGridView::DrawColLabel(wxDC& dc, int col)
{
    const wxString text = GetColLabelValue(col);
    if (!PlainLabel(text) || IsUsingNativeHeader() || GetColLabelTextOrientation() != wxHORIZONTAL) {
        wxGrid::DrawColLabel(dc, col);
        return;
    }
    if (GetColWidth(col) <= 0 || m_colLabelHeight <= 0)
        return;
    wxRect rect(GetColLeft(col), 0, GetColWidth(col), m_colLabelHeight);
    GetTable()->GetAttrProvider()->GetColumnHeaderRenderer(col).DrawBorder(*this, dc, rect);
    int hAlign = wxALIGN_CENTRE, vAlign = wxALIGN_CENTRE;
    GetColLabelAlignment(&hAlign, &vAlign);
    DrawLabelText(dc, text, rect, hAlign, vAlign);
}

} // namespace ovk
