// The spectrum analysis of sampled recordings written by the project's writer: amplitudes
// and phases of known harmonics line by line, powers of a known phase angle, the frequency
// axis, and every way a recording can be unfit for the analysis.
#include "recording/FFTError.h"
#include "recording/WTSpectrumAnalyzer.h"

#include "core/WTRecordFile.h"

#include "RecordFixtures.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace ovk;

// Checks the spectrum analyser against signals whose harmonics are known. Signal sums cosines,
// Recording writes them to a file and opens it again, and the analyser's lines are compared with
// the numbers that went in. Signal and Params have to agree: a recording with k interharmonics
// needs k + 1 periods at the same rate and fundamental, or the harmonics miss their lines. The
// analyser works on a raw pointer, so the recording is kept alive beside it. It also keeps a phase
// reference between calls, which makes the order of the Compute calls matter.
constexpr double kPi = 3.14159265358979323846;

// The amplitude is an rms value, not a peak, and the phase is that of a cosine at time zero, which
// Signal puts at sample 10.
struct Harmonic
{
    int order;
    double rms;
    double phaseDeg;
};

// One period of the fundamental and the 20 margin samples, the grid starting at sample 10,
// exactly as the sampling dialog sizes a capture.
std::vector<float> Signal(double rate, double f0, int periods, double dc, const std::vector<Harmonic>& hs)
{
    // At 25000 Hz and 50 Hz one period is 500 samples, so 520 with the margin.
    const std::size_t n = static_cast<std::size_t>(std::ceil(rate * periods / f0)) + 20;
    std::vector<float> v(n);
    for (std::size_t j = 0; j < n; ++j)
    {
        // Time zero is sample 10, so the first ten samples lie at negative times. Moving this
        // origin would turn all phases, harmonic h by h times as much as the fundamental.
        const double t = (static_cast<double>(j) - 10.0) / rate;
        double x = dc;
        // The factor of root 2 makes a peak of the rms value: 230 becomes about 325.3.
        for (const Harmonic& h : hs)
            x += h.rms * std::sqrt(2.0) * std::cos(2 * kPi * h.order * f0 * t + h.phaseDeg * kPi / 180.0);
        // The sum is kept in double and rounded once, so float error does not build up over the
        // harmonics.
        v[j] = static_cast<float>(x);
    }
    return v;
}

// The requests listed here do not bound what the tests may ask: phases and powers outside the list
// are computed too.
WTWaveformParams Params(float rate, float f0, int maxh, int inter)
{
    WTWaveformParams p;
    p.recordrate = rate;
    p.fundamentalfrequency = f0;
    p.maximumharmonic = maxh;
    p.numberofinterharmonics = inter;
    p.spectrumrequests = {{'F', 'F', 0}, {'U', 'A', 1}, {'I', 'A', 1}};
    return p;
}

// Brings an angle into -180 to 180, both ends included: 350 becomes -10. Applied to a difference,
// it lets 359.99 and 0 count as close. A NaN passes through, as both comparisons are false.
double Wrap(double deg)
{
    while (deg > 180) deg -= 360;
    while (deg < -180) deg += 360;
    return deg;
}

class SpectrumTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = wttest::MakeTempDir(); }

    // A ".wts" with u and i of channel 1 (and optionally more columns), opened for reading.
    std::unique_ptr<WTRecordFile> Recording(const WTWaveformParams& p,
                                            const std::vector<WTWaveRequest>& requests,
                                            const std::vector<std::vector<float>>& columns)
    {
        // The counter gives each recording of a test its own file, so one can be written while
        // another is still open.
        const std::string path = dir + "/s" + std::to_string(count++) + ".wts";
        wttest::MakeWaveRecording(path, p, requests, columns);
        auto f = std::make_unique<WTRecordFile>();
        // A failed open marks the test but still returns the object, so the caller gets no null
        // pointer.
        EXPECT_TRUE(f->Open(path));
        return f;
    }

    std::string dir;
    int count = 0;
};

