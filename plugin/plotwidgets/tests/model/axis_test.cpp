#include <climits>
#include <cstdlib>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "plugin/plotwidgets/model/wxPlotterAxis.h"

namespace {

wxPlotterYAxis Linear(double scale, int zero)
{
    wxPlotterYAxis a;
    a.scale = scale;
    a.zeroPixel = zero;
    return a;
}

wxPlotterYAxis Log10Axis(double scale, int zero)
{
    wxPlotterYAxis a;
    a.mode = 2;
    a.scale = scale;
    a.zeroPixel = zero;
    a.transform = [](double v) { return std::log10(v); };
    return a;
}

} // namespace

TEST(PlotAxis, PixelMappingRoundsAndClampsFarValues)
{
    const auto a = Linear(2.0, 100);
    EXPECT_EQ(3, a.ValueToPixel(1.4));
    EXPECT_EQ(-3, a.ValueToPixel(-1.4));
    EXPECT_EQ(2, a.ValueToPixel(1.25));  // tie to even
    EXPECT_DOUBLE_EQ(50.0, a.PixelToValue(0));
    // Auto scale over a nearly constant 50 Hz series gives a scale no int pixel can hold.
    const auto steep = Linear(3e14, 0);
    EXPECT_EQ(wxPLOTTER_PIXEL_LIMIT, steep.ValueToPixel(50.0));
    EXPECT_EQ(-wxPLOTTER_PIXEL_LIMIT, steep.ValueToPixel(-50.0));
    // Differences of two pixel values stay inside an int.
    EXPECT_LT(2.0 * wxPLOTTER_PIXEL_LIMIT + 10000, static_cast<double>(INT_MAX));
    const auto lg = Log10Axis(25.0, 0);
    EXPECT_EQ(50, lg.ValueToPixel(100.0));
    EXPECT_EQ(-wxPLOTTER_PIXEL_LIMIT, lg.ValueToPixel(0.0));
    EXPECT_EQ(-wxPLOTTER_PIXEL_LIMIT, lg.ValueToPixel(-5.0));
    wxPlotterYAxis base2 = lg;
    base2.transform = nullptr;
    base2.logBase = 2.0;
    EXPECT_EQ(75, base2.ValueToPixel(8.0));
    EXPECT_DOUBLE_EQ(8.0, base2.PixelToValue(-75));
}

