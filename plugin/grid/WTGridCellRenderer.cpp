/*
 * Draws one-line cell text itself, sized from the memory by shape, over the base renderer's
 * background; text with a line break goes to the stock string renderer instead.
 */
#include "plugin/grid/WTGridCellRenderer.h"

#include <wx/dc.h>

namespace ovk {

void WTGridCellRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& cell, int row, int col,
                              bool isSelected)
{
    const wxString text = grid.GetCellValue(row, col);
    if (text.Find('\n') != wxNOT_FOUND) {
        wxGridCellStringRenderer::Draw(grid, attr, dc, cell, row, col, isSelected);
        return;
    }
    // The background and the colours as the string renderer has them.
    wxGridCellRenderer::Draw(grid, attr, dc, cell, row, col, isSelected);
    if (text.empty())
        return;
    SetTextColoursAndFont(grid, attr, dc, isSelected);
    wxRect rect = cell;
    // A cell of 80 by 20 leaves 78 by 18 here; m_text.Draw takes its own margin inside that.
    rect.Inflate(-1);
    int hAlign = wxALIGN_LEFT, vAlign = wxALIGN_TOP;
    attr.GetAlignment(&hAlign, &vAlign);
    m_text.Draw(dc, text, rect, hAlign, vAlign);
}

} // namespace ovk
