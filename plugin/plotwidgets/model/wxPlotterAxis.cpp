#include "plugin/plotwidgets/model/wxPlotterAxis.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// More ticks than this cannot be told apart on any screen; a request for more means the
// step and the range do not belong together.
constexpr double kMaxTicks = 10000.0;

std::string FormatGeneral(double v)
{
    char buf[64];
    // Same text as printf("%g") in the C locale, whatever the user's locale is.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

// A decade tick's own value, base^e, as mantissa and decimal exponent ("1.00E2" for 100):
// the label states the value its line stands at, whatever the base.
std::string FormatDecade(double base, int e)
{
    const double v = std::pow(base, e);
    if (!(v > 0.0) || !std::isfinite(v))
        return FormatGeneral(v);
    int e10 = static_cast<int>(std::floor(std::log10(v)));
    double m = v / std::pow(10.0, e10);
    // log10 of an exact power of ten may land a hair below it, and 9.999 rounds up.
    if (m >= 9.995) {
        m /= 10.0;
        ++e10;
    } else if (m < 0.9995) {
        m *= 10.0;
        --e10;
    }
    char buf[96];
    auto res = std::to_chars(buf, buf + 64, m, std::chars_format::fixed, 2);
    std::string s(buf, res.ptr);
    s += 'E';
    s += std::to_string(e10);
    return s;
}

int ClampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= INT_MAX)
        return INT_MAX;
    if (v <= -INT_MAX)
        return -INT_MAX;
    return static_cast<int>(v);
}

} // namespace

int wxPlotterClampPixel(double pixel)
{
    double p = std::nearbyint(pixel);
    if (std::isnan(p) || p < -wxPLOTTER_PIXEL_LIMIT)
        return -wxPLOTTER_PIXEL_LIMIT;
    if (p > wxPLOTTER_PIXEL_LIMIT)
        return wxPLOTTER_PIXEL_LIMIT;
    return static_cast<int>(p);
}

double wxPlotterYAxis::Transform(double v) const
{
    if (transform)
        return transform(v);
    return std::log(v) / std::log(logBase);
}

int wxPlotterYAxis::ValueToPixel(double v) const
{
    if (mode == 2)
        return wxPlotterClampPixel(scale * Transform(v));
    return wxPlotterClampPixel(scale * v);
}

double wxPlotterYAxis::PixelToValue(int y) const
{
    const double rows = (static_cast<double>(zeroPixel) - y) / scale;
    if (mode == 2)
        return std::pow(logBase, rows);
    return rows;
}

double wxPlotterFindTickStep(double scale, unsigned int minDelta)
{
    if (!(scale > 0.0) || !std::isfinite(scale) || minDelta == 0)
        return 0.0;
    auto tall = [&](double step) {
        return static_cast<unsigned int>(wxPlotterClampPixel(scale * step)) >= minDelta;
    };
    const int mantissas[3] = {1, 2, 5};
    int m = 0;  // index into mantissas
    double decade = 1.0;
    bool shrinking = minDelta < scale;
    if (shrinking)
        m = 2;
    // Each pass moves one candidate; 2 x 3 x 700 covers every decade a double has.
    for (int guard = 0; guard < 4200; ++guard) {
        const double candidate = mantissas[m] * decade;
        if (!std::isfinite(candidate) || candidate == 0.0)
            return 0.0;
        if (shrinking) {
            if (tall(candidate)) {
                if (m == 0) {
                    m = 2;
                    decade /= 10.0;
                } else {
                    --m;
                }
                continue;
            }
            shrinking = false;  // turn upwards from this candidate
        } else if (tall(candidate)) {
            return candidate;
        }
        if (m == 2) {
            m = 0;
            decade *= 10.0;
        } else {
            ++m;
        }
    }
    return 0.0;
}

std::vector<wxPlotterTick> wxPlotterLinearTicks(const wxPlotterYAxis& axis, double top, double bottom,
                                                double step)
{
    std::vector<wxPlotterTick> ticks;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(top) || !std::isfinite(bottom))
        return ticks;
    if ((top - bottom) / step > kMaxTicks)
        return ticks;
    const bool onGrid = std::fmod(bottom, step) == 0.0;
    // Ticks are whole multiples of the step, computed from their number rather than by adding
    // the step again and again, so that the zero tick reads "0" and not "5.55112e-17".
    const double first = std::trunc(bottom / step);
    for (double i = 0;; ++i) {
        const double v = (i == 0 && onGrid) ? bottom : (first + i) * step;
        if (!(v <= top))
            break;
        if (!ticks.empty() && !(v > ticks.back().value))
            continue;  // the step is below the value's resolution here
        wxPlotterTick t;
        t.value = v;
        t.pixel = axis.ValueToPixel(v);
        t.text = FormatGeneral(v == 0.0 ? 0.0 : v);
        ticks.push_back(std::move(t));
    }
    return ticks;
}

