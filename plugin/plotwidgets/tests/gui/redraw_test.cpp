// What the refresh tick relies on: the line painter's filled pixel columns draw the line the
// segment-by-segment strokes drew, the kept background and y ruler give the picture a full
// redraw gives, and RedrawIfChanged draws exactly when the picture would change.
#include "plugin/plotwidgets/tests/gui/PlotFixture.h"
#include "plugin/plotwidgets/wxPlotterGraphPainter.h"

#include <wx/dc.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// The line picture as one stroke per column range and one per joining segment.
class SegmentLines : public wxPlotterGraphPainter
{
public:
    using wxPlotterGraphPainter::wxPlotterGraphPainter;
    // Differs from 0, 1 and 2, the ids the plot's own painters answer to, so SetGraphPainter() can
    // pick this one out.
    static constexpr int kId = 90;
    int GetId() const override { return kId; }
    void Paint(wxDC& dc) override
    {
        const int step = StepPixels();
        const auto& cols = window->columns;
        for (unsigned c = 0; c < window->usedColumns; ++c) {
            const wxPlotterColumn& col = cols[c];
            const int x = ColumnX(c);
            if (!col.empty) {
                // A column of equal extremes has no length to stroke, and a line of no length may
                // leave no ink, so it is set as a point.
                if (col.minPixel == col.maxPixel)
                    dc.DrawPoint(x, col.minPixel);
                else
                    dc.DrawLine(x, col.minPixel, x, col.maxPixel);
            }
            // Joins the previous minimum to this maximum, the same step the filled spans take. An
            // empty column on either side leaves the gap open, and the test of c comes first so
            // that c - 1 cannot wrap around at column 0.
            if (c > 0 && !cols[c - 1].empty && !col.empty)
                dc.DrawLine(x - step, cols[c - 1].minPixel, x, col.maxPixel);
        }
    }
};

bool SameImage(const wxImage& a, const wxImage& b)
{
    // The sizes are compared first because std::equal reads as many bytes from b as a has: three
    // per pixel, for red, green and blue.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

} // namespace

class PlotRedraw : public PlotFixture
{
protected:
    // Dark means every channel below 100, so the light grey zero line is not taken for part of the
    // graph.
    static std::vector<std::pair<int, int>> DarkPixels(const wxImage& img)
    {
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < img.GetWidth(); ++x)
            for (int y = 0; y < img.GetHeight(); ++y)
                if (IsDark(img, x, y))
                    out.emplace_back(x, y);
        return out;
    }
    // The picture a redraw from nothing gives: background and y ruler drawn again.
    wxImage FromScratch()
    {
        // Forgetting the kept base makes the next redraw build everything again. That redraw
        // changes the bitmap Picture() reads, so a picture to compare with must be taken
        // beforehand.
        plot->baseDrawn = 0;
        plot->Redraw(wxPlotterWindow::RedrawBitmap);
        return Picture();
    }
};