TEST(PlotAxis, TickStepOnOneTwoFiveGrid)
{
    struct Case
    {
        double scale;
        unsigned minDelta;
        double step;
    } cases[] = {
        {1.0, 25, 50.0}, {100.0, 25, 0.5}, {25.0, 25, 1.0}, {0.01, 25, 5000.0}, {1e6, 25, 5e-5}, {3.0, 10, 5.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.step, wxPlotterFindTickStep(c.scale, c.minDelta)) << c.scale << " " << c.minDelta;
}

TEST(PlotAxis, UnusableTickSearchEndsWithoutStep)
{
    EXPECT_EQ(0.0, wxPlotterFindTickStep(0.0, 25));
    EXPECT_EQ(0.0, wxPlotterFindTickStep(-1.0, 25));
    EXPECT_EQ(0.0, wxPlotterFindTickStep(std::numeric_limits<double>::infinity(), 25));
    EXPECT_EQ(0.0, wxPlotterFindTickStep(std::nan(""), 25));
    EXPECT_EQ(0.0, wxPlotterFindTickStep(1.0, 0));
    EXPECT_EQ(0.0, wxPlotterFindTickStep(1e-320, 25));
    EXPECT_TRUE(wxPlotterLinearTicks(Linear(1, 0), 10, 0, 0.0).empty());
    EXPECT_TRUE(wxPlotterLinearTicks(Linear(1, 0), INFINITY, 0, 1.0).empty());
    EXPECT_TRUE(wxPlotterLinearTicks(Linear(1, 0), 1e300, -1e300, 1e-300).empty());
    // A step too small to move the value any more ends, without repeating a tick.
    const auto flat = wxPlotterLinearTicks(Linear(1, 0), 1e17 + 64, 1e17, 1.0);
    EXPECT_LE(flat.size(), 65u);
    for (std::size_t i = 1; i < flat.size(); ++i)
        EXPECT_LT(flat[i - 1].value, flat[i].value);
}

TEST(PlotAxis, LinearTicksStartAtTruncatedMultiple)
{
    auto ticks = wxPlotterLinearTicks(Linear(100, 0), 3.1, 0.25, 0.5);
    ASSERT_EQ(7u, ticks.size());
    EXPECT_EQ(0.0, ticks.front().value);
    EXPECT_EQ(3.0, ticks.back().value);
    EXPECT_EQ("0", ticks[0].text);
    EXPECT_EQ("0.5", ticks[1].text);
    EXPECT_EQ("1", ticks[2].text);
    EXPECT_EQ("1.5", ticks[3].text);
    EXPECT_EQ(150, ticks[3].pixel);
    ticks = wxPlotterLinearTicks(Linear(10, 0), 3, -2.5, 1.0);
    EXPECT_EQ(-2.0, ticks.front().value);
    // Steps that binary cannot hold still give a clean zero label.
    ticks = wxPlotterLinearTicks(Linear(1000, 0), 0.35, -0.3, 0.1);
    ASSERT_EQ(6u, ticks.size());  // -0.3 / 0.1 truncates to -2 in binary
    EXPECT_EQ("-0.2", ticks[0].text);
    EXPECT_EQ("0", ticks[2].text);
    EXPECT_EQ("0.3", ticks[5].text);
}

TEST(PlotAxis, DecadeTicksWithMinorTicks)
{
    const auto axis = Log10Axis(100.0, 0);
    const auto ticks = wxPlotterLogTicks(axis, 500, 0.02, true);
    std::vector<std::string> majors;
    int lastPixel = INT_MIN;
    for (const auto& t : ticks) {
        if (t.major)
            majors.push_back(t.text);
        else
            EXPECT_TRUE(t.text.empty());
        EXPECT_GE(t.pixel, lastPixel + (t.major ? 0 : 2));
        lastPixel = t.pixel;
    }
    // Each label states its own tick's value: 0.01 is 1.00E-2, never ten times it.
    const std::vector<std::string> want{"1.00E-2", "1.00E-1", "1.00E0", "1.00E1", "1.00E2"};
    EXPECT_EQ(want, majors);
    EXPECT_EQ(5u + 5u * 8u, ticks.size());
    for (const auto& t : ticks) {
        if (t.major) {
            EXPECT_DOUBLE_EQ(std::strtod(t.text.c_str(), nullptr), t.value) << t.text;
        }
    }
    EXPECT_EQ("1.00E3", wxPlotterLogTicks(axis, 2000, 500, false).back().text);
    // Another base: its decades are its powers, written in decimals.
    wxPlotterYAxis two = Log10Axis(100.0, 0);
    two.logBase = 2.0;
    two.transform = nullptr;
    std::vector<std::string> powers;
    for (const auto& t : wxPlotterLogTicks(two, 20, 3, false))
        powers.push_back(t.text);
    EXPECT_EQ((std::vector<std::string>{"1.00E0", "2.00E0", "4.00E0", "8.00E0", "1.60E1"}), powers);
    // A gap between help lines: at 100 pixels a decade every decade is ticked, and only the
    // minor ticks that leave 25 pixels to the ticks below and above (2x, 4x); at 10 pixels a
    // decade every 3rd decade, without minor ticks.
    std::vector<double> spaced;
    for (const auto& t : wxPlotterLogTicks(axis, 500, 0.02, true, 25))
        spaced.push_back(t.value);
    EXPECT_EQ((std::vector<double>{0.01, 0.02, 0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10, 20, 40, 100, 200, 400}), spaced);
    std::vector<std::string> every;
    for (const auto& t : wxPlotterLogTicks(Log10Axis(10.0, 0), 500, 1e-6, true, 25))
        every.push_back(t.text);
    EXPECT_EQ((std::vector<std::string>{"1.00E-6", "1.00E-3", "1.00E0"}), every);
    // Minor ticks closer than 2 pixels are left out.
    const auto tight = wxPlotterLogTicks(Log10Axis(10.0, 0), 500, 0.02, true);
    EXPECT_LT(tight.size(), ticks.size());
}

TEST(PlotAxis, LogRangeReachingZeroHasNoLabels)
{
    const auto axis = Log10Axis(100.0, 0);
    EXPECT_TRUE(wxPlotterLogTicks(axis, 500, 0.0, true).empty());
    EXPECT_TRUE(wxPlotterLogTicks(axis, 500, -3.0, true).empty());
    EXPECT_TRUE(wxPlotterLogTicks(axis, 500, 1e-320, true).empty());
    wxPlotterYAxis bad = axis;
    bad.transform = nullptr;
    bad.logBase = 1.0;
    EXPECT_TRUE(wxPlotterLogTicks(bad, 500, 1, true).empty());
}

TEST(PlotAxis, ZoomRules)
{
    EXPECT_EQ(-4, wxPlotterZoomToFit(50, 200));
    EXPECT_EQ(5, wxPlotterZoomToFit(1000, 200));
    EXPECT_EQ(1, wxPlotterZoomToFit(200, 200));
    EXPECT_EQ(1, wxPlotterZoomToFit(0, 200));  // empty series: never 0
    EXPECT_EQ(-4, wxPlotterZoomForFraction(1, 0.25));
    EXPECT_EQ(-2, wxPlotterZoomForFraction(1, 0.6));
    EXPECT_EQ(-4, wxPlotterZoomForFraction(-2, 0.5));
    EXPECT_EQ(3, wxPlotterZoomForFraction(10, 0.25));
    EXPECT_EQ(1, wxPlotterSafeZoom(0));
    EXPECT_EQ(1, wxPlotterStepPixels(0));
    EXPECT_EQ(3, wxPlotterStepPixels(-3));
    EXPECT_DOUBLE_EQ(0.5, wxPlotterZoomStep(-2));
}

TEST(PlotAxis, FitRangeCentresASteadySeries)
{
    struct Case
    {
        double max, min;
        int mode;
        bool ok;
        double top, bottom;
    };
    const Case cases[] = {
        {230.0, 230.0, 1, true, 232.3, 227.7},   // a steady RMS value: +-1 %
        {-12.0, -12.0, 1, true, -11.88, -12.12}, // a negative DC level
        {0.0, 0.0, 1, true, 1.0, -1.0},          // zero has no magnitude to take a fraction of
        {50.0 + 1e-12, 50.0, 1, true, 50.5, 49.5}, // arithmetic noise is no spread
        {231.0, 229.0, 1, true, 231.0, 229.0},   // a real spread is fitted as it is
        {100.0, 100.0, 2, true, 101.0, 100.0 / 1.01},
        {0.0, 0.0, 2, false, 0, 0},              // a log axis cannot show 0
        {NAN, 1.0, 1, false, 0, 0},
        {INFINITY, 1.0, 1, false, 0, 0},
        {1.0, 2.0, 1, false, 0, 0},
        {1.79e308, 1.79e308, 1, false, 0, 0},     // no range above the largest double
    };
    for (const Case& c : cases) {
        double top = -7, bottom = -7;
        SCOPED_TRACE(testing::Message() << c.max << " " << c.min << " mode " << c.mode);
        ASSERT_EQ(c.ok, wxPlotterFitRange(c.max, c.min, c.mode, top, bottom));
        if (!c.ok)
            continue;
        EXPECT_NEAR(c.top, top, 1e-9 * std::max(1.0, std::fabs(c.top)));
        EXPECT_NEAR(c.bottom, bottom, 1e-9 * std::max(1.0, std::fabs(c.bottom)));
        // The steady value sits in the middle of what is shown, and the ticks over that range
        // label it: the ruler is never empty.
        if (c.max == c.min && c.mode == 1) {
            EXPECT_DOUBLE_EQ(c.max, (top + bottom) / 2);
            const double scale = 300.0 / (top - bottom);
            const double step = wxPlotterFindTickStep(scale, 20);
            EXPECT_GE(wxPlotterLinearTicks(Linear(scale, 0), top, bottom, step).size(), 3u);
        }
    }
}

TEST(PlotAxis, XLabelsOnRoundIndicesWhereTheyFit)
{
    struct Case
    {
        int stepPixels;
        unsigned minDelta;
        int textWidth;
        unsigned every;
    };
    const Case cases[] = {
        {1, 80, 40, 80},   // a column per pixel: the user's distance as it is
        {1, 0, 0, 1},      // never 0
        {9, 30, 14, 5},    // 41 harmonics in 370 pixels: 0, 5, 10, ...
        {18, 30, 14, 2},   // 21 of them: every second order
        {40, 30, 14, 1},   // room for each
        {20, 10, 30, 2},   // the text wider than the distance asked for
        {2, 75, 20, 50},   // a zoomed-in plot: 50 values, 100 pixels
        {3, 1000000, 0, 500000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.every, wxPlotterLabelEvery(c.stepPixels, c.minDelta, c.textWidth))
            << c.stepPixels << " " << c.minDelta << " " << c.textWidth;
}