TEST_F(SpectrumTest, OrderIsTheNextPowerOfTwo)
{
    // The smallest order whose power of two holds n samples: 520 needs 10, since 2^9 is only 512.
    // Exact powers must not be rounded up, and 2^31 is the largest power an unsigned 32-bit count
    // can hold.
    const std::pair<unsigned, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {1024, 10}, {1025, 11},
                                              {520, 10}, {1u << 20, 20}, {(1u << 21) + 1, 22},
                                              {1u << 31, 31}};
    for (auto [n, order] : cases)
        EXPECT_EQ(WTSpectrumAnalyzer::OrderFor(n), order) << n;
}

TEST_F(SpectrumTest, HarmonicAmplitudesAndPhasesLineByLine)
{
    const float rate = 25000, f0 = 50;
    const std::vector<Harmonic> uh = {{1, 230.0, 20.0}, {3, 11.5, -40.0}, {5, 4.6, 100.0}};
    const std::vector<Harmonic> ih = {{1, 5.0, -10.0}, {3, 1.2, 60.0}, {7, 0.3, 170.0}};
    // With k interharmonics harmonic h lies at line h (k + 1) and the lines between are the
    // interharmonics: the phases of the harmonics are the same whatever k is, counted from
    // the fundamental (line k + 1), never from line 1.
    for (int inter : {0, 3})
    {
        SCOPED_TRACE(inter);
        const int step = inter + 1;
        // Harmonics 0 to 40 make 41 groups of lines: 41 without interharmonics, 164 with three.
        // The last group also has its interharmonics, above harmonic 40.
        const unsigned lines = 41u * static_cast<unsigned>(step);
        auto u = Signal(rate, f0, step, 1.5, uh);
        auto i = Signal(rate, f0, step, -0.2, ih);
        auto rec = Recording(Params(rate, f0, 40, inter), {{'u', 1, 0, 0}, {'i', 1, 0, 0}}, {u, i});
        WTSpectrumAnalyzer a(static_cast<unsigned>(rec->GetRowCount()), rec.get());
        ASSERT_TRUE(a.IsOk()) << a.GetError();
        ASSERT_EQ(a.GetNumberOfLines(), lines);

        std::vector<float> ua(lines), up(lines), ia(lines), ip(lines), axis(lines);
        ASSERT_EQ(a.Compute({'U', 'A', 1}, ua), 0);
        // Must come before the current's phases: the first phase series asked for sets the
        // reference, and the expected values below assume that it is the voltage.
        ASSERT_EQ(a.Compute({'U', 'P', 1}, up), 0);
        ASSERT_EQ(a.Compute({'I', 'A', 1}, ia), 0);
        ASSERT_EQ(a.Compute({'I', 'P', 1}, ip), 0);
        ASSERT_EQ(a.Compute({'F', 'F', 0}, axis), 0);

        EXPECT_NEAR(ua[0], 1.5 / std::sqrt(2.0), 1e-3); // the DC line keeps its sign
        EXPECT_NEAR(ia[0], -0.2 / std::sqrt(2.0), 1e-3);
        EXPECT_TRUE(std::isnan(up[0]));
        // The first phase series sets the reference: its fundamental is 0, harmonic h turns
        // by h x ref.
        const double ref = 20.0 + 90.0; // the fundamental of the first series (U) plus 90 degrees
        // With ref at 110, the voltage's fundamental gives 20 + 90 - 110 = 0 and the current's -10
        // + 90 - 110 = -30, its lag behind the voltage. The third voltage harmonic gives -40 + 90
        // - 330 = -280, wrapped to 80.
        auto normalised = [&](int h, double raw) { return Wrap(raw + 90.0 - h * ref); };
        for (unsigned m = 1; m < lines; ++m)
        {
            const bool harmonic = m % static_cast<unsigned>(step) == 0;
            const int order = static_cast<int>(m) / step;
            double wantU = 0, wantI = 0;
            for (const Harmonic& h : uh)
                if (harmonic && h.order == order)
                    wantU = h.rms;
            for (const Harmonic& h : ih)
                if (harmonic && h.order == order)
                    wantI = h.rms;
            // The tolerance is a fixed share of the fundamental, 0.046 for the voltage, so empty
            // lines are held to the same bound as full ones.
            EXPECT_NEAR(ua[m], wantU, 2e-4 * 230.0) << "U line " << m;
            EXPECT_NEAR(ia[m], wantI, 2e-4 * 5.0) << "I line " << m;
            EXPECT_NEAR(axis[m], 50.0f / static_cast<float>(step) * static_cast<float>(m), 1e-3);
            // Phases are compared just where a harmonic was put in; on an empty line the angle is
            // that of rounding noise.
            for (const Harmonic& h : uh)
            {
                if (harmonic && h.order == order)
                {
                    // The difference is wrapped, not the two angles, so values on either side of
                    // 180 degrees still compare as near.
                    EXPECT_NEAR(Wrap(up[m] - normalised(h.order, h.phaseDeg)), 0.0, 0.05) << "U phase " << m;
                }
            }
            for (const Harmonic& h : ih)
            {
                if (harmonic && h.order == order)
                {
                    EXPECT_NEAR(Wrap(ip[m] - normalised(h.order, h.phaseDeg)), 0.0, 0.05) << "I phase " << m;
                }
            }
        }
        EXPECT_NEAR(up[static_cast<unsigned>(step)], 0.0, 1e-3);
        // The same signal again gives the same series: the reference is not taken twice.
        std::vector<float> again(lines);
        ASSERT_EQ(a.Compute({'U', 'P', 1}, again), 0);
        for (unsigned m = 1; m < lines; ++m)
            EXPECT_EQ(again[m], up[m]);
    }
}

