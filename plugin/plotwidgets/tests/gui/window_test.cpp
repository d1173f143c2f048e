#include <climits>

#include "plugin/plotwidgets/tests/gui/PlotFixture.h"
#include "plugin/plotwidgets/wxPlotterGraphPainter.h"
#include "plugin/plotwidgets/wxPlotterRubberBand.h"

#include <wx/dcmemory.h>

namespace {

struct Ref
{
    bool empty = true;
    double min = 0, max = 0;
    std::string first, last;
};

// The one-pass rule of the window, written out: firstIndex, columns and labels.
std::vector<Ref> Reference(const std::vector<double>& v, int zoom, unsigned width, bool follow, unsigned& first)
{
    const double step = zoom < 0 ? 1.0 / -zoom : zoom;
    unsigned n = zoom < 0 ? std::min<unsigned>(width, unsigned(std::ceil(width * step)) + 1) : width;
    const unsigned k = zoom > 0 ? zoom : 1;
    if (follow) {
        const double fit = std::ceil(width * step);
        first = fit >= v.size() ? 0 : unsigned(v.size() - fit);
    }
    std::vector<Ref> out;
    for (std::size_t i = first; i < v.size() && out.size() < n;) {
        Ref r;
        r.first = std::to_string(i);
        for (unsigned j = 0; j < k && i < v.size(); ++j, ++i) {
            if (std::isnan(v[i]))
                continue;
            if (r.empty) {
                r.min = r.max = v[i];
                r.empty = false;
            }
            r.max = std::max(r.max, v[i]);
            r.min = std::min(r.min, v[i]);
        }
        r.last = std::to_string(i - 1);
        out.push_back(r);
    }
    return out;
}

std::vector<double> Make(const std::string& kind, unsigned n)
{
    std::vector<double> v(n);
    for (unsigned i = 0; i < n; ++i) {
        if (kind == "gaps")
            v[i] = (i % 50) < 10 ? NAN : std::sin(i * 0.1) * 30;
        else if (kind == "constant")
            v[i] = 7.5;
        else if (kind == "ramp")
            v[i] = i * 0.25 - 20;
        else
            v[i] = (i % 37 == 0) ? 500.0 : ((i % 53 == 0) ? -500.0 : 1.0);
    }
    return v;
}

} // namespace

class PlotWindow : public PlotFixture
{
};

TEST_F(PlotWindow, CondensationMatchesOnePassRule)
{
    Resize(100, 80);
    ASSERT_EQ(100u, plot->allocatedColumns);
    for (const std::string kind : {"gaps", "constant", "ramp", "spikes"}) {
        for (bool appendOnly : {false, true}) {
            TestSource s(Make(kind, 1000), appendOnly);
            plot->source = &s;
            for (int zoom : {3, 1, -4, 20, 150}) {
                for (bool follow : {false, true}) {
                    SCOPED_TRACE(kind + " zoom " + std::to_string(zoom) + (follow ? " follow" : "") +
                                 (appendOnly ? " cached" : ""));
                    plot->xZoom = zoom;
                    plot->firstIndex = 130;
                    if (follow)
                        plot->SetFlags(wxPlotterWindow::OptionFollow);
                    else
                        plot->ClearFlags(wxPlotterWindow::OptionFollow);
                    plot->ReadData(1);
                    unsigned first = 130;
                    const auto ref = Reference(s.values, zoom, 100, follow, first);
                    EXPECT_EQ(first, plot->firstIndex);
                    ASSERT_EQ(ref.size(), plot->usedColumns);
                    for (unsigned c = 0; c < ref.size(); ++c) {
                        const auto& col = plot->columns[c];
                        ASSERT_EQ(ref[c].empty, col.empty) << c;
                        EXPECT_EQ(ref[c].first, col.firstLabel);
                        EXPECT_EQ(ref[c].last, col.lastLabel);
                        if (!col.empty) {
                            EXPECT_EQ(ref[c].min, col.min);
                            EXPECT_EQ(ref[c].max, col.max);
                            EXPECT_EQ(plot->ValueToPixel(ref[c].min), col.minPixel);
                            EXPECT_EQ(plot->ValueToPixel(ref[c].max), col.maxPixel);
                        }
                    }
                }
            }
        }
    }
    plot->source = &src;
}

