#pragma once

#include "plugin/grid/WTGridText.h"

#include <wx/grid.h>

namespace ovk {

// The table's cells: the text drawn as the grid's own string renderer draws it, but with its
// size looked up by the text's shape instead of laid out anew for every cell of every paint
// (the layout cost more than the drawing).
class WTGridCellRenderer : public wxGridCellStringRenderer
{
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxGridCellRenderer* Clone() const override { return new WTGridCellRenderer; }

private:
    WTGridText m_text;
};

} // namespace ovk