TEST_F(SpectrumTest, PowersOfAKnownPhaseAngle)
{
    const float rate = 10000, f0 = 50;
    struct Case { int channel; double angle; };
    const Case cases[] = {{1, 30.0}, {2, -60.0}, {3, 90.0}};
    std::vector<WTWaveRequest> requests;
    std::vector<std::vector<float>> columns;
    for (const Case& c : cases)
    {
        requests.push_back({'u', c.channel, 0, 0});
        // The voltage has phase 0 and the current minus the angle, so a positive angle means a
        // lagging current. The apparent power is 100 x 4 = 400 on all three channels.
        columns.push_back(Signal(rate, f0, 1, 2.0, {{1, 100.0, 0.0}}));
        requests.push_back({'i', c.channel, 0, 0});
        columns.push_back(Signal(rate, f0, 1, 0.5, {{1, 4.0, -c.angle}}));
    }
    WTWaveformParams p = Params(rate, f0, 10, 0);
    p.spectrumrequests.push_back({'P', 'A', 3});
    auto rec = Recording(p, requests, columns);
    WTSpectrumAnalyzer a(static_cast<unsigned>(rec->GetRowCount()), rec.get());
    ASSERT_TRUE(a.IsOk()) << a.GetError();
    for (const Case& c : cases)
    {
        std::vector<float> P(11), Q(11), S(11);
        ASSERT_EQ(a.Compute({'P', 'A', c.channel}, P), 0);
        ASSERT_EQ(a.Compute({'Q', 'A', c.channel}, Q), 0);
        ASSERT_EQ(a.Compute({'S', 'A', c.channel}, S), 0);
        const double rad = c.angle * kPi / 180.0;
        // For 30 degrees P is about 346.4 and Q 200; for -60 they swap, with Q still positive; for
        // 90 P vanishes and Q is 400.
        EXPECT_NEAR(P[1], 400.0 * std::cos(rad), 0.1) << c.angle;
        EXPECT_NEAR(Q[1], 400.0 * std::fabs(std::sin(rad)), 0.1) << c.angle;   // no sign
        EXPECT_NEAR(S[1], 400.0, 0.1) << c.angle;
        // Line 0: the products of the means, and no reactive part.
        EXPECT_NEAR(P[0], 1.0, 1e-3);
        EXPECT_NEAR(S[0], 1.0, 1e-3);
        EXPECT_NEAR(Q[0], 0.0, 1e-6);
        // Neither signal has a second harmonic, so this line has to stay empty.
        EXPECT_NEAR(P[2], 0.0, 0.05);
    }
    // The sevens are a marker: a refused request must leave the caller's vector as it was, in size
    // and content.
    std::vector<float> untouched(11, 7.0f);
    EXPECT_EQ(a.Compute({'P', 'P', 1}, untouched), WTSpectrumAnalyzer::kUnsupported);
    EXPECT_EQ(a.Compute({'X', 'A', 1}, untouched), WTSpectrumAnalyzer::kUnsupported);
    EXPECT_EQ(a.Compute({'F', 'A', 0}, untouched), WTSpectrumAnalyzer::kUnsupported);
    EXPECT_EQ(untouched, std::vector<float>(11, 7.0f));
}

