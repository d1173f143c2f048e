// The harmonic analysis' hot paths beside the plain limit they approach: the FFT layer's
// transform (plan cache, 1/N scaling) against fftwf_execute on the same plan kind, and the
// whole resample-and-transform step.
#include "core/WTRecordFile.h"
#include "core/WTWaveRecordHeader.h"
#include "recording/FFTLayer.h"
#include "recording/RealFFT.h"
#include "recording/WTSpectrumAnalyzer.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

BENCHMARK(BM_LayerForward)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FFTWDirect)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealFFTTransform)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAnalysis)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(SampledRecording().c_str());
    return 0;
}