// A live recording: values appended between redraws of a cacheable source. Every redraw
// equals the one-pass rule over what is counted, whether the columns came from the cache
// (follow sliding the view, or the last column filling) or not.
TEST_F(PlotWindow, RedrawAfterAppendMatchesOnePassRule)
{
    Resize(100, 80);
    const auto all = Make("gaps", 5000);
    for (int zoom : {3, -4, 20}) {
        for (bool follow : {true, false}) {
            TestSource s(all, true);
            s.count = 2100;  // more than fills the view at every zoom here
            plot->source = &s;
            plot->xZoom = zoom;
            plot->firstIndex = 130;
            if (follow)
                plot->SetFlags(wxPlotterWindow::OptionFollow);
            else
                plot->ClearFlags(wxPlotterWindow::OptionFollow);
            for (unsigned step : {0u, 1u, 1u, 3u, 1u, 40u, 1u, 7u, 1000u, 1u}) {
                s.count += step;
                SCOPED_TRACE("zoom " + std::to_string(zoom) + (follow ? " follow" : "") + " count " +
                             std::to_string(s.count));
                plot->ReadData(1);
                const std::vector<double> counted(all.begin(), all.begin() + s.count);
                unsigned first = 130;
                const auto ref = Reference(counted, zoom, 100, follow, first);
                EXPECT_EQ(first, plot->firstIndex);
                ASSERT_EQ(ref.size(), plot->usedColumns);
                for (unsigned c = 0; c < ref.size(); ++c) {
                    const auto& col = plot->columns[c];
                    ASSERT_EQ(ref[c].empty, col.empty) << c;
                    EXPECT_EQ(ref[c].first, col.firstLabel);
                    EXPECT_EQ(ref[c].last, col.lastLabel);
                    if (!col.empty) {
                        EXPECT_EQ(ref[c].min, col.min);
                        EXPECT_EQ(ref[c].max, col.max);
                        EXPECT_EQ(plot->ValueToPixel(ref[c].min), col.minPixel);
                        EXPECT_EQ(plot->ValueToPixel(ref[c].max), col.maxPixel);
                    }
                }
            }
        }
    }
    plot->source = &src;
}

TEST_F(PlotWindow, FollowAndZoomGeometry)
{
    Resize(100, 80);
    src.Set(Make("ramp", 1000));
    plot->xZoom = 3;
    plot->SetFlags(wxPlotterWindow::OptionFollow);
    plot->ReadData(1);
    EXPECT_EQ(700u, plot->firstIndex);
    EXPECT_EQ(100u, plot->usedColumns);
    plot->ClearFlags(wxPlotterWindow::OptionFollow);
    plot->firstIndex = 0;
    plot->xZoom = -2;
    plot->ReadData(1);
    EXPECT_EQ(51u, plot->usedColumns);
    // A zoom of 0 left behind by a caller reads as 1 and is never taken by SetXZoom.
    plot->xZoom = 0;
    plot->ReadData(1);
    EXPECT_EQ(100u, plot->usedColumns);
    plot->xZoom = 2;
    plot->SetXZoom(0);
    EXPECT_EQ(2, plot->xZoom);
}

TEST_F(PlotWindow, AutoScaleOnNearlyConstantSeriesStaysInRange)
{
    Resize(200, 100);
    src.Set({50.0, 50.0, 50.0 + 1e-12, 50.0});
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    plot->Redraw(8);
    EXPECT_LE(std::abs(plot->zeroPixel), wxPLOTTER_PIXEL_LIMIT);
    EXPECT_LE(std::abs(plot->maxPixel), wxPLOTTER_PIXEL_LIMIT);
    plot->Redraw(8);  // drawing with clamped pixels neither crashes nor hangs the rulers
    // A constant series is scaled to the range around its value, and scaled once only.
    src.Set({5, 5, 5});
    plot->Redraw(1);
    const double scale = plot->yScale;
    EXPECT_NEAR(100.0 / 0.1, scale, 1e-9);
    plot->Redraw(1);
    EXPECT_EQ(scale, plot->yScale);
    // A y scale of 0 is never taken.
    plot->ApplyYScale(0.0);
    plot->SetYScale(0.0);
    EXPECT_FALSE(plot->ZoomY(0.0f));
    EXPECT_EQ(scale, plot->yScale);
    EXPECT_FALSE(plot->TransformRange(3, 3));
}