// Analysers of the same size take the buffers the one before gave back, with its samples
// still in them: a recording analysed after another gives what it gave analysed first.
TEST_F(SpectrumTest, AnAnalysisAfterAnotherGivesTheSameLines)
{
    const float rate = 10000, f0 = 50;
    const WTWaveformParams p = Params(rate, f0, 20, 1); // two periods: one interharmonic
    const std::vector<WTWaveRequest> requests = {{'u', 1, 0, 0}, {'i', 1, 0, 0}};
    // The two recordings have the same length and columns but different harmonics and means, so
    // samples left over from one would show in the other's lines.
    auto a = Recording(p, requests, {Signal(rate, f0, 2, 1.0, {{1, 230.0, 10.0}, {3, 5.0, 40.0}}),
                                     Signal(rate, f0, 2, 0.0, {{1, 3.0, -20.0}})});
    auto b = Recording(p, requests, {Signal(rate, f0, 2, -4.0, {{2, 50.0, 0.0}, {7, 9.0, 80.0}}),
                                     Signal(rate, f0, 2, 2.0, {{5, 1.0, 0.0}})});
    const WTHarmRequest asked[] = {{'U', 'A', 1}, {'U', 'P', 1}, {'I', 'A', 1}, {'P', 'A', 1}, {'S', 'A', 1}};
    auto analyse = [&](WTRecordFile* rec) {
        // The analyser lives only within this call, so its buffers are given back before the next
        // one is built.
        WTSpectrumAnalyzer an(static_cast<unsigned>(rec->GetRowCount()), rec);
        std::vector<std::vector<float>> results;
        for (const WTHarmRequest& r : asked)
        {
            std::vector<float> out;
            EXPECT_EQ(an.Compute(r, out), 0) << an.GetError();
            results.push_back(out);
        }
        return results;
    };
    // Bit for bit (line 0 of a phase series is a NaN).
    auto same = [](const std::vector<std::vector<float>>& x, const std::vector<std::vector<float>>& y) {
        if (x.size() != y.size())
            return false;
        // The sizes are compared first, so that memcmp does not read past the shorter series.
        for (std::size_t k = 0; k < x.size(); ++k)
            if (x[k].size() != y[k].size() ||
                std::memcmp(x[k].data(), y[k].data(), x[k].size() * sizeof(float)) != 0)
                return false;
        return true;
    };
    const auto first = analyse(a.get());
    const auto other = analyse(b.get());
    // Guards the two checks below: if both recordings gave the same lines, leftover samples could
    // not be noticed.
    EXPECT_FALSE(same(first, other));
    // This run follows b and the next one follows a, so each recording is analysed once straight
    // after the other.
    EXPECT_TRUE(same(analyse(a.get()), first));
    EXPECT_TRUE(same(analyse(b.get()), other));
}

TEST_F(SpectrumTest, InterharmonicsSpreadTheLines)
{
    const float rate = 4000, f0 = 50;
    // Nine interharmonics need ten periods: 800 samples and the margin of 20.
    auto u = Signal(rate, f0, 10, 0.0, {{1, 10.0, 0.0}});
    auto rec = Recording(Params(rate, f0, 40, 9), {{'u', 1, 0, 0}}, {u});
    WTSpectrumAnalyzer a(static_cast<unsigned>(rec->GetRowCount()), rec.get());
    ASSERT_TRUE(a.IsOk()) << a.GetError();
    EXPECT_EQ(a.GetNumberOfLines(), 410u);
    EXPECT_FLOAT_EQ(a.GetFrequencyStep(), 5.0f);
    std::vector<float> axis(410), ua(410);
    ASSERT_EQ(a.Compute({'F', 'F', 0}, axis), 0);
    EXPECT_FLOAT_EQ(axis[1], 5.0f);
    EXPECT_FLOAT_EQ(axis[409], 2045.0f);
    ASSERT_EQ(a.Compute({'U', 'A', 1}, ua), 0);
    EXPECT_NEAR(ua[10], 10.0, 1e-3);      // the fundamental is line 10
    EXPECT_NEAR(ua[5], 0.0, 1e-3);
}

