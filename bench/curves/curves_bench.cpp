// The plot plug-in's redraw tick after one new value, with 10^6 and 10^7 values in view (the
// view fitted to the window, follow on): what its frame does on every refresh tick with the
// data (take the source's count, slide the view to the end, condense the view into 1000
// pixel columns through the plug-in's plot source), over the live store the reader thread
// fills (WTPlugFifoSrc) and over a recording that grows by one row a tick (WTPlugRecSrc).
// Beside it, the plot widget's own condensation of the same values from memory: the tick can
// come near it but not below, and both must stay flat in the number of values.
//
// Profile (perf record, live 10^7, set-up included): the live store's range read
// (WTPlugFifoSrc::GetValues with its lock and chunk look-up) and the condenser's raw reads of
// the few values at each column's ends lead; then the column labels' number formatting. Each
// raw read is one locked range read, never one per value, so the tick does not grow with the
// values in view. Over the recording each raw read is one bulk column read of the file.
#include "bench/BenchRatio.h"
#include "bench/MemoryPlotSource.h"
#include "core/WTRecordFile.h"
#include "plugin/curves/wxPlotSource.h"
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTValueList.h"
#include "plugin/plotwidgets/model/wxPlotterCondenser.h"
#include "tests/support/WTScriptedController.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ovk;
using ovk::test::WTScriptedController;

namespace {

constexpr unsigned kColumns = 1000;
// Values appended during a run at most (the benchmark stops far earlier at these tick times).
constexpr std::size_t kSpare = 1 << 18;

const WTRequest& Urms()
{
    static const WTRequest r = WTScriptedController::MakeRequest("Urms", 1);
    return r;
}

const std::vector<double>& Values(std::size_t n)
{
    return benchplot::NoiseValues(n, kSpare);
}

unsigned ZoomToWindow(std::size_t n)
{
    return static_cast<unsigned>(std::max<std::size_t>(1, (n + kColumns - 1) / kColumns));
}

// What the plot frame's data tick does: the count of the source, the view slid to its end,
// the view condensed.
class PlotTick
{
public:
    PlotTick(wxPlotterSource& plot, std::size_t inView) : m_plot(plot), m_k(ZoomToWindow(inView)), m_columns(kColumns) {}

    unsigned Run(int count)
    {
        m_plot.count = count > 0 ? unsigned(count) : 0u;
        const std::uint64_t fit = std::uint64_t{kColumns} * m_k;
        const std::uint64_t first = fit >= m_plot.count ? 0 : m_plot.count - fit;
        return m_condenser.Fill(m_plot, first, kColumns, m_k, m_columns.data());
    }

private:
    wxPlotterSource& m_plot;
    unsigned m_k;
    std::vector<wxPlotterColumn> m_columns;
    wxPlotterCondenser m_condenser;
};

WTValueList& ValueList()
{
    static WTValueList values = [] {
        WTValueList v;
        v.SetRequests({Urms()});
        return v;
    }();
    return values;
}

void BM_CondenseFromMemory(benchmark::State& state)
{
    const std::size_t n = state.range(0);
    benchplot::MemorySource memory(Values(n), true);
    PlotTick tick(memory, n);
    int count = int(n);
    tick.Run(count);
    for (auto _ : state) {
        if (std::size_t(count) + 1 >= memory.values.size())
            state.SkipWithError("ran past the spare values");
        ++count;
        benchmark::DoNotOptimize(tick.Run(count));
    }
}

void BM_TickLive(benchmark::State& state)
{
    const std::size_t n = state.range(0);
    const auto& v = Values(n);
    WTPlugFifoSrc live(ValueList());
    for (std::size_t i = 0; i < n; ++i)
        live.Append(int64_t(i), &v[i], 1);
    wxPlotSource plot([&live]() -> WTPlugSrc* { return &live; });
    PlotTick tick(plot, n);
    tick.Run(live.GetCount());
    std::size_t next = n;
    for (auto _ : state) {
        if (next + 1 >= v.size())
            state.SkipWithError("ran past the spare values");
        // The reader thread's append, then the GUI thread's tick.
        live.Append(int64_t(next), &v[next], 1);
        ++next;
        benchmark::DoNotOptimize(tick.Run(live.GetCount()));
    }
}

// A recording of n rows, kept open for writing: the date and time columns, then Urms.
struct Recording
{
    std::string path;
    std::unique_ptr<WTRecordFile> file;
    std::size_t rows = 0;
};

Recording& RecordingOf(std::size_t n)
{
    static std::map<std::size_t, Recording> made;
    Recording& r = made[n];
    if (r.file)
        return r;
    const char* tmp = std::getenv("TMPDIR");
    r.path = std::string(tmp ? tmp : "/tmp") + "/bench-curves-" + std::to_string(getpid()) + "-" +
             std::to_string(n) + ".wtr";
    r.file = std::make_unique<WTRecordFile>(WTRecordFile::TypeValues,
                                            WTRecordFile::CreateHeader(WTScriptedController::WithTimeColumns({Urms()})));
    if (!r.file->Create(wxString::FromUTF8(r.path)))
        std::abort();
    std::atexit([] {
        for (auto& [n, rec] : made)
            std::remove(rec.path.c_str());
    });
    const auto& v = Values(n);
    std::vector<double> row{1.7e9, 3.6e7, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
        row[2] = v[i];
        if (!r.file->AppendRow(WTScriptedController::kFirstStamp + int64_t(i), row))
            std::abort();
    }
    if (!r.file->Flush())
        std::abort();
    r.rows = n;
    return r;
}

void BM_TickRecording(benchmark::State& state)
{
    const std::size_t n = state.range(0);
    Recording& rec = RecordingOf(n);
    const auto& v = Values(n);
    WTPlugRecSrc recorded(ValueList());
    if (!recorded.Open(wxString::FromUTF8(rec.path))) {
        state.SkipWithError("cannot open the recording");
        return;
    }
    recorded.AddRows(int(rec.rows) - recorded.GetRowCount());
    wxPlotSource plot([&recorded]() -> WTPlugSrc* { return &recorded; });
    PlotTick tick(plot, n);
    tick.Run(recorded.GetCount());
    std::vector<double> row{1.7e9, 3.6e7, 0.0};
    for (auto _ : state) {
        // The controller's row and the poller's count are not the tick's work.
        state.PauseTiming();
        if (rec.rows + 1 >= v.size())
            state.SkipWithError("ran past the spare values");
        row[2] = v[rec.rows];
        if (!rec.file->AppendRow(WTScriptedController::kFirstStamp + int64_t(rec.rows), row) || !rec.file->Flush())
            state.SkipWithError("cannot append");
        ++rec.rows;
        recorded.AddRows(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(tick.Run(recorded.GetCount()));
    }
}

} // namespace

BENCHMARK(BM_CondenseFromMemory)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickLive)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRecording)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchratio::RunWithRatios(
        &argc, argv,
        {{"plot tick, live 1e7 vs the widget's condensation from memory", "BM_TickLive/10000000",
          "BM_CondenseFromMemory/10000000", false, 0},
         {"plot tick, recording 1e7 vs the widget's condensation from memory", "BM_TickRecording/10000000",
          "BM_CondenseFromMemory/10000000", false, 0},
         {"plot tick, live: 1e7 vs 1e6 values in view (flat)", "BM_TickLive/10000000", "BM_TickLive/1000000", false, 2.0},
         {"plot tick, recording: 1e7 vs 1e6 values in view (flat)", "BM_TickRecording/10000000",
          "BM_TickRecording/1000000", false, 2.0}});
    return 0;
}
