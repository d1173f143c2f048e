// The FFT helpers and the numeric layer beneath them: scaling and packing of the spectrum,
// amplitudes and phases of known signals, the resampler's grid, the Kaiser window, failures.
#include "recording/FFTError.h"
#include "recording/FFTLayer.h"
#include "recording/RealFFT.h"
#include "recording/SincResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// rate samples per second, one period of df spanned by rate/df samples, plus the 20-sample
// margin the resampler needs (10 before the grid, 10 after).
std::vector<float> Sampled(double rate, double df, double (*signal)(double t, void*), void* ctx)
{
    const std::size_t n = static_cast<std::size_t>(std::ceil(rate / df)) + 20;
    std::vector<float> v(n);
    for (std::size_t j = 0; j < n; ++j)
        v[j] = static_cast<float>(signal((static_cast<double>(j) - 10.0) / rate, ctx));
    return v;
}

struct Tone
{
    double dc, amplitude, freq, phaseDeg;
};

double ToneAt(double t, void* ctx)
{
    const Tone& s = *static_cast<Tone*>(ctx);
    return s.dc + s.amplitude * std::cos(2 * kPi * s.freq * t + s.phaseDeg * kPi / 180.0);
}

TEST(FFTLayer, ForwardTransformIsScaledAndPacked)
{
    fft::layer::ForwardReal t;
    ASSERT_EQ(t.Init(4), fft::layer::kOk);
    float* in = fft::layer::AllocFloats(16);
    float* out = fft::layer::AllocFloats(18);
    for (int m = 0; m < 16; ++m)
        in[m] = 3.0f + 2.0f * static_cast<float>(std::cos(2 * kPi * 2 * m / 16.0));
    ASSERT_EQ(t.Execute(in, out), fft::layer::kOk);
    EXPECT_NEAR(out[0], 3.0f, 1e-6);   // the mean
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_NEAR(out[4], 1.0f, 1e-6);   // a/2 at line 2
    EXPECT_NEAR(out[5], 0.0f, 1e-6);
    EXPECT_EQ(out[17], 0.0f);
    EXPECT_FLOAT_EQ(in[0], 5.0f);      // input untouched
    // An unaligned caller buffer gives the same lines.
    std::vector<float> plain(19);
    ASSERT_EQ(t.Execute(in, plain.data() + 1), fft::layer::kOk);
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(plain[k + 1], out[k]) << k;
    fft::layer::FreeFloats(in);
    fft::layer::FreeFloats(out);
}

