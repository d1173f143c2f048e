#include "recording/SincResampler.h"

#include "recording/FFTError.h"
#include "recording/FFTLayer.h"

#include <cmath>

namespace fft {

namespace {

constexpr double kPi = 3.141592653589793;

double Sinc(double v)
{
    if (v == 0.0)
        return 1.0;
    return std::sin(kPi * v) / (kPi * v);
}

} // namespace

SincResampler::SincResampler(int steps, int zeroCrossings, double attenuation)
    : m_steps(steps), m_taps(2 * zeroCrossings), m_attenuation(attenuation)
{
    if (steps < 1 || zeroCrossings < 1)
        throw FFTError(layer::StatusText(layer::kBadArgument), layer::kBadArgument);
    BuildTable();
}

double SincResampler::BetaForAttenuation(double a)
{
    if (a > 50.0)
        return 0.1102 * (a - 8.7);
    if (a > 20.0)
        return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

void SincResampler::BuildTable()
{
    const int s = m_steps;
    const int z = m_taps / 2;
    const int e = s * m_taps;
    std::vector<float> window(static_cast<std::size_t>(e) + 1);
    int status = layer::Set(1.0f, window.data(), e + 1);
    if (status == layer::kOk)
    {
        const float alpha = static_cast<float>(2.0 * BetaForAttenuation(m_attenuation) / e);
        status = layer::WindowKaiser(window.data(), e + 1, alpha);
    }
    if (status != layer::kOk)
        throw FFTError(layer::StatusText(status), status);

    m_table.assign(static_cast<std::size_t>(s + 1) * m_taps, 0.0f);
    m_table[z - 1] = 1.0f;
    m_table[static_cast<std::size_t>(s) * m_taps + z] = 1.0f;
    for (int k = 1; k < s; ++k)
    {
        float* row = &m_table[static_cast<std::size_t>(k) * m_taps];
        for (int t = 0; t < m_taps; ++t)
        {
            // Tap t weights the input sample v samples away from the interpolation point;
            // the window is read at s x (v + z).
            const double v = t + 1 - z - static_cast<double>(k) / s;
            row[t] = static_cast<float>(Sinc(v) * window[static_cast<std::size_t>(s) * (t + 1) - k]);
        }
    }
}

int SincResampler::Resample(const float* in, unsigned count, double rate, float* out, int n,
                            double df) const
{
    if (!in || !out || n <= 0)
        return -1;
    const int z = m_taps / 2;
    const long double span = df >= 0.0 ? static_cast<long double>(rate) / df
                                        : static_cast<long double>(count);
    if (!std::isfinite(static_cast<double>(span)) || !(span > 0.0L))
        return -1;
    const long double r = span / n;
    const long double end = r * (n - 0.5L) + z;

    // The positions are accumulated, not multiplied out, so the bound is checked on the same
    // sequence the loop below walks: the highest sample read is floor(x) + z of the last x.
    const long double available = static_cast<long double>(count) + 2.0L * z;
    long double x = z;
    long double last = x;
    int produced = 0;
    for (; x < end && produced < n; x += r, ++produced)
        last = x;
    if (produced != n || std::floor(last) + z > available - 1.0L)
        return -1;

    x = z;
    for (int j = 0; j < n; ++j, x += r)
    {
        // x is positive, so truncation is the floor; lrint rounds to nearest, ties to even.
        const long long base = static_cast<long long>(x);
        const long row = std::lrint((x - base) * m_steps);
        const float* taps = &m_table[static_cast<std::size_t>(row) * m_taps];
        const float* src = in + (base - z + 1);
        // Float products are exact in double, and the 20-term sum keeps some 29 bits more
        // than the float result needs, so double gives the extended-precision sum's result
        // at a fraction of the x87 cost.
        double sum = 0.0;
        for (int t = 0; t < m_taps; ++t)
            sum += static_cast<double>(src[t]) * taps[t];
        out[j] = static_cast<float>(sum);
    }
    return 0;
}

} // namespace fft
