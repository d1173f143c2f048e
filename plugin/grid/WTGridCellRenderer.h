#pragma once

#include <string>
#include <unordered_map>

#include <wx/font.h>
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

    // The text with every digit as '0': digits are all as wide in the fonts the grid uses,
    // so texts of one shape are all as wide.
    static std::string ShapeOf(const wxString& text);

private:
    // Shapes remembered before the memory starts afresh.
    static constexpr size_t kShapes = 1024;

    wxSize Extent(wxDC& dc, const wxString& text);

    wxFont m_font;
    std::unordered_map<std::string, wxSize> m_extents;
};

} // namespace ovk
