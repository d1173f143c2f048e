#include "plugin/plotwidgets/model/wxPlotterPixelSpans.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "plugin/plotwidgets/model/wxPlotterColumn.h"

void wxPlotterPixelSpans::Add(int px, int lo, int hi)
{
    const std::size_t i = static_cast<std::size_t>(px - m_x0);
    m_lo[i] = std::min(m_lo[i], std::clamp(lo, m_clipLo, m_clipHi));
    m_hi[i] = std::max(m_hi[i], std::clamp(hi, m_clipLo, m_clipHi));
}

void wxPlotterPixelSpans::Step(int xa, int ya, int yb, int step)
{
    // The segment from (xa, ya) to (xa + step, yb). Each row it crosses goes to the pixel
    // column in which it crosses the row's centre (a column spans half a pixel either side of
    // its own centre), so a steep line is one pixel per row; a column crossing no row's centre
    // (a flat stretch) takes the row of its own centre. The ends are the columns' own rows.
    const double slope = (double(yb) - double(ya)) / step;
    const double lo = m_clipLo, hi = m_clipHi;
    auto at = [&](double t) { return std::clamp(ya + slope * t, lo, hi); };
    for (int k = 0; k <= step; ++k) {
        const double a = at(std::max(0.0, k - 0.5));
        const double b = at(std::min(double(step), k + 0.5));
        int first, last;
        if (slope > 0) {
            first = static_cast<int>(std::ceil(a));
            last = static_cast<int>(std::ceil(b)) - 1;
        } else {
            first = static_cast<int>(std::floor(b)) + 1;
            last = static_cast<int>(std::floor(a));
        }
        const int centre = static_cast<int>(std::lround(at(k)));
        if (first > last)
            first = last = centre;
        Add(xa + k, std::min(first, centre), std::max(last, centre));
    }
}

void wxPlotterPixelSpans::Build(const wxPlotterColumn* columns, unsigned int used, int x0, int step, int clipLo,
                                int clipHi)
{
    m_spans.clear();
    if (step < 1)
        step = 1;
    m_x0 = x0;
    m_clipLo = clipLo;
    m_clipHi = clipHi;
    const std::size_t width = used == 0 ? 0 : std::size_t(used - 1) * std::size_t(step) + 1;
    m_lo.assign(width, INT_MAX);
    m_hi.assign(width, INT_MIN);
    for (unsigned int c = 0; c < used; ++c) {
        const wxPlotterColumn& col = columns[c];
        if (col.empty)
            continue;
        const int x = x0 + static_cast<int>(c) * step;
        Add(x, std::min(col.minPixel, col.maxPixel), std::max(col.minPixel, col.maxPixel));
        if (c > 0 && !columns[c - 1].empty)
            Step(x - step, columns[c - 1].minPixel, col.maxPixel, step);
    }
    for (std::size_t i = 0; i < width; ++i) {
        if (m_lo[i] > m_hi[i])
            continue;
        const int x = x0 + static_cast<int>(i);
        if (!m_spans.empty()) {
            Span& last = m_spans.back();
            if (last.x + last.width == x && last.lo == m_lo[i] && last.hi == m_hi[i]) {
                ++last.width;
                continue;
            }
        }
        m_spans.push_back({x, 1, m_lo[i], m_hi[i]});
    }
}
