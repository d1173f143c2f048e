// The harmonic analysis' hot paths beside the plain limit they approach: the FFT layer's
// transform (plan cache, 1/N scaling) against fftwf_execute on the same plan kind, and the
// whole resample-and-transform step.
//
// What the profile (perf record) showed:
// - The layer's transform: besides FFTW's own kernels only the 1/N scaling pass, which the
//   compiler left scalar at -O2 (the loop's length is not a multiple of the vector width).
//   Now it runs in fixed-length blocks that vectorise. FFTW itself runs the same plan flags
//   (FFTW_ESTIMATE) on the same aligned buffers without a copy, so what remains is that one
//   pass over N + 2 floats: inside L2 at 2^16, a memory pass of 4 MiB at 2^20.
// - Resample + transform, before: 9.8x the transform. The resampler spent its time in the
//   library calls llrintl and lrintl (the x87 rounding of each grid position), a scalar
//   20-term double sum per output and, per analyser, a new coefficient table (BesselI0 for
//   20481 window points). Now the positions are rounded by the one x87 instruction inline, a
//   batch of positions is worked out ahead of its dot products, the products are summed in
//   two double lanes from a table widened to double once, and the table is built once per
//   process. What remains: the dot products (20 taps per output) and the transform itself.
// - Spectrum analysis, before: each column read through its own pass over the whole file and
//   every analyser building its table. Now a channel's current and voltage columns come in
//   one pass when the requests need both, and the table is shared. What remains beside the
//   two transforms: the kernel's copy of the 16 MiB file out of the page cache and its
//   decode (some 13%), and the page faults of the analyser's fresh buffers (some 8%: a new
//   analyser per recording allocated input, output and sample buffers of 4 MiB each). Now
//   those buffers come from the layer's store, kept per size (page faults under 1%), and the
//   layer's 1/N pass has a 256-bit version. BM_SpectrumLimit/1 is the analysis' true limit:
//   the one file pass for both columns and the two transforms on warm buffers;
//   BM_SpectrumLimit/0 the file pass alone, a quarter of the two transforms. What remains of
//   the analysis itself beside them: the resampler's dot products (some 40% of the profile,
//   inside the transforms) and the de-interleave of the two columns.
#include "core/WTRecordFile.h"
#include "core/WTWaveRecordHeader.h"
#include "recording/FFTLayer.h"
#include "recording/RealFFT.h"
#include "recording/WTSpectrumAnalyzer.h"

#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

namespace {

void Fill(float* p, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j)
        p[j] = static_cast<float>(std::sin(0.001 * j) + 0.1 * std::cos(0.05 * j));
}