TEST_F(SpectrumTest, UnfitRecordingsGiveClearErrors)
{
    const float rate = 25000, f0 = 50;
    const auto u = Signal(rate, f0, 1, 0.0, {{1, 230.0, 0.0}});   // 520 samples
    const std::vector<WTWaveRequest> uOnly = {{'u', 1, 0, 0}};
    // The sample count is normally the recording's own; a different one plays a caller who expects
    // more rows than the file has. The text is a fragment of the message, enough to tell one
    // reason from another under the same return code.
    struct Case
    {
        const char* what;
        WTWaveformParams params;
        std::vector<float> samples;
        unsigned sampleCount;   // 0: the recording's row count
        WTHarmRequest request;
        int want;
        const char* errorPart;
    };
    WTWaveformParams nan = Params(rate, NAN, 40, 0);
    // The same 300 samples appear twice: with 520 announced the recording is cut short, while with
    // its own count it is less than the 500 samples of a period. Twenty interharmonics ask for 41
    // x 21 = 861 lines from 520 samples.
    const std::vector<Case> cases = {
        {"f0 0", Params(rate, 0, 40, 0), u, 0, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "fundamental"},
        {"f0 NaN", nan, u, 0, {'F', 'F', 0}, WTSpectrumAnalyzer::kNotAnalysable, "fundamental"},
        {"rate 0", Params(0, f0, 40, 0), u, 0, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "rate"},
        {"negative harmonics", Params(rate, f0, -1, 0), u, 0, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "negative"},
        {"no samples", Params(rate, f0, 40, 0), {}, 0, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "no samples"},
        {"cut short", Params(rate, f0, 40, 0), {u.begin(), u.begin() + 300}, 520, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "cut short"},
        {"shorter than a period", Params(rate, f0, 40, 0), {u.begin(), u.begin() + 300}, 0, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "too short"},
        {"missing channel", Params(rate, f0, 40, 0), u, 0, {'I', 'A', 1}, WTSpectrumAnalyzer::kMissingColumn, "current"},
        {"missing voltage for power", Params(rate, f0, 40, 0), u, 0, {'P', 'A', 2}, WTSpectrumAnalyzer::kMissingColumn, "channel 2"},
        {"too many lines", Params(rate, f0, 40, 20), u, 0, {'U', 'A', 1}, WTSpectrumAnalyzer::kNotAnalysable, "spectral lines"},
    };
    for (const Case& c : cases)
    {
        // Without samples no column is passed at all, rather than one empty column.
        auto rec = Recording(c.params, uOnly, c.samples.empty() ? std::vector<std::vector<float>>{}
                                                                : std::vector<std::vector<float>>{c.samples});
        // These faults do not throw in the constructor; they come back from Compute as a code and
        // a text.
        WTSpectrumAnalyzer a(c.sampleCount ? c.sampleCount : static_cast<unsigned>(rec->GetRowCount()), rec.get());
        std::vector<float> out(4, 7.0f);
        EXPECT_EQ(a.Compute(c.request, out), c.want) << c.what;
        EXPECT_TRUE(a.GetError().Contains(c.errorPart)) << c.what << ": " << a.GetError();
        EXPECT_EQ(out, std::vector<float>(4, 7.0f)) << c.what;
    }
    // A transform larger than the layer allows raises the FFT's own error.
    auto rec = Recording(Params(rate, f0, 40, 0), uOnly, {u});
    EXPECT_THROW(WTSpectrumAnalyzer(1u << 30, rec.get()), fft::FFTError);
    wxString why;
    // Create turns the exception of the line above into a null pointer and hands its text to the
    // caller.
    EXPECT_EQ(WTSpectrumAnalyzer::Create(1u << 30, rec.get(), why), nullptr);
    EXPECT_TRUE(why.Contains("FFT order is out of range")) << why;
    EXPECT_NE(WTSpectrumAnalyzer::Create(520, rec.get(), why), nullptr);
    // A values recording is not a sampled one.
    WTSpectrumAnalyzer none(520, nullptr);
    // A null recording does not throw either: the object exists, reports itself unfit and has no
    // lines.
    EXPECT_FALSE(none.IsOk());
    EXPECT_EQ(none.GetNumberOfLines(), 0u);
}

} // namespace
