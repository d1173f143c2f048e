#include "plugin/plotwidgets/wxPlotterGraphPainter.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "plugin/plotwidgets/wxPlotterWindow.h"

namespace {

template <class P>
wxPlotterGraphPainter* Make(wxPlotterWindow* w)
{
    return new P(w);
}

} // namespace

std::vector<wxPlotterPainterFactory>& wxPlotterPainterFactories()
{
    static std::vector<wxPlotterPainterFactory> factories{
        &Make<wxPlotterGraphStraightLines>, &Make<wxPlotterGraphBars>, &Make<wxPlotterGraphSpline>};
    return factories;
}

void wxRegisterPlotterPainter(wxPlotterPainterFactory factory)
{
    if (factory)
        wxPlotterPainterFactories().push_back(factory);
}

std::vector<wxPlotterGraphPainter*> CreateGraphPainters(wxPlotterWindow* window)
{
    std::vector<wxPlotterGraphPainter*> out;
    for (auto f : wxPlotterPainterFactories())
        out.push_back(f(window));
    return out;
}

// ---- common

int wxPlotterGraphPainter::StepPixels() const
{
    return wxPlotterStepPixels(window->xZoom);
}

int wxPlotterGraphPainter::ColumnX(unsigned int c) const
{
    return window->GetYRulerWidth() + static_cast<int>(c) * StepPixels();
}

namespace {

// Visible pixel values run from zeroPixel - plotHeight (bottom row) to zeroPixel (top); lines
// are kept within a margin of that.
constexpr double kClipMargin = 16.0;

// Clips the segment to the rows lo..hi; false when it lies wholly outside.
bool ClipRows(double lo, double hi, int x0, int y0, int x1, int y1, wxPoint& a, wxPoint& b)
{
    double ax = x0, ay = y0, bx = x1, by = y1;
    if ((ay < lo && by < lo) || (ay > hi && by > hi))
        return false;
    auto clip = [&](double& px, double& py, double qx, double qy) {
        const double limit = py < lo ? lo : (py > hi ? hi : py);
        if (limit != py) {
            px += (qx - px) * (limit - py) / (qy - py);
            py = limit;
        }
    };
    clip(ax, ay, bx, by);
    clip(bx, by, ax, ay);
    a = wxPoint(static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)));
    b = wxPoint(static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
    return true;
}

} // namespace

wxPlotterGraphPainter::Polyline::Polyline(const wxPlotterGraphPainter& painter, wxDC& dc,
                                          std::vector<wxPoint>& points)
    : m_dc(dc), m_points(points),
      m_lo(static_cast<double>(painter.window->zeroPixel) - painter.window->height - kClipMargin),
      m_hi(static_cast<double>(painter.window->zeroPixel) + kClipMargin)
{
    m_points.clear();
}

void wxPlotterGraphPainter::Polyline::Segment(int x0, int y0, int x1, int y1)
{
    wxPoint a, b;
    if (!ClipRows(m_lo, m_hi, x0, y0, x1, y1, a, b)) {
        Flush();
        return;
    }
    if (m_points.empty() || m_points.back() != a) {
        Flush();
        m_points.push_back(a);
    }
    if (b != m_points.back())
        m_points.push_back(b);
}

void wxPlotterGraphPainter::Polyline::Flush()
{
    if (m_points.size() == 1)
        m_dc.DrawPoint(m_points.front());
    else if (m_points.size() > 1)
        m_dc.DrawLines(static_cast<int>(m_points.size()), m_points.data());
    m_points.clear();
}

// ---- lines

void wxPlotterGraphStraightLines::Paint(wxDC& dc)
{
    const wxPen& pen = dc.GetPen();
    if (pen.IsOk() && pen.GetStyle() == wxPENSTYLE_SOLID && pen.GetWidth() <= 1)
        FillSpans(dc);
    else
        Stroke(dc);
}

void wxPlotterGraphStraightLines::FillSpans(wxDC& dc)
{
    // Stroking one long antialiased polyline with its joins cost most of a following plot's
    // time; filling a few hundred pixel-aligned boxes costs next to nothing, and one pixel
    // column's rows are all a one-pixel line can show there anyway.
    const int zero = window->zeroPixel;
    const int margin = static_cast<int>(kClipMargin);
    spans.Build(window->columns.data(), window->usedColumns, ColumnX(0), StepPixels(),
                zero - window->height - margin, zero + margin);
    if (spans.Spans().empty())
        return;
    // In client rows: value v lies on row zero - v, where a stroke of it lands.
    wxPlotterWindow::ResetAxis(dc);
    const wxColour colour = dc.GetPen().GetColour();
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) {
        wxGraphicsPath path = gc->CreatePath();
        for (const wxPlotterPixelSpans::Span& s : spans.Spans())
            path.AddRectangle(s.x, zero - s.hi, s.width, s.hi - s.lo + 1);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(colour));
        gc->FillPath(path);
        // The device context keeps its own idea of the selected pen and brush.
        gc->SetPen(dc.GetPen());
        gc->SetBrush(dc.GetBrush());
    } else {
        const wxPen pen = dc.GetPen();
        const wxBrush brush = dc.GetBrush();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        for (const wxPlotterPixelSpans::Span& s : spans.Spans())
            dc.DrawRectangle(s.x, zero - s.hi, s.width, s.hi - s.lo + 1);
        dc.SetPen(pen);
        dc.SetBrush(brush);
    }
    wxPlotterWindow::SetUpwardAxis(dc, zero);
}