void BM_LayerForward(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const std::size_t n = std::size_t{1} << order;
    fft::layer::ForwardReal t;
    t.Init(order);
    float* in = fft::layer::AllocFloats(n);
    float* out = fft::layer::AllocFloats(n + 2);
    Fill(in, n);
    for (auto _ : state)
    {
        t.Execute(in, out);
        benchmark::DoNotOptimize(out[2]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
    fft::layer::FreeFloats(in);
    fft::layer::FreeFloats(out);
}

void BM_FFTWDirect(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const std::size_t n = std::size_t{1} << order;
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan p = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    Fill(in, n);
    for (auto _ : state)
    {
        fftwf_execute(p);
        benchmark::DoNotOptimize(out[1][0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
}

// The layer and the direct call in turns, each timed on its own: on a shared machine the two
// separate benchmarks above may meet different loads, a pair of neighbouring calls meets the
// same. layer_per_direct is the ratio of the two medians.
void BM_LayerVsDirectPaired(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const std::size_t n = std::size_t{1} << order;
    fft::layer::ForwardReal t;
    t.Init(order);
    float* in = fftwf_alloc_real(n);
    float* out = fftwf_alloc_real(n + 2);
    fftwf_complex* direct = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan p = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, direct, FFTW_ESTIMATE);
    Fill(in, n);
    std::vector<double> layer, plain;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        t.Execute(in, out);
        const auto t1 = std::chrono::steady_clock::now();
        fftwf_execute(p);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out[2]);
        benchmark::DoNotOptimize(direct[1][0]);
        layer.push_back(std::chrono::duration<double>(t1 - t0).count());
        plain.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(layer.back() + plain.back());
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double l = median(layer), d = median(plain);
    state.counters["layer_us"] = l * 1e6;
    state.counters["direct_us"] = d * 1e6;
    state.counters["layer_per_direct"] = l / d;
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_free(direct);
}

// Resampling a 2^order + 20 sample column onto the grid and transforming it.
void BM_RealFFTTransform(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const int n = 1 << order;
    fft::RealFFT f;
    f.Init(order);
    std::vector<float> samples(static_cast<std::size_t>(n) + 20);
    Fill(samples.data(), samples.size());
    const double rate = 25000.0;
    const double df = rate / (n - 1);   // a span slightly off the grid: every point interpolated
    for (auto _ : state)
    {
        f.Transform(samples.data(), n - 1, rate, nullptr, df);
        benchmark::DoNotOptimize(f.GetOutput()[2]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

// A sampled recording of 2^20 rows (u and i of one channel at 50 Hz with 9 interharmonics
// and 1000 harmonics) analysed into amplitudes, phases and the three powers.
const std::string& SampledRecording()
{
    static const std::string path = [] {
        const char* t = std::getenv("TMPDIR");
        const std::string p = std::string(t && *t ? t : "/tmp") + "/bench_spectrum_" +
                              std::to_string(getpid()) + ".wts";
        const std::size_t n = std::size_t{1} << 20;
        ovk::WTWaveformParams params;
        params.fundamentalfrequency = 50;
        params.numberofinterharmonics = 9;
        params.maximumharmonic = 1000;
        // Ten periods of 50 Hz over n - 20 samples.
        params.recordrate = static_cast<float>((n - 20) * 50.0 / 10.0);
        params.spectrumrequests = {{'U', 'A', 1}, {'I', 'A', 1}};
        auto* header = static_cast<ovk::WTWaveRecordHeader*>(
            ovk::WTRecordFile::CreateWaveHeader({{'u', 1, 0, 0}, {'i', 1, 0, 0}}));
        header->SetWaveformParams(params);
        std::vector<std::vector<float>> cols(2, std::vector<float>(n));
        for (std::size_t j = 0; j < n; ++j)
        {
            const double ph = 2 * 3.14159265358979 * 50.0 * j / params.recordrate;
            cols[0][j] = static_cast<float>(325.0 * std::cos(ph) + 10.0 * std::cos(5 * ph));
            cols[1][j] = static_cast<float>(7.0 * std::cos(ph - 0.5) + 1.0 * std::cos(3 * ph));
        }
        ovk::WTRecordFile f(ovk::WTRecordFile::TypeWaveform, header);
        f.Create(p);
        f.AppendSamples(0, cols);
        f.Save();
        return p;
    }();
    return path;
}

void BM_SpectrumAnalysis(benchmark::State& state)
{
    ovk::WTRecordFile rec;
    rec.Open(SampledRecording());
    for (auto _ : state)
    {
        ovk::WTSpectrumAnalyzer a(static_cast<unsigned>(rec.GetRowCount()), &rec);
        std::vector<float> out(a.GetNumberOfLines());
        for (ovk::WTHarmRequest r : {ovk::WTHarmRequest{'F', 'F', 0}, ovk::WTHarmRequest{'U', 'A', 1},
                                     ovk::WTHarmRequest{'U', 'P', 1}, ovk::WTHarmRequest{'I', 'A', 1},
                                     ovk::WTHarmRequest{'I', 'P', 1}, ovk::WTHarmRequest{'P', 'A', 1},
                                     ovk::WTHarmRequest{'Q', 'A', 1}, ovk::WTHarmRequest{'S', 'A', 1}})
            if (a.Compute(r, out) != 0)
                state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(out[10]);
    }
}

// The plain limit of the analysis: one pass over the recording for both columns (the bulk
// read in the analysis' pieces, split into two sample buffers) and the two transforms, all
// on buffers kept warm across iterations.
void BM_SpectrumLimit(benchmark::State& state)
{
    ovk::WTRecordFile rec;
    rec.Open(SampledRecording());
    const int rows = rec.GetRowCount();
    const int n = 1 << ovk::WTSpectrumAnalyzer::OrderFor(static_cast<unsigned>(rows));
    const bool transform = state.range(0) != 0;
    std::vector<float> u(static_cast<std::size_t>(rows)), i(static_cast<std::size_t>(rows));
    constexpr int kPiece = 1 << 16;
    std::vector<float> piece(2 * kPiece);
    const int columns[2] = {0, 1};
    fft::RealFFT f;
    f.Init(ovk::WTSpectrumAnalyzer::OrderFor(static_cast<unsigned>(rows)));
    const double rate = (rows - 20) * 50.0 / 10.0, df = 50.0 / 10.0; // as the recording was made
    for (auto _ : state)
    {
        for (int first = 0; first < rows; first += kPiece)
        {
            const int m = std::min(kPiece, rows - first);
            if (rec.ReadRows(first, m, std::span<const int>(columns, 2), piece.data()) != m)
                state.SkipWithError("read failed");
            for (int j = 0; j < m; ++j)
            {
                u[static_cast<std::size_t>(first + j)] = piece[2 * static_cast<std::size_t>(j)];
                i[static_cast<std::size_t>(first + j)] = piece[2 * static_cast<std::size_t>(j) + 1];
            }
        }
        if (transform)
        {
            f.Transform(u.data(), rows - 20, rate, nullptr, df);
            f.Transform(i.data(), rows - 20, rate, nullptr, df);
        }
        benchmark::DoNotOptimize(f.GetOutput());
        benchmark::DoNotOptimize(i[static_cast<std::size_t>(n / 2)]);
    }
}

BENCHMARK(BM_LayerForward)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTWDirect)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerVsDirectPaired)->Arg(16)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealFFTTransform)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    benchratio::RunWithRatios(&argc, argv,
                              {{"FFT layer forward 2^16 vs direct FFTW call", "BM_LayerForward/16",
                                "BM_FFTWDirect/16", false, 1.05},
                               {"FFT layer forward 2^20 vs direct FFTW call", "BM_LayerForward/20",
                                "BM_FFTWDirect/20", false, 1.05},
                               {"resample + real FFT 2^20 vs the layer's FFT", "BM_RealFFTTransform/20",
                                "BM_LayerForward/20", false, 3.0},
                               {"spectrum analysis vs its two transforms", "BM_SpectrumAnalysis",
                                "BM_RealFFTTransform/20", false, 1.2, 2.0},
                               {"spectrum analysis vs file pass + two transforms", "BM_SpectrumAnalysis",
                                "BM_SpectrumLimit/1", false, 1.2},
                               {"the file pass alone vs the two transforms", "BM_SpectrumLimit/0",
                                "BM_RealFFTTransform/20", false, 0, 2.0}});
    std::remove(SampledRecording().c_str());
    return 0;
}