TEST_F(PlotRedraw, FilledColumnsDrawTheLineOfTheSegments)
{
    Resize(240, 120);
    plot->painters.push_back(new SegmentLines(plot));
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    struct Case
    {
        const char* name;
        std::vector<double> values;
        int xZoom;
    };
    std::vector<double> constant(300, 7.5), ramp(300), gaps(300), zigzag(600);
    for (int i = 0; i < 300; ++i) {
        ramp[i] = i * 0.25 - 20;
        gaps[i] = (i % 50) < 10 ? NAN : std::sin(i * 0.1) * 30;
    }
    for (int i = 0; i < 600; ++i)
        zigzag[i] = (i % 7) * 3.0 - std::cos(i * 0.05) * 10;
    // Without rulers the plot is 240 columns wide. At zoom 3 the 600 zigzag values make 200
    // columns with a range each; at zoom -4 the ramp gets 4 pixels a value, so the joining
    // segments span several pixel columns. In the gaps series the first 10 of every 50 values are
    // missing.
    const std::vector<Case> cases = {
        {"constant", constant, 1},
        {"sloped", ramp, 1},
        {"gaps", gaps, 1},
        {"ranges of three values a column", zigzag, 3},
        {"one value every 4 pixels", ramp, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.Set(c.values);
        plot->xZoom = c.xZoom;
        plot->firstIndex = 0;
        // The values are read once here; the two bitmap redraws that follow differ only in the
        // painter.
        plot->Redraw(wxPlotterWindow::RedrawRead);
        plot->SetGraphPainter(SegmentLines::kId);
        plot->Redraw(wxPlotterWindow::RedrawBitmap);
        const wxImage strokes = Picture();
        plot->SetGraphPainter(0);
        plot->Redraw(wxPlotterWindow::RedrawBitmap);
        const wxImage filled = Picture();
        const auto dark = DarkPixels(filled);
        // Without this an empty picture would pass, as the first loop below would have nothing to
        // check.
        EXPECT_GT(dark.size(), 100u);
        // The painter fills the rows a one-pixel line covers in each pixel column instead of
        // stroking it antialiased: its pixels may move by one against the strokes' (whose
        // steep parts spread over two columns), never further. Each dark pixel of either
        // picture has ink of the other on it or beside it.
        auto inkBeside = [](const wxImage& img, int x, int y) {
            // Searches the 3 x 3 block around the pixel. Anything not white counts as ink, since
            // an antialiased stroke may leave only pale pixels where the filled line is dark.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int px = x + dx, py = y + dy;
                    if (px >= 0 && py >= 0 && px < img.GetWidth() && py < img.GetHeight() && !IsWhite(img, px, py))
                        return true;
                }
            return false;
        };
        // Both directions are needed: this loop finds ink the strokes do not have, the next one
        // finds parts of the line the filled picture lacks.
        for (const auto& [x, y] : dark)
            EXPECT_TRUE(inkBeside(strokes, x, y)) << "filled pixel " << x << "," << y << " is off the line";
        for (const auto& [x, y] : DarkPixels(strokes))
            EXPECT_TRUE(inkBeside(filled, x, y)) << "stroked pixel " << x << "," << y << " is missing";
    }
}

// The steps run in order on one plot, each starting from the scale, view and painter the one
// before left behind.
TEST_F(PlotRedraw, TicksDrawOnlyAChangedPictureAndDrawItWhole)
{
    Resize(240, 120);
    wxPlotterRulerY* y = new wxPlotterRulerY(plot);
    new wxPlotterRulerX(plot);
    (void)y;
    std::vector<double> v(1000);
    for (int i = 0; i < 1000; ++i)
        v[i] = 230 + std::sin(i * 0.05) * 5;
    src.Set(std::vector<double>(v.begin(), v.begin() + 600));
    plot->SetFlags(wxPlotterWindow::OptionAutoScale);
    plot->Redraw(wxPlotterWindow::RedrawAll);
    // With room left in the view, the values added by the first step would show and it would have
    // to draw.
    ASSERT_EQ(plot->usedColumns, plot->allocatedColumns) << "the view is full";
    EXPECT_FALSE(plot->RedrawIfChanged()) << "nothing changed";

    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool draws;
    };
    // The first step replaces the whole vector and bumps the revision, yet the values in view are
    // equal, so nothing is drawn. Once the view follows, going from 700 to 720 values slides it by
    // 20 and the picture changes.
    const std::vector<Step> steps = {
        {"new values beyond the view",
         [&] { src.Set(std::vector<double>(v.begin(), v.begin() + 700)); plot->Redraw(wxPlotterWindow::RedrawRead); },
         false},
        {"the view follows them",
         [&] { plot->SetFlags(wxPlotterWindow::OptionFollow); plot->Redraw(wxPlotterWindow::RedrawRead); }, true},
        {"following, the next values",
         [&] { src.Set(std::vector<double>(v.begin(), v.begin() + 720)); plot->Redraw(wxPlotterWindow::RedrawRead); },
         true},
        {"following, no new values", [&] { plot->Redraw(wxPlotterWindow::RedrawRead); }, false},
        {"zoomed in on y", [&] { plot->ZoomY(1.33f); }, true},
        {"panned down", [&] { plot->zeroPixel += 7; plot->UpdateRulers(2); }, true},
        {"help lines in red", [&] { plot->style.SetPen(wxPlotterStyle::PenHelpLines, *wxRED_PEN); }, true},
        {"bars", [&] { plot->SetGraphPainter(1); }, true},
        {"x zoom", [&] { plot->xZoom = -2; plot->Redraw(wxPlotterWindow::RedrawRead); }, true},
        {"the same again", [] {}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(plot->RedrawIfChanged(), s.draws);
        const wxImage drawn = Picture();
        // For a step that does not draw, this shows that the picture left standing was still
        // right. The full redraw also gives the next step a complete picture to start from.
        EXPECT_TRUE(SameImage(drawn, FromScratch())) << "the picture is the one a full redraw gives";
    }
    // A new size draws everything anew.
    Resize(260, 130);
    EXPECT_TRUE(SameImage(Picture(), FromScratch()));
}

