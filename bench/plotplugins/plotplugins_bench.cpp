// The plot and harmonics plug-ins' CPU while a measurement runs at 1 kHz: the real programs
// under the display (run under xvfb-run), fed cycle by cycle through the real shared memory
// and semaphores by a scripted controller in this process, their user + system time read
// from /proc/<pid>/stat over a window of a few seconds. Each case is one window; its "time"
// is the CPU the plug-in used in it, its limit the budget for that window (3 % of a core while
// what is on screen changes, 0.5 % while nothing does), so a ratio at or below 1 meets it.
//
// Cases: the plot following the newest value (its view moves every tick); the plot looking at
// old values while new ones arrive outside its view; the harmonics chart with 10 harmonics
// that change every cycle; the same with values that stay put; and, for the floor, each
// program connected but without values.
//
// Before, every refresh tick (some 33 a second) drew the whole picture again and copied it
// to the screen, whether anything had changed or not: the plot took 16-19 % of a core and
// the harmonics chart 11 %, the same with nothing changing on screen. Now a tick draws only
// a picture whose inputs changed (the view, the scale, the size, the style, the painter,
// the columns' pixels), the background with the y ruler and the x ruler are kept in
// bitmaps of their own until what they show changes, the line is filled as the rows each
// pixel column shows (no stroke, no joins), and the scroll bar, the hint and the information strip are set only when they
// change.
//
// Profile (perf record --call-graph dwarf on the plug-in), after: following at 1 kHz with the
// scale fitted to the values in view, the scale changes every tick (the newest value is
// nearly always a new extreme of the view), so the whole picture is drawn anew: a picture
// kept and shifted left would never apply here. Of that, cairo building one polygon per dot
// of the dotted help lines was some 15 %, the paint device contexts looking up the theme's
// default font and colours some 5 % and measuring the same longest y label again some 4 %;
// the help lines are now copied from a strip drawn once per pen and length, the defaults
// kept and the label's width remembered. What is left is mostly cairo rasterising the
// antialiased line (some 30 %), the copy to the screen (some 8 %), the framework's reader
// thread (some 10 %) and the main loop's idle processing. With nothing changing, what
// remains is the framework's reader thread waking for every cycle at 1 kHz (some 40 % of the
// samples, in the live store's wait for the next cycle), idle-event processing and, under
// test only, the hooks' command poll (some 9 %). The hint asked the display for the pointer
// every tick (three X round trips) and the plot condensed an unchanged view again; a tick now
// takes the pointer's last place until an event can have moved it, and keeps the columns of a
// view whose values did not change.
//
// The floor, measured in the same run (BM_Bare, wt_bare_frame): a frame of the plug-in's size
// whose 30 ms tick draws the same kind of picture through the same device context, with
// nothing else than what a plug-in cannot leave out, each part on its own: the frame and its
// tick alone, plus a reader thread that this process wakes for every cycle at 1 kHz through a
// semaphore pair of the live-value block, plus the test hooks' 20 ms command poll. The ratio
// lines "plug-in / bare ..." set each case against the bare frame with the same parts (the
// plot following against the line, the chart against the bars, the still and empty cases
// against the frame drawing nothing); "bare ...: CPU / 3 %" shows whether the budget lies
// above that floor at all. It does not: the bare line alone already spends more than 3 %
// at the plot's size, and the bare frame drawing nothing more than 0.5 % (bench/README.md has
// the figures). Its profile (perf record -g, the line alone) is the toolkit's throughout:
// cairo some 23 %, pango and harfbuzz laying out the labels 14 %, GTK, GDK, GLib and GObject
// 29 %, the kernel 11 % (the X connection), allocations and copies 11 %, wxWidgets 8 %, its
// own drawing code 1 %.
#include "bench/BenchPrivateRun.h"
#include "bench/BenchRatio.h"
#include "bench/bareframe/BareFrameRun.h"
#include "tests/support/WTPluginTestSteps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using namespace ovk;
using namespace ovk::test;

