// Condensing a series into 1000 pixel columns (what every redraw that re-reads the data
// does), compared with the plain limit: one min/max pass over the same doubles. The redraws
// after an append use the column cache, beside the block cache alone and no cache.
//
// The first view of a large recording (BM_FirstViewOfRecording): 10^7 rows of four values
// and the two time columns, the view fitted to the window, condensed through the plug-in's
// recording source (WTPlugRecSrc over WTRecordFile) and its plot source, as the plot
// plug-in's first redraw does; beside it one plain pass of 1 MiB preads and a min/max of the
// same column (BM_PlainPreadMinMax), both over the file in the page cache.
//
// What the profile (perf record) showed:
// - Before: the condenser fills its 16-value blocks one by one, and each block was one bulk
//   column read of 16 rows: 625,000 pread calls of 512 bytes, each with two small heap
//   allocations; the kernel's entry and exit and the file lookup made most of the 4.6-5.4x.
// - Now the record file keeps a read-ahead window of 1 MiB of whole rows for short bulk
//   reads, so the same 16-row reads are served from memory and the file is read in 1 MiB
//   preads, as the plain pass does; the run list of a read lives on the stack. What remains
//   beside the copy out of the page cache: the condenser's block bookkeeping and the calls
//   through the plot source and the value source for every 16 values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "bench/BenchRatio.h"
#include "bench/MemoryPlotSource.h"

#include "core/WTRecordFile.h"
#include "plugin/curves/wxPlotSource.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTValueList.h"
#include "plugin/plotwidgets/model/wxPlotterCondenser.h"
#include "plugin/plotwidgets/model/wxPlotterSource.h"
#include "tests/support/WTScriptedController.h"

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

constexpr int kRecordingRows = 10000000;
constexpr int kRecordingValues = 4;
// The plotted value: the first of the four, after the date and time columns.
constexpr int kPlottedColumn = 2;

std::vector<ovk::WTRequest> RecordingRequests()
{
    using ovk::test::WTScriptedController;
    std::vector<ovk::WTRequest> r;
    for (int c = 1; c <= kRecordingValues; ++c)
        r.push_back(WTScriptedController::MakeRequest("Urms", c));
    return r;
}

// The recording, written once per run: its header by the record file, its rows in the
// file's own layout in large writes (10^7 rows through the writer would sync some ten
// thousand times). Checked by reading a few values back through the record file.
const std::string& LargeRecording()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp ? tmp : "/tmp") + "/bench-plot-" + std::to_string(getpid()) + ".wtr";
        ovk::WTRecordFile header(ovk::WTRecordFile::TypeValues,
                                 ovk::WTRecordFile::CreateHeader(
                                     ovk::test::WTScriptedController::WithTimeColumns(RecordingRequests())));
        if (!header.Create(wxString::FromUTF8(p)) || !header.Save())
            std::abort();
        const int columns = header.GetColumnCount();
        const size_t rowSize = 8 + 4 * size_t(columns);
        std::vector<bool> isFloat(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            isFloat[size_t(c)] = header.GetHeader()->GetDatatype(c) == 2;
        const auto& v = Values(kRecordingRows);
        FILE* f = std::fopen(p.c_str(), "r+b");
        if (!f || std::fseek(f, ovk::WTRecordFile::kHeaderSize, SEEK_SET) != 0)
            std::abort();
        std::vector<unsigned char> block;
        block.reserve((1 << 20) + rowSize);
        for (int r = 0; r < kRecordingRows; ++r) {
            const size_t at = block.size();
            block.resize(at + rowSize);
            const int64_t stamp = 1700000000000 + 100 * int64_t(r);
            std::memcpy(&block[at], &stamp, 8);
            for (int c = 0; c < columns; ++c) {
                const double x = c < 2 ? double(r) : v[size_t(r)] + c;
                unsigned char* to = &block[at + 8 + 4 * size_t(c)];
                if (isFloat[size_t(c)]) {
                    const float fx = float(x);
                    std::memcpy(to, &fx, 4);
                } else {
                    const int32_t ix = int32_t(x);
                    std::memcpy(to, &ix, 4);
                }
            }
            if (block.size() >= (1 << 20) || r + 1 == kRecordingRows) {
                if (std::fwrite(block.data(), 1, block.size(), f) != block.size())
                    std::abort();
                block.clear();
            }
        }
        if (std::fclose(f) != 0)
            std::abort();
        ovk::WTRecordFile check;
        if (!check.Open(wxString::FromUTF8(p)) ||
            check.GetValue(kRecordingRows - 1, kPlottedColumn) != double(float(v[kRecordingRows - 1] + kPlottedColumn)))
            std::abort();
        std::atexit([] { std::remove(LargeRecording().c_str()); });
        return p;
    }();
    return path;
}