TEST_F(PlotWindow, SteadyValueIsDrawnAcrossTheMiddle)
{
    Resize(200, 100);
    plot->SetGraphPainter(0);
    // What a user sees: a steady 230 V is a line along the middle row, with the automatic
    // scale (the plot plug-in's default), after "fit to window" without it, and with the
    // automatic range that only moves the zero line.
    auto lineRows = [&] {
        plot->Redraw(8);
        return DarkRows(Picture(), 100);
    };
    auto nearMiddle = [](const std::vector<int>& rows) {
        return !rows.empty() && rows.front() >= 48 && rows.back() <= 52;
    };
    src.Set(std::vector<double>(150, 230.0));
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    EXPECT_TRUE(nearMiddle(lineRows()));
    double top = 0, bottom = 0;
    plot->GetVisibleRange(top, bottom);
    EXPECT_NEAR(232.3, top, 0.05);
    EXPECT_NEAR(227.7, bottom, 0.05);

    // The automatic scale follows the value when it moves, up or down to zero.
    for (double v : {231.5, 0.0, -4.0}) {
        src.Set(std::vector<double>(150, v));
        SCOPED_TRACE(v);
        EXPECT_TRUE(nearMiddle(lineRows()));
    }

    // Fit to window without the automatic scale, from a scale that showed nothing.
    plot->ClearFlags(wxPlotterWindow::OptionAutoScale);
    plot->yScale = 1.0;
    plot->zeroPixel = 50;
    src.Set(std::vector<double>(150, 80.0));  // 30 rows above the top
    EXPECT_TRUE(lineRows().empty());
    plot->FitYRange();
    EXPECT_TRUE(nearMiddle(lineRows()));

    // The automatic range brings the steady value into view along the middle.
    plot->yScale = 1.0;
    plot->zeroPixel = 50;
    src.Set(std::vector<double>(150, 400.0));
    plot->SetFlags(wxPlotterWindow::OptionAutoRange);
    EXPECT_TRUE(nearMiddle(lineRows()));
}

TEST_F(PlotWindow, AutoRangeShiftsAndExceededFiresOncePerChange)
{
    int exceeded = 0;
    frame->Bind(wxEVT_PLOTTER_EXCEEDED, [&](wxPlotterExceededEvent&) { ++exceeded; });
    Resize(200, 100);
    ASSERT_EQ(50, plot->zeroPixel);
    src.Set({10, 60});
    plot->Redraw(1);  // fixed scale: 60 is above the top
    EXPECT_EQ(1, exceeded);
    plot->Redraw(1);
    EXPECT_EQ(1, exceeded);
    src.Set({10, 70});
    plot->Redraw(1);
    EXPECT_EQ(2, exceeded);
    plot->SetFlags(wxPlotterWindow::OptionAutoRange);
    plot->Redraw(1);
    EXPECT_EQ(70, plot->zeroPixel);  // moved so the maximum sits on row 0
    EXPECT_EQ(1.0, plot->yScale);
    EXPECT_EQ(2, exceeded);
}

TEST_F(PlotWindow, PaintersDrawKnownPixels)
{
    Resize(60, 60);
    plot->zeroPixel = 40;
    plot->xZoom = -10;
    src.Set({0, 10, NAN, 20, -5});
    plot->SetGraphPainter(0);
    plot->Redraw(8);
    wxImage img = Picture();
    // Column 0 at x 0, value 0 on row 40; column 1 at x 10, row 30; the gap stops the line.
    EXPECT_TRUE(IsDark(img, 0, 40));
    EXPECT_TRUE(IsDark(img, 10, 30));
    EXPECT_TRUE(IsDark(img, 5, 35));       // on the line between them
    EXPECT_TRUE(DarkRows(img, 25).empty()); // no line across the gap
    EXPECT_TRUE(IsDark(img, 30, 20));
    EXPECT_TRUE(IsDark(img, 40, 45));

    plot->SetGraphPainter(1);
    auto* bars = static_cast<wxPlotterGraphBars*>(plot->FindGraphPainter(1));
    bars->gap = 2;
    plot->style.SetBrush(wxPlotterStyle::BrushGraphFill, *wxBLACK_BRUSH);
    plot->Redraw(8);
    img = Picture();
    // Bars 8 pixels wide grow up from the zero line, and hang down below it.
    EXPECT_TRUE(IsDark(img, 12, 35));
    EXPECT_TRUE(IsDark(img, 17, 32));
    EXPECT_TRUE(IsWhite(img, 19, 35));
    EXPECT_TRUE(IsWhite(img, 12, 25));
    EXPECT_TRUE(IsDark(img, 43, 43));
    EXPECT_TRUE(IsWhite(img, 43, 37));

    plot->SetGraphPainter(2);
    src.Set({0, 20});
    plot->Redraw(8);
    img = Picture();
    // Through two points the spline is the straight segment.
    EXPECT_TRUE(IsDark(img, 0, 40));
    EXPECT_TRUE(IsDark(img, 5, 30));
    EXPECT_TRUE(IsDark(img, 10, 20));
    std::vector<float> g(2), d(2), D(2), cx(4), cy(4);
    std::vector<int> ox, oy;
    const int xs[2] = {0, 12}, ys[2] = {0, 24};
    wxPlotterGraphSpline::Curve(xs, ys, 2, g, d, D, cx, cy, ox, oy);
    ASSERT_EQ(13u, ox.size());
    for (int k = 0; k <= 12; ++k) {
        EXPECT_EQ(k, ox[k]);
        EXPECT_EQ(2 * k, oy[k]);
    }
}