// A tick reads again; it condenses the view only when its values can differ from the last
// read: a value falling into the view does, new values beyond a full view do not.
TEST_F(PlotRedraw, ATickCondensesOnlyWhenTheValuesInViewCanHaveChanged)
{
    Resize(240, 120);
    new wxPlotterRulerY(plot);
    new wxPlotterRulerX(plot);
    std::vector<double> v(2000);
    // The small sawtooth keeps neighbouring values apart, so a view off by one value shows up in
    // the columns' extremes.
    for (int i = 0; i < 2000; ++i)
        v[i] = 230 + std::sin(i * 0.05) * 5 + (i % 7) * 0.1;
    TestSource live(std::vector<double>(v.begin(), v.begin() + 100), true);
    plot->source = &live;
    // Appends only: the values already counted stay the same, so the count may grow without a call
    // to Changed(), as IsAppendOnly() promises.
    auto grow = [&](unsigned to) {
        live.values.assign(v.begin(), v.begin() + to);
        live.count = to;
    };
    plot->Redraw(wxPlotterWindow::RedrawAll);
    const unsigned width = plot->allocatedColumns;
    ASSERT_GT(width, 100u);
    ASSERT_EQ(plot->usedColumns, 100u) << "the view is not full";

    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool condenses;
    };
    // With w columns, the step to w + 60 values adds nothing to a full view starting at 0.
    // Following then starts the view at 60, and at 90 once w + 90 values are counted. At zoom 2
    // the w values from 90 on fill only half the columns, so growing to 2000 does bring values
    // into view. A y zoom counts as a change because columns also hold the pixel rows of their
    // extremes.
    const std::vector<Step> steps = {
        {"a value falling into the view", [&] { grow(101); }, true},
        {"the view filled", [&] { grow(width + 10); }, true},
        {"values beyond the full view", [&] { grow(width + 60); }, false},
        {"no new values", [] {}, false},
        {"zoomed in on y", [&] { plot->ZoomY(1.33f); }, true},
        {"the source's values changed", [&] { live.Changed(); }, true},
        {"scrolled", [&] { plot->firstIndex = 5; }, true},
        {"following", [&] { plot->SetFlags(wxPlotterWindow::OptionFollow); }, true},
        {"following, no new values", [] {}, false},
        {"following, the next values", [&] { grow(width + 90); }, true},
        {"x zoom", [&] { plot->ClearFlags(wxPlotterWindow::OptionFollow); plot->xZoom = 2; }, true},
        {"zoomed out, values beyond the view", [&] { grow(2000); }, true},
        {"zoomed out, no new values", [] {}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        // Taken after the change, so only condensing done by the redraw below is counted, not what
        // the change itself may cause.
        const unsigned long before = plot->condenseCount;
        plot->Redraw(wxPlotterWindow::RedrawRead);
        EXPECT_EQ(plot->condenseCount != before, s.condenses);
        plot->RedrawIfChanged();
        // Copied because the fresh read below writes into the same columns; only the first
        // usedColumns entries belong to the view.
        const std::vector<wxPlotterColumn> kept(plot->columns.begin(), plot->columns.begin() + plot->usedColumns);
        const wxImage drawn = Picture();
        // The same view read afresh.
        live.Changed();
        // The bumped revision rules out reuse of kept columns, which makes this read the reference
        // for the copy.
        plot->Redraw(wxPlotterWindow::RedrawRead);
        ASSERT_EQ(plot->usedColumns, kept.size());
        for (std::size_t c = 0; c < kept.size(); ++c) {
            EXPECT_EQ(plot->columns[c].empty, kept[c].empty) << c;
            EXPECT_EQ(plot->columns[c].min, kept[c].min) << c;
            EXPECT_EQ(plot->columns[c].max, kept[c].max) << c;
            EXPECT_EQ(plot->columns[c].maxPixel, kept[c].maxPixel) << c;
            EXPECT_EQ(plot->columns[c].lastLabel, kept[c].lastLabel) << c;
        }
        EXPECT_TRUE(SameImage(drawn, FromScratch())) << "the picture is the one a full read and redraw give";
    }
    // The plot lives until TearDown() while live ends with this body, so the plot is pointed back
    // at the fixture's own source.
    plot->source = &src;
}
