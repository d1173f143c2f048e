#include "plugin/grid/WTGridCellRenderer.h"

#include <wx/dc.h>

namespace ovk {

std::string WTGridCellRenderer::ShapeOf(const wxString& text)
{
    std::string shape;
    shape.reserve(text.length());
    for (wxUniChar ch : text)
        shape += ch >= '0' && ch <= '9' ? '0' : ch.IsAscii() ? char(ch) : '?';
    return shape;
}

wxSize WTGridCellRenderer::Extent(wxDC& dc, const wxString& text)
{
    if (!m_font.IsSameAs(dc.GetFont())) {
        m_font = dc.GetFont();
        m_extents.clear();
    }
    const std::string shape = ShapeOf(text);
    if (auto it = m_extents.find(shape); it != m_extents.end())
        return it->second;
    if (m_extents.size() >= kShapes)
        m_extents.clear();
    const wxSize size = dc.GetTextExtent(text);
    m_extents.emplace(shape, size);
    return size;
}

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
    rect.Inflate(-1);
    int hAlign = wxALIGN_LEFT, vAlign = wxALIGN_TOP;
    attr.GetAlignment(&hAlign, &vAlign);
    const wxSize size = Extent(dc, text);
    // The grid's own text margin.
    constexpr int kMargin = 1;
    int x = rect.x + kMargin;
    if (hAlign & wxALIGN_RIGHT)
        x = rect.x + rect.width - size.x - kMargin;
    else if (hAlign & wxALIGN_CENTRE_HORIZONTAL)
        x = rect.x + (rect.width - size.x) / 2;
    int y = rect.y + kMargin;
    if (vAlign & wxALIGN_BOTTOM)
        y = rect.y + rect.height - size.y - kMargin;
    else if (vAlign & wxALIGN_CENTRE_VERTICAL)
        y = rect.y + (rect.height - size.y) / 2;
    wxDCClipper clip(dc, rect);
    dc.DrawText(text, x, y);
}

} // namespace ovk