TEST_F(PlotWindow, RulersAndZeroLine)
{
    auto* rx = new wxPlotterRulerX(plot);
    auto* ry = new wxPlotterRulerY(plot);
    Resize(300, 200);
    plot->yScale = 100;
    plot->UpdateRulers(3);
    EXPECT_DOUBLE_EQ(0.5, ry->step);
    plot->style.SetMinDeltaY(0);  // ends with no ticks instead of hanging
    EXPECT_EQ(nullptr, ry->labels);
    plot->style.SetMinDeltaY(25);
    ASSERT_NE(nullptr, ry->labels);
    EXPECT_GT(plot->GetYRulerWidth(), 0);
    EXPECT_EQ(plot->GetPlotRect().width, static_cast<int>(plot->allocatedColumns));

    // The zero line: light grey, 2 pixels, on the zero row.
    plot->Redraw(8);
    wxImage img = Picture();
    const int x = plot->GetYRulerWidth() + 50;
    EXPECT_EQ(wxLIGHT_GREY->Red(), img.GetRed(x, plot->zeroPixel));
    // Label texts are drawn only when the ruler is dirty; a new ruler brush makes it so.
    EXPECT_FALSE(ry->dirty);
    plot->style.SetBrush(wxPlotterStyle::BrushRuler, *wxWHITE_BRUSH);
    EXPECT_TRUE(ry->dirty);
    plot->Redraw(8);
    EXPECT_TRUE(IsWhite(Picture(), 1, 1));

    // Logarithmic labels; none when the visible range reaches 0.
    plot->yMode = 2;
    plot->yScale = 50;
    plot->zeroPixel = 100;
    plot->UpdateRulers(2);
    ASSERT_NE(nullptr, ry->labels);
    EXPECT_EQ("1.00E-2", ry->labels->text);
    // The program's own label texts; the ruler is as wide as the widest of them in pixels,
    // also when a narrower one has as many characters and comes first.
    ry->labelText = [](double v) { return std::string(v < 1 ? "iiiiii" : "WWWWWW"); };
    plot->UpdateRulers(2);
    EXPECT_EQ("iiiiii", ry->labels->text);
    int wide = 0, high = 0;
    plot->GetTextExtent("WWWWWW", &wide, &high, nullptr, nullptr, wxSWISS_FONT);
    EXPECT_EQ(wide, ry->textWidth);
    // Help lines at least a gap apart: at 50 pixels a decade and a gap of 60 every 2nd decade
    // is ticked, and no minor tick.
    ry->labelText = nullptr;
    ry->logGap = 60;
    plot->UpdateRulers(2);
    int count = 0;
    for (auto* l = ry->labels; l; l = l->next, ++count) {
        EXPECT_TRUE(l->major);
        if (l->next) {
            EXPECT_GE(l->next->y - l->y, 60);
        }
    }
    EXPECT_GE(count, 2);
    ry->logGap = 0;
    plot->yScale = 0.1;  // the visible bottom underflows to 0
    plot->zeroPixel = 0;
    plot->UpdateRulers(2);
    EXPECT_EQ(nullptr, ry->labels);
    EXPECT_EQ(0, plot->GetYRulerWidth());

    // Hiding a ruler gives its room to the plot area.
    plot->SetYScaleMode(1);
    plot->UpdateRulers(3);
    const int full = plot->GetPlotRect().height;
    rx->Show(false);
    EXPECT_EQ(full + 20, plot->GetPlotRect().height);
    ry->Show(false);
    EXPECT_EQ(300u, plot->allocatedColumns);
}

