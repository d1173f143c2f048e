#pragma once

#include <string>
#include <vector>

// The arithmetic of a plot window's axes, kept free of the toolkit so that it tests without
// a display: value <-> pixel mapping, the y ruler's tick values and the x zoom rules.

// Pixel values are clamped to this magnitude. A nearly constant series scaled to the full
// plot height asks for pixel values far beyond an int; clamping keeps every difference of two
// pixel values (zero line minus pixel, plot height plus pixel) inside an int as well.
constexpr int wxPLOTTER_PIXEL_LIMIT = 1 << 28;

using wxPlotterTransform = double (*)(double);

// Rounds to the nearest integer in the current rounding mode and clamps to the pixel limit;
// NaN (the logarithm of a negative value) lies below everything.
int wxPlotterClampPixel(double pixel);

// A snapshot of a window's y scaling.
struct wxPlotterYAxis
{
    int mode = 1;  // 1 linear, 2 logarithmic
    double logBase = 10.0;
    wxPlotterTransform transform = nullptr;
    double scale = 1.0;  // pixels per unit of (transformed) value
    int zeroPixel = 0;

    // The logarithmic transform: transform(v), or log(v) / log(logBase) without one.
    double Transform(double v) const;
    // Pixel value of v, growing upwards from the zero line.
    int ValueToPixel(double v) const;
    // Value shown on client row y.
    double PixelToValue(int y) const;
};

// The smallest 1-2-5 step whose height round(scale x step) is at least minDelta pixels, or 0
// when there is none (a scale of 0 or not finite, a minimum distance of 0).
double wxPlotterFindTickStep(double scale, unsigned int minDelta);

struct wxPlotterTick
{
    double value = 0.0;
    int pixel = 0;  // ValueToPixel(value)
    bool major = true;
    std::string text;  // empty for minor ticks
};

// Ticks of a linear axis from the first multiple of step at or below bottom (towards zero)
// up to top; none when step, top or bottom are unusable or would give absurdly many ticks.
std::vector<wxPlotterTick> wxPlotterLinearTicks(const wxPlotterYAxis& axis, double top, double bottom,
                                                double step);

// Decade ticks of a logarithmic axis, with minor ticks 2x .. (base-1)x of each labelled
// decade at least 2 pixels apart; none when bottom is not positive. A gap above 0 is the
// fewest pixels between two help lines: decades closer than that are ticked every n-th
// (every 2nd, 3rd, 5th, 10th ... decade, the first n that leaves the gap), and a minor tick
// stands only where it leaves the gap to the ticks below and above it, so that a short axis
// over many decades shows what it plots rather than lines.
std::vector<wxPlotterTick> wxPlotterLogTicks(const wxPlotterYAxis& axis, double top, double bottom,
                                             bool minorTicks, int gap = 0);

// A constant series has no range of its own to fit: it is shown centred in this fraction of its
// magnitude above and below it (or +-1 around 0), so that a steady RMS value, a frequency or a
// DC level is a line across the middle of the plot and small changes still show.
constexpr double wxPLOTTER_FLAT_SPAN = 0.01;

// The value range that shows a series from min to max: the series itself when it has a spread,
// else the range around its value above. A logarithmic axis (mode 2) spreads a constant
// series by the same factor up and down. False when there is nothing to show: NaN, infinite
// values, min above max, or a value a logarithmic axis cannot take (0 or below).
bool wxPlotterFitRange(double max, double min, int mode, double& top, double& bottom);

// Columns from one x label to the next. At one pixel per column (or several values in one)
// that is minDelta, the distance the user sets. Zoomed in, where each column is one value
// stepPixels wide, it is the smallest of 1, 2, 5, 10, 20, 50, ... columns that are at least
// minDelta pixels and the widest label text plus a small gap apart: the labels then name round
// indices, and every bar gets its own where there is room for it.
unsigned wxPlotterLabelEvery(int stepPixels, unsigned minDelta, int textWidth);

// A zoom of 0 never occurs; callers that write xZoom directly may still leave one behind
// (a loaded setting), so every reader goes through this.
int wxPlotterSafeZoom(int xZoom);
// Values per pixel column: 1/|xZoom| for a negative zoom, else xZoom.
double wxPlotterZoomStep(int xZoom);
// Pixels between two columns: |xZoom| for a negative zoom, else 1.
int wxPlotterStepPixels(int xZoom);
// The zoom that fits count values into width pixels; 1 for an empty series.
int wxPlotterZoomToFit(double count, double width);
// The zoom after a rubber band covering the fraction f (< 1) of the plot width.
int wxPlotterZoomForFraction(int xZoom, double f);