std::vector<wxPlotterTick> wxPlotterLogTicks(const wxPlotterYAxis& axis, double top, double bottom,
                                             bool minorTicks, int gap)
{
    std::vector<wxPlotterTick> ticks;
    if (!(bottom > 0.0) || !(axis.logBase > 1.0) || !std::isfinite(axis.logBase) || std::isnan(top))
        return ticks;
    const double tb = axis.Transform(bottom);
    if (!std::isfinite(tb))
        return ticks;
    int e = static_cast<int>(std::trunc(std::max(-1e6, std::min(1e6, tb)))) - 1;
    if (e >= 300)
        return ticks;
    // Every n-th decade when one decade is shorter than the gap.
    int every = 1;
    if (gap > 0) {
        const double decade = std::fabs(static_cast<double>(axis.ValueToPixel(std::pow(axis.logBase, 1)) -
                                                            axis.ValueToPixel(1.0)));
        static const int kSteps[] = {1, 2, 3, 5, 10, 20, 50, 100};
        every = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
        for (int n : kSteps) {
            if (decade * n >= gap) {
                every = n;
                break;
            }
        }
        // From the ticked decade at or below the bottom.
        e = static_cast<int>(std::floor(std::max(-1e6, std::min(1e6, tb))));
        while (((e % every) + every) % every != 0)
            --e;
    }
    const int minorGap = gap > 0 ? gap : 2;
    double v = std::pow(axis.logBase, e);
    while (e >= -299 && e <= 299 && v <= top) {
        wxPlotterTick t;
        t.value = v;
        t.pixel = axis.ValueToPixel(v);
        t.text = FormatDecade(axis.logBase, e);
        ticks.push_back(std::move(t));
        const double d = v;
        v = std::pow(axis.logBase, e + every);
        if (minorTicks && every == 1) {
            const int next = axis.ValueToPixel(v);
            int last = ticks.back().pixel;
            // A huge base would give millions of minor ticks per decade; they could not be
            // told apart anyway.
            for (int j = 2; j < 1000; ++j) {
                const double m = j * d;
                if (!(m < v))
                    break;
                const int p = axis.ValueToPixel(m);
                if (p >= last + minorGap && (gap <= 0 || p <= next - minorGap)) {
                    wxPlotterTick minor;
                    minor.value = m;
                    minor.pixel = p;
                    minor.major = false;
                    ticks.push_back(std::move(minor));
                    last = p;
                }
            }
        }
        e += every;
    }
    return ticks;
}

bool wxPlotterFitRange(double max, double min, int mode, double& top, double& bottom)
{
    if (!std::isfinite(max) || !std::isfinite(min) || min > max)
        return false;
    if (mode == 2 && !(min > 0.0))
        return false;
    const double magnitude = std::max(std::fabs(max), std::fabs(min));
    // A spread below the resolution of the measured values (single precision) is noise from
    // the arithmetic, not something to zoom into.
    if (max - min > magnitude * 1e-9) {
        top = max;
        bottom = min;
        return true;
    }
    const double centre = min + (max - min) / 2.0;
    if (mode == 2) {
        top = centre * (1.0 + wxPLOTTER_FLAT_SPAN);
        bottom = centre / (1.0 + wxPLOTTER_FLAT_SPAN);
        return true;
    }
    const double half = centre == 0.0 ? 1.0 : std::fabs(centre) * wxPLOTTER_FLAT_SPAN;
    top = centre + half;
    bottom = centre - half;
    // Near the largest doubles the sum is infinite; a denormal centre gives no spread at all.
    if (!std::isfinite(top) || !std::isfinite(bottom) || !(top > bottom)) {
        top = centre + 1.0;
        bottom = centre - 1.0;
        if (!std::isfinite(top) || !std::isfinite(bottom) || !(top > bottom))
            return false;
    }
    return true;
}

unsigned wxPlotterLabelEvery(int stepPixels, unsigned minDelta, int textWidth)
{
    // A distance of 0 would never count down to the next label again.
    if (stepPixels <= 1)
        return std::max(1u, minDelta);
    constexpr int kLabelGap = 4;
    const double need = std::max<double>(minDelta, double(textWidth) + kLabelGap);
    const unsigned mantissas[3] = {1, 2, 5};
    for (unsigned decade = 1; decade <= 1000000000u; decade *= 10)
        for (unsigned m : mantissas)
            if (double(m) * decade * stepPixels >= need)
                return m * decade;
    return 1000000000u;
}

int wxPlotterSafeZoom(int xZoom)
{
    if (xZoom == 0)
        return 1;
    if (xZoom == INT_MIN)
        return -INT_MAX;
    return xZoom;
}

double wxPlotterZoomStep(int xZoom)
{
    const int z = wxPlotterSafeZoom(xZoom);
    return z < 0 ? 1.0 / -z : static_cast<double>(z);
}

int wxPlotterStepPixels(int xZoom)
{
    const int z = wxPlotterSafeZoom(xZoom);
    return z < 0 ? -z : 1;
}

int wxPlotterZoomToFit(double count, double width)
{
    if (!(width > 0.0))
        return 1;
    const double r = count / width;
    if (!(r > 0.0) || !std::isfinite(r))
        return 1;
    if (r >= 1.0)
        return std::max(1, ClampToInt(std::ceil(r)));
    return std::min(-1, ClampToInt(std::ceil(-1.0 / r)));
}

int wxPlotterZoomForFraction(int xZoom, double f)
{
    const int z = wxPlotterSafeZoom(xZoom);
    if (!(f > 0.0) || !(f < 1.0))
        return z;
    if (z < 0)
        return std::min(-1, ClampToInt(std::ceil(z / f)));
    const double d = z * f;
    if (d >= 1.0)
        return std::max(1, ClampToInt(std::ceil(d)));
    const int n = ClampToInt(std::ceil(-1.0 / d));
    return (n == 0 || n == -1) ? -2 : n;
}