namespace {

constexpr double kWindowSeconds = 4.0;
constexpr int kCycleUs = 1000; // 1 kHz
constexpr int kHarmonics = 10;

using bareframe::CpuSeconds;

// One plug-in program with the controller's side of its link. The program's own pid is the
// newest child of this process.
class Run : public WTPluginTest
{
public:
    explicit Run(const char* program) : WTPluginTest(program) {}
    void TestBody() override {}

    bool Begin(const std::vector<WTRequest>& list)
    {
        if (!c.Listen())
            return false;
        p = std::make_unique<WTPluginProcess>(m_program + "-bench");
        std::vector<std::string> args{"-p", std::to_string(c.GetPort())};
        p->Start(m_program, args);
        if (!c.Accept())
            return false;
        Greet(WTPROTOCOL_SHAREDMEMORY);
        if (list.empty())
            return true;
        StartLive(list);
        return !::testing::Test::HasFatalFailure();
    }

    pid_t Pid() const { return m_pid; }
    void SetPid(pid_t pid) { m_pid = pid; }

    // Publishes a cycle every millisecond for the window and returns the program's CPU in it.
    double Measure(int& cycle, const std::function<std::vector<double>(int)>& values)
    {
        const double before = CpuSeconds(m_pid);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kWindowSeconds)) {
            if (values) {
                std::vector<double> v = values(cycle);
                Publish(cycle++, v);
            }
            next += std::chrono::microseconds(kCycleUs);
            std::this_thread::sleep_until(next);
        }
        return CpuSeconds(m_pid) - before;
    }

    void End() { CloseFromController(); }
    using WTPluginTest::p;
    using WTPluginTest::Stop;

    pid_t m_pid = -1;
};

// The pid of the newest plugin_<name> process whose parent is this one.
pid_t ChildPid(const std::string& program)
{
    const std::string self = std::to_string(getpid());
    pid_t found = -1;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && program.rfind(text.substr(open + 1, close - open - 1), 0) == 0)
            found = std::max<pid_t>(found, std::stoi(name));
    }
    return found;
}

double Urms(int i)
{
    return 230.0 + 10.0 * std::sin(i / 200.0) + std::fmod(i * 0.37, 1.0);
}

double Harmonic(int i, int h, bool changing)
{
    return 230.0 / (h + 1) * (changing ? 0.5 + 0.5 * std::fabs(std::sin(i / 50.0 + h)) : 1.0);
}

void Report(benchmark::State& state, double cpu)
{
    state.SetIterationTime(cpu);
    state.counters["cpu_pct"] = 100.0 * cpu / kWindowSeconds;
}

using Values = std::function<std::vector<double>(int)>;

// With WT_SCREENSHOT_DIR set, each case leaves a picture of its window there, named after it.
void Screenshot(const std::string& name, const std::function<void(const std::string&)>& take)
{
    const char* dir = std::getenv("WT_SCREENSHOT_DIR");
    if (!dir)
        return;
    take(std::string(dir) + "/bench_" + name + ".png");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// Starts the program with the request (without values: connected and idle), lets it settle
// on the first values (they set the scale), turns follow off when asked (the view then stays
// on the values it shows), then measures one window per iteration.
void RunCase(benchmark::State& state, const char* name, const char* program, const WTRequest& request,
             const Values& values, bool followOff)
{
    Run run(program);
    if (!run.Begin(values ? std::vector<WTRequest>{request} : std::vector<WTRequest>{})) {
        state.SkipWithError("plug-in did not start");
        return;
    }
    run.SetPid(ChildPid(program));
    int cycle = 0;
    run.Measure(cycle, values);
    if (followOff) {
        run.p->Command("check 6004 0");
        run.Measure(cycle, values);
    }
    // The plot's own counts of what it drew over the measured window, per second: the plot
    // window's paints, the hint's, the information strip's, and the scroll bar's settings.
    const bool plot = std::string(program) == "plugin_curves";
    WTPluginProcess::Report before;
    if (plot)
        before = run.p->Ask("plot");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        Report(state, run.Measure(cycle, values));
    if (plot) {
        const WTPluginProcess::Report after = run.p->Ask("plot");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const char* key : {"paints", "hintpaints", "infopaints", "scrollsets"})
            state.counters[std::string(key) + "_per_s"] =
                (WTPluginProcess::Number(after, key) - WTPluginProcess::Number(before, key)) / seconds;
    }
    Screenshot(name, [&](const std::string& path) { run.p->Command("screenshot " + path); });
    if (values)
        run.Stop();
    run.End();
}

