// Reading the series into pixel columns and fitting the y axis to it.
#include <cmath>
#include <cstdlib>

#include "plugin/plotwidgets/wxPlotterRuler.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

// Bit 0 of `flags` stops the method once the columns and extremes are up to date; FitYRange sets
// it so that it can fit the axis itself. Otherwise, in a window that is laid out, the options
// decide what happens to the y axis.
void wxPlotterWindow::ReadData(unsigned int flags)
{
    const int z = wxPlotterSafeZoom(xZoom);
    const double step = wxPlotterZoomStep(z);
    unsigned int n = allocatedColumns;
    // With 400 columns and a step of 0.25 this reads ceil(100) + 1 = 101 values, and never more
    // than the columns allocated.
    if (z < 0)
        n = static_cast<unsigned>(std::min<double>(allocatedColumns, std::ceil(allocatedColumns * step) + 1));
    const unsigned int k = z > 0 ? static_cast<unsigned>(z) : 1u;
    const std::uint32_t count = source ? source->count : 0;

    if (options & OptionFollow) {
        // Following keeps the newest values in view: 1000 values, 400 columns and a step of 2 let
        // 800 fit, so reading starts at 200. A shorter series starts at 0, as the difference would
        // be negative and cannot be cast to unsigned.
        const double fit = std::ceil(allocatedColumns * step);
        firstIndex = fit >= count ? 0 : static_cast<unsigned>(count - fit);
    }

    const int previousMax = maxPixel;
    const int previousMin = minPixel;
    const wxPlotterYAxis axis = Axis();
    // Otherwise the columns, their pixels and the extremes are those of the last read.
    const bool condense = !SameRead(firstIndex, n, k);
    if (condense) {
        usedColumns = 0;
        // Invalid until a read is made, so that a missing source or too few columns cannot leave
        // an old read to be reused.
        lastRead.valid = false;
        if (source && n > 0 && columns.size() >= n) {
            usedColumns = condenser.Fill(*source, firstIndex, n, k, columns.data());
            ++condenseCount;
            // A last column still short of `k` values can gain more as the series grows, so only a
            // read with every column full may be reused. The 64-bit product keeps `n * k` from
            // wrapping.
            const bool full = usedColumns == n && firstIndex + std::uint64_t(n) * k <= source->count;
            lastRead = {source->serial, source->revision, firstIndex, n, k, columns.size(), axis, full};
        }
    }

    bool first = true;
    for (unsigned int c = 0; condense && c < usedColumns; ++c) {
        wxPlotterColumn& col = columns[c];
        if (col.empty)
            continue;
        col.maxPixel = axis.ValueToPixel(col.max);
        col.minPixel = axis.ValueToPixel(col.min);
        if (first || col.max > max) {
            max = col.max;
            maxPixel = col.maxPixel;
        }
        if (first || col.min < min) {
            min = col.min;
            minPixel = col.minPixel;
        }
        first = false;
    }

    if ((flags & 1) || !(layoutState & LaidOut))
        return;
    if (options & OptionAutoRange) {
        AutoRange();
    } else if (options & OptionAutoScale) {
        FitShownRange();
    } else {
        const int h = GetPlotRect().height;
        // `zeroPixel` minus a value's pixel is its row in the plot: 100 - 120 = -20 lies above the
        // top. An extreme that has not moved since the last read sends no further event.
        const bool aboveTop = zeroPixel - maxPixel < 0 && maxPixel != previousMax;
        const bool belowBottom = zeroPixel - minPixel > h && minPixel != previousMin;
        if (aboveTop || belowBottom) {
            wxPlotterExceededEvent event(this, maxPixel, minPixel);
            SendPlotEvent(event);
        }
    }
}

bool wxPlotterWindow::SameRead(std::uint64_t first, unsigned int n, unsigned int k) const
{
    const ReadFrom& r = lastRead;
    if (!r.valid || !source || !source->IsAppendOnly() || source->serial != r.serial ||
        source->revision != r.revision || first != r.first || n != r.n || k != r.k || columns.size() != r.columns)
        return false;
    // Every column was full then (`valid`) and is now: no value in view came or went since.
    if (first + std::uint64_t(n) * k > source->count)
        return false;
    // The columns hold pixels besides values, so a different axis needs a new pass even over the
    // same data.
    const wxPlotterYAxis a = Axis();
    return a.mode == r.axis.mode && a.logBase == r.axis.logBase && a.transform == r.axis.transform &&
           a.scale == r.axis.scale && a.zeroPixel == r.axis.zeroPixel;
}

