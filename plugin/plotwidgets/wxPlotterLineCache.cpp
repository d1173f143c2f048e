#include "plugin/plotwidgets/wxPlotterLineCache.h"

#include <algorithm>
#include <cstring>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "plugin/plotwidgets/wxPlotterWindow.h"

namespace {

// A y ruler, its thin lines and the x ruler's lines, with room for one more.
constexpr std::size_t kStrips = 4;

wxBitmap TransparentBitmap(int w, int h)
{
    wxImage image(w, h, true);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    return wxBitmap(image, 32);
}

int Margin(const wxPen& pen)
{
    // Half the width either side of the line, the caps and the graphics context's half-pixel
    // shift, with rows to spare.
    return std::max(1, pen.GetWidth()) + 3;
}

} // namespace

bool wxPlotterLineCache::Cacheable(const wxPen& pen)
{
    if (!pen.IsOk())
        return false;
    switch (pen.GetStyle()) {
    case wxPENSTYLE_DOT:
    case wxPENSTYLE_LONG_DASH:
    case wxPENSTYLE_SHORT_DASH:
    case wxPENSTYLE_DOT_DASH:
        return true;
    default:
        return false;
    }
}

wxPlotterLineCache::Strip& wxPlotterLineCache::Find(bool horizontal, const wxPen& pen, int from, int to)
{
    ++m_uses;
    for (Strip& s : m_strips) {
        if (s.horizontal == horizontal && s.colour == pen.GetColour() && s.width == pen.GetWidth() &&
            s.style == int(pen.GetStyle()) && s.cap == int(pen.GetCap()) && s.join == int(pen.GetJoin()) &&
            s.from == from && s.to == to) {
            s.used = m_uses;
            return s;
        }
    }
    if (m_strips.size() >= kStrips) {
        const auto oldest = std::min_element(m_strips.begin(), m_strips.end(),
                                             [](const Strip& a, const Strip& b) { return a.used < b.used; });
        m_strips.erase(oldest);
    }
    Strip s;
    s.horizontal = horizontal;
    s.colour = pen.GetColour();
    s.width = pen.GetWidth();
    s.style = int(pen.GetStyle());
    s.cap = int(pen.GetCap());
    s.join = int(pen.GetJoin());
    s.from = from;
    s.to = to;
    s.margin = Margin(pen);
    s.used = m_uses;
    // The strip spans the line's coordinates as they are, from 0, so that only the other
    // coordinate moves between the strip and the picture.
    const int length = std::max(from, to) + s.margin + 1;
    const int across = 2 * s.margin + 2;
    s.bitmap = horizontal ? TransparentBitmap(length, across) : TransparentBitmap(across, length);
    {
        wxMemoryDC dc(s.bitmap);
        dc.SetPen(pen);
        if (horizontal) {
            wxPlotterWindow::SetUpwardAxis(dc, s.margin);
            dc.DrawLine(from, 0, to, 0);
            wxPlotterWindow::ResetAxis(dc);
        } else {
            dc.DrawLine(s.margin, from, s.margin, to);
        }
    }
    ++drawn;
    m_strips.push_back(std::move(s));
    return m_strips.back();
}

void wxPlotterLineCache::DrawUpwardHorizontal(wxDC& dc, const wxPen& pen, int x0, int x1, int value, int zero)
{
    if (!Cacheable(pen) || x0 < 0 || x1 < 0) {
        wxPlotterWindow::SetUpwardAxis(dc, zero);
        dc.SetPen(pen);
        dc.DrawLine(x0, value, x1, value);
        wxPlotterWindow::ResetAxis(dc);
        return;
    }
    const Strip& s = Find(true, pen, x0, x1);
    // Row zero - value of the picture is row margin of the strip.
    dc.DrawBitmap(s.bitmap, 0, zero - value - s.margin, true);
}

void wxPlotterLineCache::DrawVertical(wxDC& dc, const wxPen& pen, int x, int y0, int y1)
{
    if (!Cacheable(pen) || y0 < 0 || y1 < 0) {
        dc.SetPen(pen);
        dc.DrawLine(x, y0, x, y1);
        return;
    }
    const Strip& s = Find(false, pen, y0, y1);
    dc.DrawBitmap(s.bitmap, x - s.margin, 0, true);
}
