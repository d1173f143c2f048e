#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxDC;

namespace ovk {

// One line of a cell's or a label's text, drawn where and as the grid's own text drawing puts
// it, but without laying the text out three times: the size comes from a memory by the
// text's shape, and the drawing goes to the toolkit's graphics context directly (the device
// context's own DrawText lays the text out once more only to note its bounding box, which
// nothing in the grid uses). Keep one per font: a new font starts the memory afresh.
class WTGridText
{
public:
    // The text's size in the device context's current font.
    wxSize Extent(wxDC& dc, const wxString& text);
    // The text's width in `font` as the sum of its characters' widths, each measured once:
    // no layout, and no device context unless a character is new (then `dc` is called for
    // one with `font` set). Kerning only narrows a text, so this is never much below what a
    // layout gives; callers measure exactly where a few pixels matter.
    template <class DcFor>
    int EstimateWidth(const wxFont& font, const wxString& text, DcFor&& dc)
    {
        Use(font);
        int width = 0;
        for (wxUniChar ch : text) {
            const wxUint32 code = ch.GetValue();
            int& known = code < m_ascii.size() ? m_ascii[code] : m_other.try_emplace(code, -1).first->second;
            if (known < 0)
                known = MeasureChar(dc(), ch);
            width += known;
        }
        return width;
    }
    // Draws one line (no '\n') as wxGrid::DrawTextRectangle does: clipped to `rect`, one
    // pixel in from the side it is aligned to.
    void Draw(wxDC& dc, const wxString& text, const wxRect& rect, int hAlign, int vAlign);

private:
    // Shapes remembered before the memory starts afresh.
    static constexpr size_t kShapes = 1024;

    void Use(const wxFont& font);
    static int MeasureChar(wxDC& dc, wxUniChar ch);

    wxFont m_font;
    std::unordered_map<std::string, wxSize> m_extents;
    std::array<int, 128> m_ascii{};
    std::unordered_map<wxUint32, int> m_other;
    std::string m_shape; // kept to spare an allocation per cell
};

} // namespace ovk