// The plot: following the newest value (the view moves every tick), looking at old values,
// or without values.
void BM_Plot(benchmark::State& state, int mode)
{
    const Values values = [](int i) { return std::vector<double>{Urms(i)}; };
    const char* const names[] = {"plot_follow", "plot_old", "plot_novalues"};
    RunCase(state, names[mode], "plugin_curves", WTScriptedController::MakeRequest("Urms", 1), mode == 2 ? nullptr : values,
            mode == 1);
}

// The harmonics chart: 10 harmonics that change every cycle, that stay put, or none.
void BM_Harmonics(benchmark::State& state, int mode)
{
    const Values values = [mode](int i) {
        std::vector<double> v(kHarmonics);
        for (int h = 0; h < kHarmonics; ++h)
            v[h] = Harmonic(i, h, mode == 0);
        return v;
    };
    const char* const names[] = {"harmonics_changing", "harmonics_steady", "harmonics_novalues"};
    RunCase(state, names[mode], "plugin_orders", WTScriptedController::MakeRequest("Uh", 1, 0, kHarmonics - 1),
            mode == 2 ? nullptr : values, false);
}

// The least a plug-in must do for the same picture (wt_bare_frame), each part on its own: the
// frame's tick drawing, the reader thread woken every cycle by this process, writing at 1 kHz
// what the plug-in beside it gets, and the test hooks' command poll.
struct Bare
{
    const char* mode;
    int width, height;
    bool reader, hooks, values;
};

void BM_Bare(benchmark::State& state, Bare b)
{
    const bool bars = b.mode == std::string("bars");
    const int count = bars ? kHarmonics : 1;
    bareframe::Writer writer;
    if (!writer.Create(1, count)) {
        state.SkipWithError("no block for the bare frame");
        return;
    }
    bareframe::Frame frame;
    bareframe::Frame::Options o;
    o.mode = b.mode;
    o.count = count;
    o.width = b.width;
    o.height = b.height;
    o.pair = b.reader ? writer.FirstPair() : -1;
    o.hooks = b.hooks;
    if (!frame.Start(WT_BENCH_BARE_FRAME, o)) {
        state.SkipWithError("wt_bare_frame did not start");
        return;
    }
    if (b.values)
        writer.Start([bars](int64_t stamp, std::vector<double>& v) {
            for (size_t k = 0; k < v.size(); ++k)
                v[k] = bars ? Harmonic(int(stamp), int(k), true) : Urms(int(stamp));
        });
    // As long as the plug-ins' cases settle.
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    if (!frame.Running()) {
        state.SkipWithError("wt_bare_frame ended");
        return;
    }
    for (auto _ : state) {
        const double before = CpuSeconds(frame.Pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
        Report(state, CpuSeconds(frame.Pid()) - before);
    }
    if (b.hooks)
        Screenshot(std::string("bare_") + b.mode + (b.reader ? "_reader" : ""),
                   [&](const std::string& path) { frame.Command("screenshot " + path); });
    writer.Stop();
    frame.Stop();
}

// The plug-ins' window sizes in this benchmark (no size asked: each program's first size).
constexpr int kPlotWidth = 600, kPlotHeight = 400;
constexpr int kHarmWidth = 400, kHarmHeight = 250;

// The budgets as times for the ratio lines.
void BM_Budget(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(kWindowSeconds * 0.03);
}

} // namespace