TEST(FFTLayer, KaiserWindowCheckValues)
{
    // The resampler's window: length 20481, beta 12.26526 (120 dB).
    const int len = 20481;
    const double beta = fft::SincResampler::BetaForAttenuation(120.0);
    EXPECT_NEAR(beta, 12.26526, 1e-9);
    const float alpha = static_cast<float>(2.0 * beta / (len - 1));
    std::vector<float> w(len, 1.0f);
    ASSERT_EQ(fft::layer::WindowKaiser(w.data(), len, alpha), fft::layer::kOk);
    EXPECT_FLOAT_EQ(w[len / 2], 1.0f);
    // I0(12.26526) = 24430.40...: the ends are its reciprocal.
    EXPECT_NEAR(fft::layer::BesselI0(beta), 24430.4019, 1e-3);
    EXPECT_NEAR(fft::layer::BesselI0(12.0), 18948.925349296, 1e-6);   // tabulated value
    EXPECT_NEAR(w[0], 1.0 / fft::layer::BesselI0(beta), 1e-9);
    EXPECT_FLOAT_EQ(w[0], w[len - 1]);
    for (int n : {1, 1000, 5120, 10000, 15360})
    {
        const double x = 2.0 * n / (len - 1) - 1.0;
        const double want = fft::layer::BesselI0(beta * std::sqrt(1 - x * x)) / fft::layer::BesselI0(beta);
        EXPECT_NEAR(w[n], want, 2e-6 * want + 1e-9) << n;
        EXPECT_FLOAT_EQ(w[n], w[len - 1 - n]) << n;
    }
    // I0 against reference values.
    EXPECT_DOUBLE_EQ(fft::layer::BesselI0(0.0), 1.0);
    EXPECT_NEAR(fft::layer::BesselI0(1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR(fft::layer::BesselI0(5.0), 27.239871823604442, 1e-12);
    EXPECT_EQ(fft::layer::WindowKaiser(w.data(), 0, alpha), fft::layer::kBadSize);
    EXPECT_EQ(fft::layer::WindowKaiser(nullptr, 5, alpha), fft::layer::kNullPointer);
}

TEST(SincResampler, TableRowsAtTheEnds)
{
    fft::SincResampler r(1024, 10, 120.0);
    const auto& t = r.GetTable();
    ASSERT_EQ(t.size(), 1025u * 20u);
    for (int tap = 0; tap < 20; ++tap)
    {
        EXPECT_EQ(t[tap], tap == 9 ? 1.0f : 0.0f);
        EXPECT_EQ(t[1024 * 20 + tap], tap == 10 ? 1.0f : 0.0f);
    }
    // Half-way row: symmetric around the point between taps 9 and 10, weights sum to ~1.
    double sum = 0;
    for (int tap = 0; tap < 20; ++tap)
    {
        EXPECT_NEAR(t[512 * 20 + tap], t[512 * 20 + 19 - tap], 1e-6);
        sum += t[512 * 20 + tap];
    }
    EXPECT_NEAR(sum, 1.0, 1e-3);
}

TEST(SincResampler, FractionZeroAndNearOneReproduceSamples)
{
    fft::SincResampler r(1024, 10, 120.0);
    std::vector<float> in(3000);
    for (std::size_t j = 0; j < in.size(); ++j)
        in[j] = static_cast<float>(std::sin(0.37 * j) + 0.001 * j);
    // Span 2048 over 2048 outputs: every position is a whole input index.
    std::vector<float> out(2048);
    ASSERT_EQ(r.Resample(in.data(), 2048, 2048.0, out.data(), 2048, 1.0), 0);
    for (int j : {0, 1, 17, 1000, 2047})
        EXPECT_EQ(out[j], in[10 + j]) << j;
    // Span 2047 over 2048: output 1 lies at 10 + 2047/2048, whose fraction rounds to row
    // 1024 (ties to even), which takes the next input sample whole.
    ASSERT_EQ(r.Resample(in.data(), 2047, 2047.0, out.data(), 2048, 1.0), 0);
    EXPECT_EQ(out[0], in[10]);
    EXPECT_EQ(out[1], in[11]);
}

TEST(SincResampler, ExactlyNOutputsForEverySpan)
{
    fft::SincResampler r(1024, 10, 120.0);
    struct Case { double span; int n; };
    const Case cases[] = {{1.0, 1}, {1000.0, 1024}, {2047.0, 2048}, {5000.3, 4096},
                          {80.0, 65536}, {65536.0, 65536}, {3.0 / 7.0 * 4096, 4096},
                          {400.0 * 1.0000001, 512}, {99999.9, 131072}};
    for (const Case& c : cases)
    {
        const unsigned count = static_cast<unsigned>(std::ceil(c.span));
        std::vector<float> in(count + 20, 1.0f);
        std::vector<float> out(c.n + 8, -7.0f);
        ASSERT_EQ(r.Resample(in.data(), count, c.span, out.data(), c.n, 1.0), 0) << c.span;
        for (int j = 0; j < c.n; ++j)
            ASSERT_NE(out[j], -7.0f) << c.span << " output " << j;
        for (int j = c.n; j < c.n + 8; ++j)
            ASSERT_EQ(out[j], -7.0f) << c.span << " wrote beyond n at " << j;
    }
}

TEST(SincResampler, RefusesReadsPastTheInput)
{
    fft::SincResampler r(1024, 10, 120.0);
    std::vector<float> in(120, 1.0f), out(64, -7.0f);
    // count 100 holds 120 samples; a span of 101 would need 121.
    EXPECT_EQ(r.Resample(in.data(), 100, 100.0, out.data(), 64, 1.0), 0);
    EXPECT_EQ(r.Resample(in.data(), 100, 102.0, out.data(), 64, 1.0), -1);
    EXPECT_EQ(r.Resample(in.data(), 100, 50.0, out.data(), 64, 0.0), -1);     // df 0
    EXPECT_EQ(r.Resample(in.data(), 100, NAN, out.data(), 64, 1.0), -1);
    // df < 0: the whole count is the span.
    EXPECT_EQ(r.Resample(in.data(), 100, 1e9, out.data(), 64, -1.0), 0);
}

TEST(RealFFT, KnownSinesAndConstant)
{
    fft::RealFFT f;
    f.Init(12);
    ASSERT_EQ(f.GetSize(), 4096);
    const double rate = 25000.0, df = 5.0;   // 5000 input samples onto 4096 points

    struct Case { Tone tone; int line; double rms; double phase; };
    const Case cases[] = {
        {{0.0, 230.0 * std::sqrt(2.0), 50.0, 0.0}, 10, 230.0, 0.0},
        {{0.0, 10.0, 150.0, -60.0}, 30, 10.0 / std::sqrt(2.0), -60.0},
        {{0.0, 1.0, 1000.0, 135.0}, 200, 1.0 / std::sqrt(2.0), 135.0},
    };
    std::vector<float> lines(2 * 256), amp(256), ph(256);
    for (Case c : cases)
    {
        auto v = Sampled(rate, df, ToneAt, &c.tone);
        ASSERT_EQ(f.Transform(v.data(), static_cast<int>(v.size()) - 20, rate, nullptr, df), 0);
        ASSERT_EQ(f.CopyLines(0, 256, lines.data()), 0);
        ASSERT_EQ(fft::Magnitudes(lines.data(), 0, 256, amp.data()), 0);
        ASSERT_EQ(fft::Phases(lines.data(), 0, 256, ph.data(), 1), 0);
        EXPECT_NEAR(amp[c.line], c.rms, 1e-4 * c.rms) << c.line;
        EXPECT_NEAR(ph[c.line], c.phase, 1e-3) << c.line;
        EXPECT_TRUE(std::isnan(ph[0]));
        EXPECT_NEAR(amp[c.line + 1], 0.0, 1e-4 * c.rms);
        EXPECT_NEAR(amp[0], 0.0, 1e-4 * c.rms);
    }
    for (double dc : {4.5, -2.0})
    {
        Tone t{dc, 0.0, 0.0, 0.0};
        auto v = Sampled(rate, df, ToneAt, &t);
        ASSERT_EQ(f.Transform(v.data(), static_cast<int>(v.size()) - 20, rate, nullptr, df), 0);
        ASSERT_EQ(f.CopyLines(0, 4, lines.data()), 0);
        EXPECT_NEAR(lines[0], dc, 1e-5);
        fft::Magnitudes(lines.data(), 0, 4, amp.data());
        EXPECT_NEAR(amp[0], dc / std::sqrt(2.0), 1e-5);     // keeps the sign
        EXPECT_NEAR(amp[1], 0.0, 1e-5);
    }
}

TEST(RealFFT, HelpersFromALaterLineAndTheirConstants)
{
    const float lines[] = {2.0f, 0.0f, 3.0f, 4.0f, 0.0f, -1.0f};
    float out[2];
    fft::Magnitudes(lines, 1, 2, out);
    EXPECT_FLOAT_EQ(out[0], 5.0f * 1.41421354f);
    EXPECT_FLOAT_EQ(out[1], 1.41421354f);
    fft::Phases(lines, 1, 2, out, 1);
    EXPECT_FLOAT_EQ(out[0], std::atan2(4.0f, 3.0f) * 57.29578f);
    EXPECT_FLOAT_EQ(out[1], -90.0f);
    fft::Phases(lines, 1, 2, out, 0);
    EXPECT_FLOAT_EQ(out[1], std::atan2(-1.0f, 0.0f));
}

TEST(RealFFT, CopyLinesBounds)
{
    fft::RealFFT f;
    f.Init(6);
    std::vector<float> in(64, 1.0f);
    ASSERT_EQ(f.Transform(in.data(), 64, 1.0, nullptr, -1.0), 0);   // count = N: as it is
    std::vector<float> dst(2 * 34, -3.0f);
    EXPECT_EQ(f.CopyLines(0, 33, dst.data()), 0);
    EXPECT_FLOAT_EQ(dst[0], 1.0f);
    std::fill(dst.begin(), dst.end(), -3.0f);
    EXPECT_EQ(f.CopyLines(0, 34, dst.data()), -1);
    EXPECT_EQ(f.CopyLines(30, 4, dst.data()), -1);
    EXPECT_EQ(f.CopyLines(-1, 2, dst.data()), -1);
    for (float x : dst)
        EXPECT_EQ(x, -3.0f);
    EXPECT_EQ(f.CopyLines(32, 1, dst.data()), 0);
}

TEST(RealFFT, InitFailureThrowsFFTError)
{
    for (int order : {-1, fft::layer::kMaxOrder + 1, 40})
    {
        fft::RealFFT f;
        try
        {
            f.Init(order);
            FAIL() << "order " << order << " accepted";
        }
        catch (const fft::FFTError& e)
        {
            EXPECT_EQ(e.GetStatus(), fft::layer::kBadOrder);
            EXPECT_TRUE(e.HasText());
            EXPECT_STREQ(e.what(), "FFT order is out of range");
            fft::FFTError copy(e);
            EXPECT_EQ(copy.GetStatus(), e.GetStatus());
        }
        EXPECT_EQ(f.GetSize(), 0);
        EXPECT_EQ(f.GetOutput(), nullptr);
        std::vector<float> v(100);
        EXPECT_NE(f.Transform(v.data(), 10, 1.0, nullptr, 1.0), 0);   // refused, no crash
    }
    EXPECT_THROW(fft::SincResampler(0, 10, 120.0), fft::FFTError);
}

TEST(RealFFT, TransformsOnManyThreadsShareThePlans)
{
    auto run = [](int order, std::vector<float>& result) {
        fft::RealFFT f;
        f.Init(order);
        std::vector<float> in(static_cast<std::size_t>(f.GetSize()));
        for (std::size_t j = 0; j < in.size(); ++j)
            in[j] = static_cast<float>(std::sin(0.1 * j));
        for (int rep = 0; rep < 20; ++rep)
            f.Transform(in.data(), f.GetSize(), 1.0, nullptr, -1.0);
        result.assign(f.GetOutput(), f.GetOutput() + f.GetSize() + 2);
    };
    std::vector<std::vector<float>> alone(6), together(6);
    for (int k = 0; k < 6; ++k)
        run(8 + k % 3, alone[k]);
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
        threads.emplace_back(run, 8 + k % 3, std::ref(together[k]));
    for (auto& t : threads)
        t.join();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(alone[k], together[k]) << k;
}

// Buffers go back to a store and come out again with what the last user left in them: a
// transform on reused buffers, on any thread and between sizes, must give what the first one
// gave, and an unaligned caller's copy path must too.
TEST(RealFFT, ReusedBuffersGiveTheLinesOfFreshOnes)
{
    auto signal = [](int order, double f) {
        std::vector<float> in(std::size_t{1} << order);
        for (std::size_t j = 0; j < in.size(); ++j)
            in[j] = static_cast<float>(std::sin(f * static_cast<double>(j)) + 0.25);
        return in;
    };
    auto transform = [](int order, const std::vector<float>& in) {
        fft::RealFFT f;
        f.Init(order);
        EXPECT_EQ(f.Transform(in.data(), f.GetSize(), 1.0, nullptr, -1.0), 0);
        return std::vector<float>(f.GetOutput(), f.GetOutput() + f.GetSize() + 2);
    };
    const int orders[] = {6, 10, 12};
    std::vector<std::vector<float>> first;
    for (int order : orders)
        first.push_back(transform(order, signal(order, 0.01 * order)));
    // Dirty every stored buffer with other signals, sizes interleaved.
    for (int order : orders)
        transform(order, signal(order, 1.7));
    auto check = [&](int rounds, int& mismatches) {
        for (int r = 0; r < rounds; ++r)
            for (std::size_t k = 0; k < std::size(orders); ++k)
                if (transform(orders[k], signal(orders[k], 0.01 * orders[k])) != first[k])
                    ++mismatches;
    };
    int alone = 0;
    check(2, alone);
    EXPECT_EQ(alone, 0);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(check, 10, std::ref(mismatches[static_cast<std::size_t>(t)]));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    EXPECT_LE(fft::layer::Floats::StoredBytes(), fft::layer::Floats::kStoreLimitBytes);

    // The layer on an unaligned caller buffer goes through stored copies: same lines.
    fft::layer::ForwardReal t;
    ASSERT_EQ(t.Init(10), fft::layer::kOk);
    const std::vector<float> in = signal(10, 0.1);
    std::vector<float> shifted(in.size() + 1), out(1024 + 3);
    std::copy(in.begin(), in.end(), shifted.begin() + 1);
    fft::layer::Floats ain(1024), aout(1026);
    std::copy(in.begin(), in.end(), ain.data());
    ASSERT_EQ(t.Execute(ain.data(), aout.data()), fft::layer::kOk);
    for (int rep = 0; rep < 3; ++rep)
    {
        ASSERT_EQ(t.Execute(shifted.data() + 1, out.data() + 1), fft::layer::kOk);
        EXPECT_TRUE(std::equal(aout.data(), aout.data() + 1026, out.begin() + 1)) << rep;
    }
}

} // namespace

namespace {

// The resampler as it was before its fast path: positions truncated through the C cast and
// rounded by lrint, one sequential double sum per output. Kept as the reference.
int ReferenceResample(const fft::SincResampler& s, const float* in, unsigned count, double rate,
                      float* out, int n, double df)
{
    const int taps = s.GetTaps();
    const int z = taps / 2;
    const long double span = df >= 0.0 ? static_cast<long double>(rate) / df : static_cast<long double>(count);
    if (!std::isfinite(static_cast<double>(span)) || !(span > 0.0L))
        return -1;
    const long double r = span / n;
    const long double end = r * (n - 0.5L) + z;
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
        const long long base = static_cast<long long>(x);
        const long row = std::lrint((x - base) * s.GetSteps());
        const float* t = &s.GetTable()[static_cast<std::size_t>(row) * taps];
        const float* src = in + (base - z + 1);
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += static_cast<double>(src[k]) * t[k];
        out[j] = static_cast<float>(sum);
    }
    return 0;
}

// Units in the last place between two floats of the same sign.
long UlpDistance(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = INT32_MIN - ia;
    if (ib < 0)
        ib = INT32_MIN - ib;
    return std::labs(static_cast<long>(ia) - static_cast<long>(ib));
}

} // namespace