ovk::WTValueList& RecordingValueList()
{
    static ovk::WTValueList values = [] {
        ovk::WTValueList v;
        v.SetRequests(RecordingRequests());
        return v;
    }();
    return values;
}

// The plot plug-in's first redraw of a recording: a fresh source on the file, the view
// fitted to the window, every block of the condenser still to be read.
void BM_FirstViewOfRecording(benchmark::State& state)
{
    const std::string& path = LargeRecording();
    std::vector<wxPlotterColumn> cols(kColumns);
    const unsigned k = ZoomToWindow(kRecordingRows);
    for (auto _ : state) {
        ovk::WTPlugRecSrc recorded(RecordingValueList());
        if (!recorded.Open(wxString::FromUTF8(path))) {
            state.SkipWithError("cannot open the recording");
            return;
        }
        recorded.AddRows(kRecordingRows - recorded.GetRowCount());
        ovk::wxPlotSource plot([&recorded]() -> ovk::WTPlugSrc* { return &recorded; });
        plot.count = unsigned(recorded.GetCount());
        wxPlotterCondenser condenser;
        benchmark::DoNotOptimize(condenser.Fill(plot, 0, kColumns, k, cols.data()));
    }
    state.SetItemsProcessed(state.iterations() * kRecordingRows);
}

// The limit: the same column of the same file in 1 MiB preads, its min and max.
void BM_PlainPreadMinMax(benchmark::State& state)
{
    const std::string& path = LargeRecording();
    const size_t rowSize = 8 + 4 * (2 + kRecordingValues);
    const size_t blockRows = (size_t(1) << 20) / rowSize;
    std::vector<unsigned char> block(blockRows * rowSize);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        off_t at = ovk::WTRecordFile::kHeaderSize;
        for (;;) {
            const ssize_t n = ::pread(fd, block.data(), block.size(), at);
            if (n <= 0)
                break;
            at += n;
            const unsigned char* row = block.data() + 8 + 4 * kPlottedColumn;
            for (size_t i = 0; i < size_t(n) / rowSize; ++i, row += rowSize) {
                float x;
                std::memcpy(&x, row, 4);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * kRecordingRows);
}

} // namespace

BENCHMARK(BM_FirstViewOfRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPreadMinMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMinMaxPass)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstRead)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppend)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendFixedView)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendRamp)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendBlocksOnly)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAppendUncached)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    benchratio::RunWithRatios(&argc, argv,
                              {{"first view of a 1e7-row recording vs plain pread + min/max", "BM_FirstViewOfRecording",
                                "BM_PlainPreadMinMax", false, 1.5},
                               {"plot condensation, first read of 1e7 vs min/max pass", "BM_FirstRead/10000000",
                                "BM_PlainMinMaxPass/10000000", false, 0},
                               {"plot redraw after an append, 1e7 vs min/max pass", "BM_ReadAfterAppend/10000000",
                                "BM_PlainMinMaxPass/10000000", false, 0}});
    return 0;
}