BENCHMARK_CAPTURE(BM_Plot, Follow, 0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plot, OldData, 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plot, NoValues, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Harmonics, Changing, 0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Harmonics, Steady, 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Harmonics, NoValues, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, LineReaderHooks, Bare{"line", kPlotWidth, kPlotHeight, true, true, true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, LineReader, Bare{"line", kPlotWidth, kPlotHeight, true, false, true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, Line, Bare{"line", kPlotWidth, kPlotHeight, false, false, false})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, BarsReaderHooks, Bare{"bars", kHarmWidth, kHarmHeight, true, true, true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, IdleReaderHooks, Bare{"idle", kPlotWidth, kPlotHeight, true, true, true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, IdleReader, Bare{"idle", kPlotWidth, kPlotHeight, true, false, true})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, IdleHooks, Bare{"idle", kPlotWidth, kPlotHeight, false, true, false})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bare, Idle, Bare{"idle", kPlotWidth, kPlotHeight, false, false, false})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Budget)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!std::getenv("WT_APP_DIR"))
        ::setenv("WT_APP_DIR", WT_BENCH_APP_DIR, 1);
    // Shared-memory names and files of its own, as the tests have (tests/isolate), so that
    // tests running beside it never meet its controller.
    const benchrun::PrivateRun run("b");
    const double idle = 0.5 / 3.0; // 0.5 % of a core against the 3 % budget
    benchratio::RunWithRatios(&argc, argv,
                              {
                                  {"plot, following, 1 kHz: CPU / 3 % of a core", "BM_Plot/Follow/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 1.0},
                                  {"plot, old values in view: CPU / 0.5 %", "BM_Plot/OldData/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 1.0, idle},
                                  {"plot, no values: CPU / 0.5 %", "BM_Plot/NoValues/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 0, idle},
                                  {"harmonics, 10 changing, 1 kHz: CPU / 3 %", "BM_Harmonics/Changing/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 1.0},
                                  {"harmonics, 10 steady: CPU / 0.5 %", "BM_Harmonics/Steady/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 1.0, idle},
                                  {"harmonics, no values: CPU / 0.5 %", "BM_Harmonics/NoValues/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 0, idle},
                                  // The least the same pictures cost, and the plug-ins against it.
                                  {"bare line + reader + hooks: CPU / 3 %", "BM_Bare/LineReaderHooks/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 0},
                                  {"bare bars + reader + hooks: CPU / 3 %", "BM_Bare/BarsReaderHooks/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 0},
                                  {"bare idle + reader + hooks: CPU / 0.5 %", "BM_Bare/IdleReaderHooks/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 0, idle},
                                  {"bare idle + hooks: CPU / 0.5 %", "BM_Bare/IdleHooks/iterations:1/manual_time",
                                   "BM_Budget/iterations:1/manual_time", false, 0, idle},
                                  {"plot following / bare line + reader + hooks", "BM_Plot/Follow/iterations:1/manual_time",
                                   "BM_Bare/LineReaderHooks/iterations:1/manual_time", false, 0},
                                  {"plot old values / bare idle + reader + hooks", "BM_Plot/OldData/iterations:1/manual_time",
                                   "BM_Bare/IdleReaderHooks/iterations:1/manual_time", false, 0},
                                  {"plot no values / bare idle + hooks", "BM_Plot/NoValues/iterations:1/manual_time",
                                   "BM_Bare/IdleHooks/iterations:1/manual_time", false, 0},
                                  {"harmonics changing / bare bars + reader + hooks", "BM_Harmonics/Changing/iterations:1/manual_time",
                                   "BM_Bare/BarsReaderHooks/iterations:1/manual_time", false, 0},
                                  {"harmonics steady / bare idle + reader + hooks", "BM_Harmonics/Steady/iterations:1/manual_time",
                                   "BM_Bare/IdleReaderHooks/iterations:1/manual_time", false, 0},
                                  {"harmonics no values / bare idle + hooks", "BM_Harmonics/NoValues/iterations:1/manual_time",
                                   "BM_Bare/IdleHooks/iterations:1/manual_time", false, 0},
                              });
    return 0;
}