// A label's text stands below its line, except where it would run into the x ruler: the
// lowest line sits at the plot area's bottom edge here.
// A steady 230 V fitted to the plot puts a tick a few rows above the bottom and the next one
// below it: the one outside names nothing, and none covers another.
TEST_F(PlotWindow, YLabelsOfASteadyValueNeitherOverlapNorNameHiddenLines)
{
    new wxPlotterRulerX(plot);
    auto* ry = new wxPlotterRulerY(plot);
    Resize(300, 260);
    src.Set(std::vector<double>(50, 230.0));
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    plot->Redraw(8);
    wxMemoryDC dc;
    dc.SetFont(*wxSWISS_FONT);
    const int h = dc.GetCharHeight();
    const int height = plot->GetPlotRect().height;
    const auto shown = ry->TextsShown(h);
    ASSERT_GE(shown.size(), 3u);
    bool hidden = false;
    for (auto* l = ry->labels; l; l = l->next)
        hidden = hidden || plot->zeroPixel - l->y > height;
    EXPECT_TRUE(hidden) << "the case needs a tick below the bottom row";
    int freeFrom = INT_MIN;
    for (const auto& [label, top] : shown) {
        SCOPED_TRACE(label->text);
        const int line = plot->zeroPixel - label->y;
        EXPECT_GE(line, 0);
        EXPECT_LE(line, height);
        EXPECT_GE(top, freeFrom) << "covers the label above it";
        EXPECT_LE(top + h, height);
        freeFrom = top + h;
    }
    EXPECT_EQ("230", [&] {
        for (const auto& [label, top] : shown)
            if (std::abs(plot->zeroPixel - label->y - height / 2) <= 1)
                return label->text;
        return std::string();
    }()) << "the steady value is named in the middle";
}

TEST_F(PlotWindow, LowestYLabelStaysAboveTheXRuler)
{
    new wxPlotterRulerX(plot);
    auto* ry = new wxPlotterRulerY(plot);
    Resize(300, 200);
    plot->yScale = 100;
    const int height = plot->GetPlotRect().height;
    plot->zeroPixel = height - 2; // the line of 0 two rows above the x ruler
    plot->UpdateRulers(3);
    ASSERT_NE(nullptr, ry->labels);
    wxMemoryDC dc;
    dc.SetFont(*wxSWISS_FONT);
    const int h = dc.GetCharHeight();
    int texts = 0;
    for (auto* l = ry->labels; l; l = l->next) {
        if (l->text.empty())
            continue;
        ++texts;
        SCOPED_TRACE(l->text);
        EXPECT_LE(ry->TextTop(*l, h) + h, height) << "inside the plot area";
    }
    EXPECT_GE(texts, 3);
    const wxPlotterRulerLabel* lowest = nullptr;
    for (auto* l = ry->labels; l; l = l->next)
        if (!lowest || l->y < lowest->y)
            lowest = l;
    EXPECT_EQ(ry->TextTop(*lowest, h), plot->zeroPixel - lowest->y - h) << "the lowest label above its line";
    const wxPlotterRulerLabel* highest = ry->labels;
    for (auto* l = ry->labels; l; l = l->next)
        if (l->y > highest->y)
            highest = l;
    EXPECT_EQ(ry->TextTop(*highest, h), plot->zeroPixel - highest->y + 1) << "the others below theirs";
}

