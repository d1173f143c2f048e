#include "plugin/grid/WTGridText.h"
#include "plugin/framework/gui/WTTextLine.h"

#include <optional>

#include <wx/dc.h>

namespace ovk {

void WTGridText::Use(const wxFont& font)
{
    if (m_font.IsOk() && m_font.IsSameAs(font))
        return;
    m_font = font;
    m_extents.clear();
    m_ascii.fill(-1);
    m_other.clear();
}

int WTGridText::MeasureChar(wxDC& dc, wxUniChar ch)
{
    return dc.GetTextExtent(wxString(ch)).x;
}

wxSize WTGridText::Extent(wxDC& dc, const wxString& text)
{
    Use(dc.GetFont());
    // The text with every digit as '0': digits are all as wide in the fonts the grid uses, so
    // texts of one shape are all as wide.
    m_shape.clear();
    for (wxUniChar ch : text)
        m_shape += ch >= '0' && ch <= '9' ? '0' : ch.IsAscii() ? char(ch) : '?';
    // Texts outside ASCII share the '?' shape with others of other widths: measured each time.
    if (m_shape.find('?') != std::string::npos)
        return dc.GetTextExtent(text);
    if (auto it = m_extents.find(m_shape); it != m_extents.end())
        return it->second;
    if (m_extents.size() >= kShapes)
        m_extents.clear();
    const wxSize size = dc.GetTextExtent(text);
    m_extents.emplace(m_shape, size);
    return size;
}

void WTGridText::Draw(wxDC& dc, const wxString& text, const wxRect& rect, int hAlign, int vAlign)
{
    if (text.empty())
        return;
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
    // Clipping costs a save, a clip and a restore of the graphics state for every cell. A text
    // whose box lies inside the cell with the grid's margin to spare on every side draws
    // nothing outside it, so only a text that does not fit (a label wider than its column, a
    // column the user made narrow) is clipped.
    std::optional<wxDCClipper> clip;
    if (!rect.Contains(wxRect(x - kMargin, y - kMargin, size.x + 2 * kMargin, size.y + 2 * kMargin)))
        clip.emplace(dc, rect);
    WTDrawTextLine(dc, text, x, y);
}

} // namespace ovk
