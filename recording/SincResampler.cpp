#include "recording/SincResampler.h"

#include "recording/FFTError.h"
#include "recording/FFTLayer.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fft {

namespace {

constexpr double kPi = 3.141592653589793;

// Grid positions are worked out a batch at a time ahead of the dot products, so that the
// extended-precision position steps and the products do not wait for each other.
constexpr int kBatch = 256;

// llrint of an extended-precision value in the current rounding mode (to nearest, ties to
// even) without the library call: the one x87 instruction the library runs as well.
inline long long RoundToNearest(long double v)
{
#if defined(__x86_64__) || defined(__i386__)
    long long r;
    __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
    return r;
#else
    return std::llrint(v);
#endif
}

// One output: the products summed in double. Each product of two floats is exact in double,
// and a 20-term sum keeps some 29 bits more than the float result needs, so summing in two
// vector lanes rounds to the float the sequential sum gives (at most one unit in the last
// place apart, where the exact sum lies on a float rounding boundary).
inline float Dot(const float* src, const double* taps, int n)
{
    int t = 0;
    double sum = 0.0;
#if defined(__SSE2__)
    __m128d a0 = _mm_setzero_pd();
    __m128d a1 = _mm_setzero_pd();
    for (; t + 4 <= n; t += 4)
    {
        const __m128 s = _mm_loadu_ps(src + t);
        a0 = _mm_add_pd(a0, _mm_mul_pd(_mm_cvtps_pd(s), _mm_loadu_pd(taps + t)));
        a1 = _mm_add_pd(a1, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), _mm_loadu_pd(taps + t + 2)));
    }
    a0 = _mm_add_pd(a0, a1);
    sum = _mm_cvtsd_f64(_mm_add_sd(a0, _mm_unpackhi_pd(a0, a0)));
#endif
    for (; t < n; ++t)
        sum += static_cast<double>(src[t]) * taps[t];
    return static_cast<float>(sum);
}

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
    m_wide.assign(m_table.begin(), m_table.end());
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
    long long bases[kBatch];
    long rows[kBatch];
    for (int j0 = 0; j0 < n; j0 += kBatch)
    {
        const int m = std::min(kBatch, n - j0);
        for (int j = 0; j < m; ++j, x += r)
        {
            // x is positive, so the floor is the truncation; rounding to nearest and stepping
            // back where that went up gives it without switching the x87 rounding mode.
            long long base = RoundToNearest(x);
            if (static_cast<long double>(base) > x)
                --base;
            bases[j] = base;
            // Rounds to nearest, ties to even.
            rows[j] = static_cast<long>(RoundToNearest((x - base) * m_steps));
        }
        for (int j = 0; j < m; ++j)
            out[j0 + j] = Dot(in + (bases[j] - z + 1), &m_wide[static_cast<std::size_t>(rows[j]) * m_taps], m_taps);
    }
    return 0;
}

} // namespace fft