// The fast resampler against the reference on the same input: the same grid positions (so
// the same table rows and samples), sums at most one unit in the last place apart (two
// lanes instead of one order), and the same refusals.
TEST(SincResampler, FastPathMatchesTheReference)
{
    const fft::SincResampler s(1024, 10, 120.0);
    std::mt19937 rng(115);
    std::uniform_real_distribution<float> noise(-400.0f, 400.0f);
    struct Case
    {
        unsigned count;
        double rate;
        double df;
        int n;
    } cases[] = {
        {1000, 25000.0, 25.0, 1024},        // span 1000 onto 1024 points
        {4096, 25000.0, -1.0, 4096},        // the samples as they are, every fraction 0
        {65516, 25000.0, 25000.0 / 65535, 65536}, // slightly off the grid
        {3000, 10000.0, 10000.0 / 2999.5, 4096},
        {777, 1.0, 1.0 / 777.25, 333},      // fewer outputs than samples
        {1000, 25000.0, 24.0, 1024},        // a span reaching past the input: refused
        {1000, 25000.0, 0.0, 1024},         // an infinite span: refused
    };
    long mismatches = 0;
    long outputs = 0;
    for (const Case& c : cases)
    {
        std::vector<float> in(c.count + 20);
        for (float& v : in)
            v = noise(rng);
        std::vector<float> fast(static_cast<std::size_t>(c.n), -7.0f);
        std::vector<float> plain(static_cast<std::size_t>(c.n), -7.0f);
        const int a = s.Resample(in.data(), c.count, c.rate, fast.data(), c.n, c.df);
        const int b = ReferenceResample(s, in.data(), c.count, c.rate, plain.data(), c.n, c.df);
        ASSERT_EQ(a, b) << c.count << " " << c.df;
        for (int j = 0; j < c.n; ++j)
        {
            ASSERT_LE(UlpDistance(fast[j], plain[j]), 1) << "output " << j << " of " << c.count;
            mismatches += fast[j] != plain[j];
            ++outputs;
        }
    }
    // Rounding boundaries are rare: nearly every output is the same float.
    EXPECT_LT(mismatches * 1000, outputs);
}