TEST_F(PlotWindow, RubberBandZoomWithAndWithoutVeto)
{
    Resize(200, 100);
    src.Set(Make("ramp", 1000));
    auto press = [&](wxEventType t, int x, int y) {
        wxMouseEvent ev(t);
        ev.SetPosition(wxPoint(x, y));
        ev.SetEventObject(plot);
        if (t != wxEVT_LEFT_UP)
            ev.m_leftDown = true;
        plot->GetEventHandler()->ProcessEvent(ev);
    };
    // Nobody answers the zoom-begin: no band, no zoom.
    press(wxEVT_LEFT_DOWN, 50, 10);
    EXPECT_FALSE(plot->rubberBand->active);
    press(wxEVT_LEFT_UP, 100, 60);
    EXPECT_EQ(1, plot->xZoom);

    bool allow = true;
    int what = 3;
    frame->Bind(wxEVT_PLOTTER_ZOOM_BEGIN, [&](wxPlotterZoomBeginEvent& e) { e.veto = !allow; });
    wxRect seen;
    frame->Bind(wxEVT_PLOTTER_ZOOM_END, [&](wxPlotterZoomEndEvent& e) {
        seen = e.rect;
        e.what = what;
    });
    // Right to left and bottom to top gives the normalised rectangle.
    press(wxEVT_LEFT_DOWN, 100, 60);
    ASSERT_TRUE(plot->rubberBand->active);
    press(wxEVT_MOTION, 70, 30);
    press(wxEVT_LEFT_UP, 50, 10);
    EXPECT_EQ(wxRect(50, 10, 50, 50), seen);
    EXPECT_EQ(-4, plot->xZoom);  // a quarter of the width at xZoom 1
    EXPECT_EQ(50u, plot->firstIndex);
    EXPECT_EQ(0u, plot->options & wxPlotterWindow::OptionFollow);
    // Top 10 rows and bottom 60 rows now bound the plot.
    EXPECT_DOUBLE_EQ(2.0, plot->yScale);
    EXPECT_EQ(40 * 2, plot->zeroPixel);

    // what 4: nothing applied.
    what = 4;
    press(wxEVT_LEFT_DOWN, 20, 10);
    press(wxEVT_LEFT_UP, 80, 50);
    EXPECT_EQ(-4, plot->xZoom);
    // A release without movement leaves no rectangle.
    what = 3;
    press(wxEVT_LEFT_DOWN, 20, 10);
    press(wxEVT_LEFT_UP, 20, 10);
    EXPECT_EQ(-4, plot->xZoom);
    // Vetoed.
    allow = false;
    press(wxEVT_LEFT_DOWN, 20, 10);
    EXPECT_FALSE(plot->rubberBand->active);
}

TEST_F(PlotWindow, ZoomToWindowAndHitTest)
{
    Resize(200, 100);
    for (auto [n, zoom] : {std::pair{50u, -4}, {1000u, 5}, {200u, 1}, {0u, 1}}) {
        src.Set(std::vector<double>(n, 1.0));
        plot->xZoom = 7;
        plot->firstIndex = 3;
        plot->ZoomToWindow();
        EXPECT_EQ(zoom, plot->xZoom) << n;
        EXPECT_EQ(0u, plot->firstIndex);
    }
    src.Set({0, 10, 20, 30});
    plot->xZoom = -4;
    plot->Redraw(1);
    wxPlotterColumn* col = nullptr;
    wxPoint p;
    ASSERT_TRUE(plot->HitTest(9, col, p));
    EXPECT_EQ(20.0, col->max);
    EXPECT_EQ(wxPoint(8, 50 - 20), p);
    EXPECT_FALSE(plot->HitTest(40, col, p));
}

// Lines stand on their column's place, so the nearest place names the column; a bar stands
// from its place to the right, so over either half of a bar (or its gap) the bar is named.
TEST_F(PlotWindow, HitTestNamesTheBarUnderThePointer)
{
    Resize(200, 100);
    src.Set({0, 10, 20, 30});
    plot->xZoom = -8;
    plot->Redraw(1);
    struct Case
    {
        int painter;
        int x;
        double value;
    };
    // Bar 2 covers x 16..21 (8 pixels a column, gap 2), column 2's place is x 16.
    for (const Case& k : {Case{1, 16, 20}, Case{1, 19, 20}, Case{1, 21, 20}, Case{1, 23, 20}, Case{1, 24, 30},
                          Case{0, 19, 20}, Case{0, 21, 30}, Case{0, 13, 20}, Case{0, 11, 10}}) {
        plot->SetGraphPainter(k.painter);
        if (auto* bars = dynamic_cast<wxPlotterGraphBars*>(plot->painter))
            bars->gap = 2;
        wxPlotterColumn* col = nullptr;
        wxPoint p;
        ASSERT_TRUE(plot->HitTest(k.x, col, p)) << k.painter << " " << k.x;
        EXPECT_EQ(k.value, col->max) << "painter " << k.painter << " x " << k.x;
        EXPECT_EQ(static_cast<int>(k.value / 10) * 8, p.x) << "the column's place";
    }
    plot->SetGraphPainter(1);
    wxPlotterColumn* col = nullptr;
    wxPoint p;
    EXPECT_FALSE(plot->HitTest(32, col, p)) << "right of the last bar";
}
