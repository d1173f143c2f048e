// The rulers' help lines copied from strips land the pixels the stroke draws, whatever the
// pen, and a strip is drawn once for all the lines of its pen and length.
#include "plugin/plotwidgets/tests/gui/PlotFixture.h"
#include "plugin/plotwidgets/wxPlotterLineCache.h"

#include <wx/dcmemory.h>

#include <cstdlib>
#include <functional>

namespace {

constexpr int kW = 300, kH = 200, kZero = 120;

// A picture of kW x kH on `background`, drawn by `draw`.
wxImage Draw(const wxColour& background, const std::function<void(wxDC&)>& draw)
{
    wxBitmap bitmap(kW, kH);
    {
        wxMemoryDC dc(bitmap);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(background));
        dc.DrawRectangle(0, 0, kW, kH);
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

// The largest difference of a channel between the two pictures, and where.
int Largest(const wxImage& a, const wxImage& b, wxPoint& at)
{
    int largest = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int d = std::max({std::abs(a.GetRed(x, y) - b.GetRed(x, y)),
                                    std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)),
                                    std::abs(a.GetBlue(x, y) - b.GetBlue(x, y))});
            if (d > largest) {
                largest = d;
                at = wxPoint(x, y);
            }
        }
    return largest;
}

int Differing(const wxImage& a, const wxImage& b)
{
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            n += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                 a.GetBlue(x, y) != b.GetBlue(x, y);
    return n;
}

} // namespace

TEST(PlotLineCache, CopiedLinesLandThePixelsOfTheStroke)
{
    struct Case
    {
        const char* name;
        wxPen pen;
        wxColour background;
    };
    const std::vector<Case> cases = {
        {"dotted grey on white", wxPen(*wxLIGHT_GREY, 1, wxPENSTYLE_DOT), *wxWHITE},
        {"dotted light on dark", wxPen(wxColour(200, 200, 200), 1, wxPENSTYLE_DOT), wxColour(30, 30, 40)},
        {"long dashes, 2 wide", wxPen(*wxBLUE, 2, wxPENSTYLE_LONG_DASH), *wxWHITE},
        {"dot-dash, 3 wide", wxPen(*wxRED, 3, wxPENSTYLE_DOT_DASH), wxColour(250, 250, 200)},
        {"short dashes", wxPen(wxColour(10, 120, 10), 1, wxPENSTYLE_SHORT_DASH), *wxWHITE},
        {"solid, drawn directly", wxPen(*wxBLACK, 2, wxPENSTYLE_SOLID), *wxWHITE},
    };
    // Lines across the picture at several heights (some at odd rows, one beyond the top) and
    // vertical ones crossing them from the bottom up, as the rulers draw them.
    const int values[] = {0, 1, 37, -13, -54, 118, 125, -79};
    const int columns[] = {40, 41, 115, 190, 299};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxImage stroked = Draw(c.background, [&](wxDC& dc) {
            dc.SetPen(c.pen);
            wxPlotterWindow::SetUpwardAxis(dc, kZero);
            for (int v : values)
                dc.DrawLine(35, v, kW, v);
            wxPlotterWindow::ResetAxis(dc);
            for (int x : columns)
                dc.DrawLine(x, 180, x, 0);
        });
        wxPlotterLineCache cache;
        const wxImage copied = Draw(c.background, [&](wxDC& dc) {
            for (int v : values)
                cache.DrawUpwardHorizontal(dc, c.pen, 35, kW, v, kZero);
            for (int x : columns)
                cache.DrawVertical(dc, c.pen, x, 180, 0);
        });
        EXPECT_GT(Differing(stroked, Draw(c.background, [](wxDC&) {})), 500) << "the lines are there";
        wxPoint at;
        // Blending a strip rounds an edge pixel's partial coverage once more.
        EXPECT_LE(Largest(stroked, copied, at), 2) << "at " << at.x << "," << at.y;
        EXPECT_EQ(cache.drawn, wxPlotterLineCache::Cacheable(c.pen) ? 2u : 0u)
            << "one strip for the horizontal lines and one for the vertical ones";
    }
}

TEST(PlotLineCache, AStripFollowsItsPenAndLength)
{
    wxPlotterLineCache cache;
    const wxPen dotted(*wxLIGHT_GREY, 1, wxPENSTYLE_DOT);
    auto draw = [&](const wxPen& pen, int x1) {
        return Draw(*wxWHITE, [&](wxDC& dc) { cache.DrawUpwardHorizontal(dc, pen, 20, x1, 5, kZero); });
    };
    auto stroke = [&](const wxPen& pen, int x1) {
        return Draw(*wxWHITE, [&](wxDC& dc) {
            dc.SetPen(pen);
            wxPlotterWindow::SetUpwardAxis(dc, kZero);
            dc.DrawLine(20, 5, x1, 5);
            wxPlotterWindow::ResetAxis(dc);
        });
    };
    struct Step
    {
        const char* name;
        wxPen pen;
        int x1;
        unsigned long drawn;
    };
    const std::vector<Step> steps = {
        {"first", dotted, 250, 1},
        {"the same again", dotted, 250, 1},
        {"shorter (a narrower window)", dotted, 200, 2},
        {"another colour", wxPen(*wxRED, 1, wxPENSTYLE_DOT), 200, 3},
        {"another style", wxPen(*wxRED, 1, wxPENSTYLE_LONG_DASH), 200, 4},
        {"wider", wxPen(*wxRED, 2, wxPENSTYLE_LONG_DASH), 200, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        wxPoint at;
        EXPECT_LE(Largest(stroke(s.pen, s.x1), draw(s.pen, s.x1), at), 2) << "at " << at.x << "," << at.y;
        EXPECT_EQ(cache.drawn, s.drawn);
    }
}
