// The plug-in's hot paths: opening a 1,000,000-row recording and fetching one screen of cells
// at its start, middle and end (time to the first screen), beside a raw read of the same
// bytes; the reader thread's copy of one cycle into the live source, beside a bare memcpy of
// the same slices; what a week of live values at 10 cycles a second with 20 values holds; and
// the resident size of a long run whose store has gone on in its file (BM_LiveStoreResident).
#include "core/WTRecordFile.h"
#include "core/wxSHM.h"
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTValueList.h"
#include "tests/support/WTScriptedController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/init.h>

using namespace ovk;
using ovk::test::WTScriptedController;

namespace {

constexpr int kRows = 1000000;
constexpr int kValues = 8;
constexpr int kScreenRows = 40;

std::vector<WTRequest> Requests()
{
    std::vector<WTRequest> r;
    for (int i = 0; i < kValues; ++i)
        r.push_back(WTScriptedController::MakeRequest("U" + std::to_string(i), 1));
    return r;
}

const std::string& RecordingPath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp ? tmp : "/tmp") + "/bench-plugin-" + std::to_string(getpid()) + ".wtr";
        if (!WTScriptedController::WriteRecording(p, Requests(), kRows))
            std::abort();
        std::atexit([] { std::remove(RecordingPath().c_str()); });
        return p;
    }();
    return path;
}

int FirstRow(int where)
{
    return where == 0 ? 0 : where == 1 ? kRows / 2 : kRows - kScreenRows;
}

void BM_RecordingFirstScreen(benchmark::State& state)
{
    const std::string& path = RecordingPath();
    WTValueList values;
    values.SetRequests(Requests());
    const int first = FirstRow(int(state.range(0)));
    size_t chars = 0;
    for (auto _ : state) {
        WTPlugRecSrc src(values);
        if (!src.Open(path) || src.GetCount() != kRows) {
            state.SkipWithError("cannot open the recording");
            return;
        }
        for (int r = first; r < first + kScreenRows; ++r)
            for (int c = 0; c < kValues; ++c)
                chars += src.GetValueText(r, c).length();
    }
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_RecordingFirstScreen)->DenseRange(0, 2)->ArgName("start0_mid1_end2")->Unit(benchmark::kMicrosecond);

// The same bytes without the source: the header area and the screen's rows.
void BM_RawReadOfTheScreen(benchmark::State& state)
{
    const std::string& path = RecordingPath();
    const size_t rowSize = 8 + 4 * (kValues + 2);
    const int first = FirstRow(int(state.range(0)));
    std::vector<char> header(WTRecordFile::kHeaderSize), rows(rowSize * kScreenRows);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t n = ::pread(fd, header.data(), header.size(), 0);
        n += ::pread(fd, rows.data(), rows.size(), off_t(WTRecordFile::kHeaderSize) + off_t(first) * off_t(rowSize));
        ::close(fd);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_RawReadOfTheScreen)->DenseRange(0, 2)->ArgName("start0_mid1_end2")->Unit(benchmark::kMicrosecond);

// One cycle of 64 values in 4 slices out of a 200-value cycle block.
const std::vector<wxSHMRange> kLayout = {{2, 16}, {40, 16}, {100, 16}, {180, 16}};

void BM_ReaderCopyPerCycle(benchmark::State& state)
{
    wxSHM owner(true);
    wxSHM reader(false);
    if (!owner.Create() || !owner.InitBlocks(200) || !reader.Open()) {
        state.SkipWithError("no shared memory");
        return;
    }
    owner.WriteCycle(42, std::vector<double>(200, 1.25));
    WTValueList values;
    WTPlugFifoSrc src(values);
    std::vector<double> buffer(64);
    for (auto _ : state) {
        int64_t stamp = 0;
        size_t copied = 0;
        reader.ReadCycle(kLayout, stamp, buffer, &copied);
        src.Append(stamp, buffer.data(), int(copied));
        if (src.GetCount() == (1 << 16))
            src.Clear(); // keeps the run's memory small; amortised over 65536 cycles
    }
}
BENCHMARK(BM_ReaderCopyPerCycle);

void BM_BareMemcpyOfTheSlices(benchmark::State& state)
{
    std::vector<double> block(202, 1.25), buffer(64);
    for (auto _ : state) {
        size_t d = 0;
        for (const wxSHMRange& r : kLayout) {
            std::memcpy(buffer.data() + d, block.data() + 1 + r.offset, 8 * size_t(r.count));
            d += size_t(r.count);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareMemcpyOfTheSlices);

// A week of live values at 10 cycles a second, 20 values each: what the source holds beside
// the raw 8 + 8 * 20 bytes a cycle.
void BM_LiveWeekMemory(benchmark::State& state)
{
    const int cycles = 7 * 24 * 3600 * 10;
    std::vector<double> v(20, 230.0);
    for (auto _ : state) {
        WTValueList values;
        WTPlugFifoSrc src(values);
        for (int i = 0; i < cycles; ++i)
            src.Append(i, v.data(), 20);
        const double raw = double(cycles) * (8 + 8 * 20);
        state.counters["raw_MB"] = raw / 1e6;
        state.counters["held_MB"] = double(src.GetStorageBytes()) / 1e6;
        state.counters["overhead_pct"] = 100.0 * (double(src.GetStorageBytes()) - raw) / raw;
        state.counters["store_resident_MB"] = double(src.GetResidentBytes()) / 1e6;
    }
}
BENCHMARK(BM_LiveWeekMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

double ResidentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Half an hour of the harmonics plug-in's table at a 50 ms cycle: 36,000 cycles of 3202
// values (some 0.9 GB), the newest record read every cycle as the table does, the whole run
// read once every 3600 cycles as a plot's first view does. The resident size is sampled at
// every such read from the time the store's memory share is full: flat means the last sample
// stays within a few MB of the first, however much the file holds.
void BM_LiveStoreResident(benchmark::State& state)
{
    constexpr int values = 3202;
    constexpr int cycles = 36000;
    constexpr int every = 3600;
    std::vector<double> v(values, 230.0), row(values), column(4096);
    for (auto _ : state) {
        WTValueList list;
        WTPlugFifoSrc src(list);
        double first = -1, last = 0, high = 0;
        for (int i = 0; i < cycles; ++i) {
            v[0] = i;
            if (src.Append(i, v.data(), values) != i) {
                state.SkipWithError(src.GetStoreError().c_str());
                return;
            }
            src.GetRecord(i, row.data());
            if ((i + 1) % every == 0) {
                for (int at = 0; at <= i; at += 4096)
                    src.GetValues(at, std::min(4096, i + 1 - at), 0, column.data());
                if (src.GetFileBytes() > 0) {
                    last = ResidentMB();
                    first = first < 0 ? last : first;
                    high = std::max(high, last);
                }
            }
        }
        state.counters["held_MB"] = double(src.GetStorageBytes()) / 1e6;
        state.counters["file_MB"] = double(src.GetFileBytes()) / 1e6;
        state.counters["store_resident_MB"] = double(src.GetResidentBytes()) / 1e6;
        state.counters["rss_first_MB"] = first;
        state.counters["rss_last_MB"] = last;
        state.counters["rss_high_MB"] = high;
        state.counters["rss_growth_MB"] = last - first;
    }
}
BENCHMARK(BM_LiveStoreResident)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (!std::getenv("WATTORA_IPC_PREFIX")) {
        const std::string p = "benchplug" + std::to_string(getpid()) + "_";
        setenv("WATTORA_IPC_PREFIX", p.c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