void wxPlotterWindow::ApplyYScale(double scale)
{
    // A scale of 0 (or one that is not finite) would put every value on the zero line and
    // leave PixelToValue dividing by 0; negative scales turn the axis over. Neither is taken.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    yScale = scale;
    const wxPlotterYAxis axis = Axis();
    // The pixels are worked out again from the values in the columns, without reading the source.
    // `zeroPixel` is left alone; TransformRange sets it afterwards.
    for (unsigned int c = 0; c < usedColumns && c < columns.size(); ++c) {
        wxPlotterColumn& col = columns[c];
        if (col.empty)
            continue;
        col.maxPixel = axis.ValueToPixel(col.max);
        col.minPixel = axis.ValueToPixel(col.min);
    }
    if (min != 0.0)
        minPixel = axis.ValueToPixel(min);
    if (max != 0.0)
        maxPixel = axis.ValueToPixel(max);
}

bool wxPlotterWindow::TransformRange(double top, double bottom)
{
    double visibleTop = 0.0, visibleBottom = 0.0;
    GetVisibleRange(visibleTop, visibleBottom);
    const wxPlotterYAxis axis = Axis();
    if (yMode == 2) {
        top = axis.Transform(top);
        bottom = axis.Transform(bottom);
        visibleTop = axis.Transform(visibleTop);
        visibleBottom = axis.Transform(visibleBottom);
    }
    // With 0 to 10 visible at a scale of 20, asking for 2 to 4 gives 10 / 2 * 20 = 100. Equal ends
    // give an infinity or NaN, which the next test refuses before anything is changed.
    const double scale = (visibleTop - visibleBottom) / (top - bottom) * yScale;
    if (!(top > bottom) || !(scale > 0.0) || !std::isfinite(scale))
        return false;
    // The new scale has to be in place first, as the pixel of `top` is taken with it; that pixel
    // as `zeroPixel` puts `top` on row 0.
    ApplyYScale(scale);
    zeroPixel = yMode == 2 ? ValueToPixel(std::pow(logBase, top)) : ValueToPixel(top);
    return true;
}

// Returns 4 if the extremes already lie in the plot, 1 if they are further apart than its height
// and call for a new scale, 2 if moving the zero line was enough.
int wxPlotterWindow::AutoRange()
{
    const int h = GetPlotRect().height;
    if (zeroPixel - maxPixel >= 0 && zeroPixel - minPixel <= h)
        return 4;
    if (maxPixel - minPixel > h) {
        double top = max, bottom = min;
        if (wxPlotterFitRange(max, min, yMode, top, bottom))
            TransformRange(top, bottom);
        UpdateRulers(3);
        return 1;
    }
    // With a height of 200, extremes at pixels 250 and 100 and the zero line at 200, the maximum
    // is on row -50; moving the zero line to 250 puts it on row 0 and the minimum on row 150.
    if (maxPixel == minPixel)
        zeroPixel = maxPixel + h / 2;  // a steady value: along the middle, not on the border
    else if (zeroPixel - maxPixel < 0)
        zeroPixel = maxPixel;
    else
        zeroPixel = minPixel + h;
    UpdateRulers(2);
    return 2;
}

bool wxPlotterWindow::IsFitting() const
{
    double top = 0.0, bottom = 0.0;
    if (!wxPlotterFitRange(max, min, yMode, top, bottom))
        return false;
    // The bottom row is rounded from the scale; a pixel off is still a fit, or every new value
    // of a steady series would scale the plot again.
    return zeroPixel == ValueToPixel(top) && std::abs(zeroPixel - ValueToPixel(bottom) - GetPlotRect().height) <= 1;
}

bool wxPlotterWindow::FitShownRange()
{
    if (usedColumns == 0 || IsFitting())
        return false;
    double top = 0.0, bottom = 0.0;
    if (!wxPlotterFitRange(max, min, yMode, top, bottom) || !TransformRange(top, bottom))
        return false;
    UpdateRulers(3);
    return true;
}

void wxPlotterWindow::FitYRange()
{
    if (!(layoutState & LaidOut))
        return;
    if (usedColumns == 0)
        ReadData(1);
    FitShownRange();
}

void wxPlotterWindow::SetYScaleMode(int mode)
{
    yMode = mode;
    if (mode == 1) {
        UpdateRulers(3);
    } else if (mode == 2) {
        // Fewer than 10 pixels per decade leave no room for decade labels.
        if (yScale < 10.0)
            yScale = 10.0;
        UpdateRulers(2);
    }
}

void wxPlotterWindow::SetYScale(double scale)
{
    if (scale == yScale)
        return;
    // With these options left on, the next ReadData could fit the axis again and undo the scale
    // set here.
    ClearFlags(OptionAutoRange | OptionAutoScale);
    ApplyYScale(scale);
    UpdateRulers(3);
}

void wxPlotterWindow::SetYRange(double top, double bottom)
{
    ClearFlags(OptionAutoRange | OptionAutoScale);
    if (!(layoutState & LaidOut))
        return;
    if (TransformRange(top, bottom))
        UpdateRulers(3);
}
