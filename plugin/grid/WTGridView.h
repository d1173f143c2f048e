#pragma once

#include "plugin/grid/WTGridText.h"

#include <functional>
#include <utility>

#include <wx/grid.h>

namespace ovk {

// The table's grid, able to take rows that were appended without repainting what it already
// shows: at a thousand records a second a full redraw on every tick costs a good part of a
// core, although only the new rows (or nothing, when they are out of view) change.
class WTGridView : public wxGrid
{
public:
    explicit WTGridView(wxWindow* parent);

    // The table grew by `n` rows: the row count follows, nothing is redrawn (the caller
    // refreshes what of the new rows is in view) and the scroll range stays behind until
    // CatchUpScrollRange: on this toolkit a new range re-allocates the scrolled area, which
    // repaints every cell.
    void AppendRowsQuietly(int n);
    void CatchUpScrollRange();
    bool IsScrollRangeBehind() const { return m_rangeBehind; }
    // Whether any of rows [first, end) is in view.
    bool RowsInView(int first, int end) const;
    // The first and the last row that are at least partly in view.
    std::pair<int, int> RowsShown() const;
    // Redraws the cells and labels of rows [first, end) as far as they are in view.
    void RefreshRows(int first, int end);
    // Called at every paint of the cell area before anything is drawn.
    void SetBeforeCellPaint(std::function<void()> before) { m_beforeCellPaint = std::move(before); }
    // Paints of the cell area so far, for a test to see what was redrawn.
    long GetCellPaints() const { return m_cellPaints; }

    // The labels as the grid draws them, with the text drawn as the cells draw theirs: the
    // row labels are redrawn with every row that comes in.
    void DrawRowLabel(wxDC& dc, int row) override;
    void DrawColLabel(wxDC& dc, int col) override;

private:
    // The part of the cell area that rows [first, end) cover, empty when none is in view.
    wxRect RowsArea(int first, int end) const;

    // What the label's text drawing may take over: one line, the stock look (an enabled grid,
    // nothing frozen, the table's own header renderers).
    bool PlainLabel(const wxString& text) const;
    void DrawLabelText(wxDC& dc, const wxString& text, const wxRect& rect, int hAlign, int vAlign);

    WTGridText m_labelText;
    std::function<void()> m_beforeCellPaint;
    long m_cellPaints = 0;
    bool m_rangeBehind = false;
};

} // namespace ovk