void wxPlotterGraphStraightLines::Stroke(wxDC& dc)
{
    // The run goes from the previous column's minimum to this one's maximum, then down its
    // range to its minimum: the same segments as a point or range per column joined to the
    // next, as one stroke. An empty column ends the run.
    const int step = StepPixels();
    const auto& cols = window->columns;
    Polyline line(*this, dc, points);
    for (unsigned c = 0; c < window->usedColumns; ++c) {
        const wxPlotterColumn& col = cols[c];
        if (col.empty) {
            line.Flush();
            continue;
        }
        const int x = ColumnX(c);
        if (c > 0 && !cols[c - 1].empty)
            line.Segment(x - step, cols[c - 1].minPixel, x, col.maxPixel);
        line.Segment(x, col.maxPixel, x, col.minPixel);
    }
}

// ---- bars

void wxPlotterGraphBars::Paint(wxDC& dc)
{
    const int step = StepPixels();
    // A bar is at least one pixel wide.
    const int g = gap >= static_cast<unsigned>(step) ? step - 1 : static_cast<int>(gap);
    const int barWidth = step - g;
    // The bar's far end is kept within reach of the plot area, as for lines.
    const int hi = window->zeroPixel + 16;
    const int lo = window->zeroPixel - window->height - 16;
    auto clamp = [&](int v) { return v < lo ? lo : (v > hi ? hi : v); };
    const int basePixel = clamp(window->ValueToPixel(base));
    for (unsigned c = 0; c < window->usedColumns; ++c) {
        const wxPlotterColumn& col = window->columns[c];
        if (col.empty)
            continue;
        const int top = col.minPixel == col.maxPixel ? col.minPixel : (col.minPixel + col.maxPixel) / 2;
        const int h = clamp(top) - basePixel;
        if (h != 0)
            dc.DrawRectangle(ColumnX(c), basePixel, barWidth, h);
    }
}

// ---- spline

void wxPlotterGraphSpline::Curve(const int* px, const int* py, unsigned int m, std::vector<float>& g,
                                 std::vector<float>& dl, std::vector<float>& D, std::vector<float>& cx,
                                 std::vector<float>& cy, std::vector<int>& outX, std::vector<int>& outY)
{
    outX.clear();
    outY.clear();
    if (m < 2)
        return;
    const unsigned n = m - 1;
    auto solve = [&](const int* p, std::vector<float>& coeff) {
        g[0] = 0.5f;
        for (unsigned i = 1; i < n; ++i)
            g[i] = 1.0f / (4.0f - g[i - 1]);
        g[n] = 1.0f / (2.0f - g[n - 1]);
        dl[0] = 3.0f * static_cast<float>(p[1] - p[0]) * g[0];
        for (unsigned i = 1; i < n; ++i)
            dl[i] = (3.0f * static_cast<float>(p[i + 1] - p[i - 1]) - dl[i - 1]) * g[i];
        dl[n] = (3.0f * static_cast<float>(p[n] - p[n - 1]) - dl[n - 1]) * g[n];
        D[n] = dl[n];
        for (unsigned i = n; i-- > 0;)
            D[i] = dl[i] - g[i] * D[i + 1];
        for (unsigned i = 0; i < n; ++i) {
            const float a = static_cast<float>(p[i]);
            const float b = D[i];
            const float c = 3.0f * static_cast<float>(p[i + 1] - p[i]) - 2.0f * D[i] - D[i + 1];
            const float d = 2.0f * static_cast<float>(p[i] - p[i + 1]) + D[i] + D[i + 1];
            coeff[4 * i] = a;
            coeff[4 * i + 1] = b;
            coeff[4 * i + 2] = c;
            coeff[4 * i + 3] = d;
        }
    };
    solve(px, cx);
    solve(py, cy);
    // Term by term in single precision (a nested form rounds differently and moves the odd
    // point by a pixel).
    auto at = [](const std::vector<float>& c, unsigned i, float t) {
        const float t2 = t * t;
        return c[4 * i] + c[4 * i + 1] * t + c[4 * i + 2] * t2 + c[4 * i + 3] * (t2 * t);
    };
    outX.push_back(static_cast<int>(std::lround(at(cx, 0, 0.0f))));
    outY.push_back(static_cast<int>(std::lround(at(cy, 0, 0.0f))));
    for (unsigned j = 0; j < n; ++j) {
        for (int k = 1; k <= 12; ++k) {
            const float t = static_cast<float>(k) / 12.0f;
            outX.push_back(static_cast<int>(std::lround(at(cx, j, t))));
            outY.push_back(static_cast<int>(std::lround(at(cy, j, t))));
        }
    }
}

void wxPlotterGraphSpline::DrawRun(wxDC& dc, unsigned int m)
{
    if (m < 2)
        return;
    Curve(xs.data(), ys.data(), m, gamma, delta, D, coeffX, coeffY, outX, outY);
    Polyline line(*this, dc, points);
    for (std::size_t i = 1; i < outX.size(); ++i)
        line.Segment(outX[i - 1], outY[i - 1], outX[i], outY[i]);
}

void wxPlotterGraphSpline::Paint(wxDC& dc)
{
    const unsigned used = window->usedColumns;
    if (used < 2)
        return;
    if (used != allocated) {
        allocated = used;
        coeffX.assign(4 * (used - 1), 0.0f);
        coeffY.assign(4 * (used - 1), 0.0f);
        gamma.assign(used, 0.0f);
        delta.assign(used, 0.0f);
        D.assign(used, 0.0f);
        xs.assign(used, 0);
        ys.assign(used, 0);
        outX.reserve(12 * used + 1);
        outY.reserve(12 * used + 1);
    }
    unsigned m = 0;
    for (unsigned c = 0; c < used; ++c) {
        const wxPlotterColumn& col = window->columns[c];
        if (col.empty) {
            DrawRun(dc, m);
            m = 0;
            continue;
        }
        xs[m] = ColumnX(c);
        ys[m] = col.maxPixel;
        ++m;
    }
    DrawRun(dc, m);
}
