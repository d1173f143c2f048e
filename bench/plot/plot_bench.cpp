// Condensing a series into 1000 pixel columns (what every redraw that re-reads the data
// does), compared with the plain limit: one min/max pass over the same doubles. The redraws
// after an append use the column cache, beside the block cache alone and no cache.
#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "bench/MemoryPlotSource.h"

#include "plugin/plotwidgets/model/wxPlotterCondenser.h"
#include "plugin/plotwidgets/model/wxPlotterSource.h"

namespace {

constexpr unsigned kColumns = 1000;
// Room to append during a run before the series is rewound.
constexpr std::size_t kSpare = 1 << 20;

const std::vector<double>& Values(std::size_t n)
{
    return benchplot::NoiseValues(n, kSpare);
}

using benchplot::MemorySource;

unsigned ZoomToWindow(std::size_t n)
{
    return static_cast<unsigned>(std::max<std::size_t>(1, (n + kColumns - 1) / kColumns));
}

void BM_PlainMinMaxPass(benchmark::State& state)
{
    const std::size_t n = state.range(0);
    const auto& v = Values(n);
    for (auto _ : state) {
        auto mm = std::minmax_element(v.begin(), v.begin() + n);
        benchmark::DoNotOptimize(mm);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The first read of the whole series (nothing cached yet).
void BM_FirstRead(benchmark::State& state)
{
    const std::size_t n = state.range(0);
    MemorySource src(Values(n), true);
    src.count = static_cast<std::uint32_t>(n);
    std::vector<wxPlotterColumn> cols(kColumns);
    const unsigned k = ZoomToWindow(n);
    for (auto _ : state) {
        wxPlotterCondenser condenser;
        benchmark::DoNotOptimize(condenser.Fill(src, 0, kColumns, k, cols.data()));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

enum class Cache { Columns, BlocksOnly, None };

const std::vector<double>& Ramp(std::size_t n)
{
    static std::vector<double> v;
    if (v.size() < n + kSpare) {
        v.resize(n + kSpare);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = 0.001 * static_cast<double>(i);
    }
    return v;
}

// A live plot following a growing recording: one value more each redraw, the view slides by
// one, so every column's range moves. With the column cache each column drops one value and
// takes one; a column whose dropped value was one of its extremes is condensed again.
void ReadAfterAppend(benchmark::State& state, Cache cache, const std::vector<double>& values)
{
    const std::size_t n = state.range(0);
    MemorySource src(values, cache != Cache::None);
    src.count = static_cast<std::uint32_t>(n);
    std::vector<wxPlotterColumn> cols(kColumns);
    const unsigned k = ZoomToWindow(n);
    const std::uint64_t fit = std::uint64_t{kColumns} * k;
    wxPlotterCondenser condenser;
    condenser.columnCache = cache == Cache::Columns;
    condenser.Fill(src, 0, kColumns, k, cols.data());
    for (auto _ : state) {
        if (src.count + 1 >= src.values.size()) {
            state.PauseTiming();
            src.count = static_cast<std::uint32_t>(n);
            src.Changed();
            condenser.Fill(src, 0, kColumns, k, cols.data());
            state.ResumeTiming();
        }
        src.count += 1;
        const std::uint64_t first = fit >= src.count ? 0 : src.count - fit;
        benchmark::DoNotOptimize(condenser.Fill(src, first, kColumns, k, cols.data()));
    }
}

// Follow, column cache (the window's path for a recording).
void BM_ReadAfterAppend(benchmark::State& state)
{
    ReadAfterAppend(state, Cache::Columns, Values(state.range(0)));
}

// Follow on a rising ramp, the column cache's worst case: every column's minimum is the value
// it drops, so every column is condensed again from the block cache.
void BM_ReadAfterAppendRamp(benchmark::State& state)
{
    ReadAfterAppend(state, Cache::Columns, Ramp(state.range(0)));
}

// Follow with only the block cache: every column is condensed again from blocks.
void BM_ReadAfterAppendBlocksOnly(benchmark::State& state)
{
    ReadAfterAppend(state, Cache::BlocksOnly, Values(state.range(0)));
}

// The same with a source that does not allow caching: the plain one-pass rule each time.
void BM_ReadAfterAppendUncached(benchmark::State& state)
{
    ReadAfterAppend(state, Cache::None, Values(state.range(0)));
}

// Follow off, the view fixed at the start and twice as wide as the series: each append lands
// in the last column, which is all the column cache reads again.
void BM_ReadAfterAppendFixedView(benchmark::State& state)
{
    const std::size_t n = state.range(0);
    MemorySource src(Values(n), true);
    src.count = static_cast<std::uint32_t>(n);
    std::vector<wxPlotterColumn> cols(kColumns);
    const unsigned k = ZoomToWindow(2 * n);
    const std::uint64_t fit = std::uint64_t{kColumns} * k;
    wxPlotterCondenser condenser;
    condenser.Fill(src, 0, kColumns, k, cols.data());
    for (auto _ : state) {
        if (src.count + 1 >= fit) {
            state.PauseTiming();
            src.count = static_cast<std::uint32_t>(n);
            src.Changed();
            condenser.Fill(src, 0, kColumns, k, cols.data());
            state.ResumeTiming();
        }
        src.count += 1;
        benchmark::DoNotOptimize(condenser.Fill(src, 0, kColumns, k, cols.data()));
    }
}

} // namespace

BENCHMARK(BM_PlainMinMaxPass)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstRead)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppend)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendFixedView)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendRamp)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendBlocksOnly)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendUncached)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchratio::RunWithRatios(&argc, argv,
                              {{"plot condensation, first read of 1e7 vs min/max pass", "BM_FirstRead/10000000",
                                "BM_PlainMinMaxPass/10000000", false, 0},
                               {"plot redraw after an append, 1e7 vs min/max pass", "BM_ReadAfterAppend/10000000",
                                "BM_PlainMinMaxPass/10000000", false, 0}});
    return 0;
}
