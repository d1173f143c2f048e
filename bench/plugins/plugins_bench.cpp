// What the four viewing plug-ins cost while the real controller measures: the simulator on a
// pseudo-terminal at one cycle a millisecond, ten values for the plot, the table and the
// display and one harmonics list for the bars, each plug-in started from the launcher as a
// user's click starts it. Each program's CPU comes from /proc/<pid>/stat (user + system time
// of all its threads) over a window of wall time, in three phases:
//   live     every window shows what comes in (the table follows the newest row);
//   still    measuring goes on, but the display is paused and the table's "follow" is off,
//            so nothing on their screens changes (the plot and the bars stay live);
//   stopped  "Stop all": nothing arrives at all, the idle cost.
// Each figure is printed as a benchmark whose manual time is the CPU time used in the window
// ("Cpu/<phase>/<program>") beside the window's wall time ("Wall/<phase>"); the ratio lines
// are the share of one core. Run it under a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_plugins
// WT_BENCH_SECONDS sets the window (default 5 s; /proc's ticks are 10 ms, so 0.2 % of a core),
// WT_BENCH_CYCLE_MS the simulator's cycle (default 1 ms). "wattora_window" is the controller's
// window thread alone (its main thread): its window shows nothing new per cycle, so it should
// cost no more while measuring than the "stopped" phase.
// The test hooks the programs run with poll their command file every 20 ms; the "stopped"
// phase shows that floor.
//
// Profile (perf record -g, the table and the display at 1 kHz). Before: the table spent most
// of its time in the grid's full redraw on every tick, also with nothing new in view (an
// appended row makes the grid repaint all cells and labels, and a new scroll range makes the
// toolkit re-allocate the scrolled area, which repaints every cell again), and in that redraw
// mostly in laying out each cell's text twice (its size for the alignment, then the drawing);
// the display spent it in repainting every line on every tick and, in every paint, in the
// toolkit building and destroying a native list widget to look up the list's default font
// and colours (wxListBox::GetClassDefaultAttributes, reached through GetFont and
// GetForegroundColour of a window without its own). After: with nothing on screen changing
// neither draws; about two thirds of what remains is the live store's reader thread, woken
// for every cycle (the same in all four plug-ins), and in the table the fitting of the column
// widths, which formats every new cell. Following at 1 kHz, the table's cost is the paint of
// the whole moving view on every tick (30 new rows a tick, more than the view holds); each
// label was laid out three times and each cell twice in it, now once.
//
// The floor, measured in the same run: after the plug-ins, four bare frames (wt_bare_frame) in
// their places and of their size go through the same three phases, each drawing the same kind
// of picture every 30 ms through the same device context (a line of 1 value a pixel column,
// 21 bars, 10 lines of text, a view of 12 rows of formatted numbers), with a reader thread
// that this process wakes for every cycle at 1 kHz and the test hooks' command poll, and
// nothing else. In "still" the text and the grid draw nothing, in "stopped" none does and no
// cycle arrives. "Cpu/bare_<phase>/bare_<picture>" is their CPU; the ratio lines
// "<plug-in> <phase> / bare_<picture>" set each plug-in against the bare frame of its picture.
#include "../BenchFourPlugins.h"
#include "../BenchPrivateRun.h"
#include "../BenchRatio.h"
#include "../bareframe/BareFrameRun.h"

#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

using Report = WTHookClient::Report;

using wtbench::kPlugins;
using wtbench::Plugin;

const char* const kPhases[] = {"live", "still", "stopped"};

long N(const Report& r, const std::string& key)
{
    return ovk::test::WTPluginProcess::Number(r, key);
}

using bareframe::CpuSeconds;

// The child of `parent` running `program` (the name the kernel keeps is cut at 15 bytes).
pid_t ChildNamed(pid_t parent, const std::string& program)
{
    DIR* d = opendir("/proc");
    if (!d)
        return -1;
    pid_t found = -1;
    while (dirent* e = readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > text.size())
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && text.substr(open + 1, close - open - 1) == program.substr(0, 15))
            found = pid;
    }
    closedir(d);
    return found;
}

struct Window
{
    double wall = 0;
    double cyclesPerSecond = 0;
    std::map<std::string, double> cpu; // program -> seconds
};

std::map<std::string, Window> g_windows;

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_plugins: %s\n", what.c_str());
    return false;
}

class Session
{
public:
    bool Start()
    {
        for (const Plugin& p : kPlugins)
            if (!wxFileExists(Env("WT_APP_DIR") + "/plugins/" + p.program))
                return Fail(std::string("not built: ") + p.program);
        ovk::KMXSimCore::Options o;
        // WT_BENCH_CYCLE_MS: the simulator's cycle (default 1 ms).
        const char* cycle = std::getenv("WT_BENCH_CYCLE_MS");
        o.cycleMs = cycle ? std::max(1, std::atoi(cycle)) : 1;
        m_firstCycles = std::max(5L, 1000L / o.cycleMs);
        m_core = std::make_unique<ovk::KMXSimCore>(o);
        if (!m_core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()))
            return Fail("no command catalogue");
        // The harmonics are measured in measuring mode 3.
        const std::string mode = ":SYST:LANG OVK\nMODE 3\n";
        m_core->Receive(mode.data(), mode.size());
        m_pty = std::make_unique<ovk::KMXSimPty>(*m_core);
        const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
        const std::string link = (tmp + "/ttyBenchPlugins").utf8_string();
        std::string error;
        if (!m_pty->Open(link, 38400, &error))
            return Fail("pty: " + error);

        m_run = std::make_unique<ProgramRun>("bench-plugins");
        // WT_BENCH_LANGUAGE: the stored user-interface language (87 is German).
        const wxString language = Env("WT_BENCH_LANGUAGE");
        m_run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") +
                         "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + wxString(link) +
                         "\nbaud=38400\n" + (language.empty() ? wxString() : "[misc]\nlanguage=" + language + "\n"));
        m_run->Start({});
        if (!m_run->WaitStarted())
            return Fail("the controller did not start");
        auto state = m_run->StateWhen([](auto& s) { return s["connected"] == "1" && s["measuringmode"] == "3"; });
        if (state["connected"] != "1")
            return Fail("the controller did not connect to the simulator");

        for (size_t i = 0; i < kPlugins.size(); ++i) {
            const Plugin& p = kPlugins[i];
            m_run->Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/" + p.program);
            // The names are translated: the plug-in's number tells that it came.
            const wxString number = wxString::Format("%zu:", 1001 + i);
            state = m_run->StateWhen([&](auto& s) { return s["plugins"].Contains(number); });
            if (!state["plugins"].Contains(number))
                return Fail(std::string(p.program) + " did not come up");
            m_hooks.push_back(std::make_unique<WTHookClient>((m_run->hooks + "/" + p.program).utf8_string()));
            m_hooks.back()->Ask("source");
            for (const std::string& r : p.requests)
                m_hooks.back()->Command("request " + r);
            const auto source = m_hooks.back()->AskUntil("source", "", [&](const Report& r) {
                return N(r, "values") >= long(p.program == std::string("plugin_orders") ? 1 : p.requests.size());
            });
            if (N(source, "values") <= 0)
                return Fail(std::string(p.program) + " got no values");
            m_hooks.back()->Command(
                wxString::Format("size 400 480 %d %d", 480 + int(i % 2) * 400, int(i / 2) * 510).utf8_string());
            m_pids.push_back(ChildNamed(m_run->Pid(), p.program));
            if (m_pids.back() <= 0)
                return Fail(std::string("no process for ") + p.program);
        }
        m_run->Command("1006"); // Start all
        for (size_t i = 0; i < kPlugins.size(); ++i) {
            const long first = m_firstCycles;
            const auto r =
                m_hooks[i]->AskUntil("source", "", [first](const Report& r) { return N(r, "count") >= first; });
            if (N(r, "count") < first)
                return Fail(std::string(kPlugins[i].program) + " receives no cycles");
        }
        return true;
    }

    void Measure(const std::string& phase, double seconds)
    {
        if (phase == "still") {
            m_hooks[2]->Command("check 6007 1"); // "Pause display"
            m_hooks[3]->Command("follow 0");
        } else if (phase == "stopped") {
            m_run->Command("1007"); // Stop all
            for (auto& h : m_hooks)
                h->AskUntil("source", "", [](const Report& r) { return N(r, "running") == 0; });
        }
        // Settle: what the switch itself redraws is not part of the phase.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const long before = Count();
        std::vector<double> start;
        for (pid_t pid : m_pids)
            start.push_back(CpuSeconds(pid));
        const double controllerStart = CpuSeconds(m_run->Pid());
        const double windowStart = bareframe::WindowThreadCpuSeconds(m_run->Pid());
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        Window& w = g_windows[phase];
        for (size_t i = 0; i < m_pids.size(); ++i)
            w.cpu[kPlugins[i].program] = CpuSeconds(m_pids[i]) - start[i];
        w.cpu["wattora"] = CpuSeconds(m_run->Pid()) - controllerStart;
        w.cpu["wattora_window"] = bareframe::WindowThreadCpuSeconds(m_run->Pid()) - windowStart;
        w.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        w.cyclesPerSecond = double(Count() - before) / w.wall;
        // With WT_SCREENSHOT_DIR set, each window leaves a picture of the phase there.
        if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
            const std::string suffix = Env("WT_SCREENSHOT_SUFFIX").utf8_string();
            const char* reports[] = {"plot", "harm", "display", "grid"};
            for (size_t i = 0; i < m_hooks.size(); ++i) {
                m_hooks[i]->Command("screenshot " + std::string(dir) + "/bench_" + kPlugins[i].program + "_" + phase +
                                    suffix + ".png");
                m_hooks[i]->Ask(reports[i]);
            }
        }
    }

    int Quit() { return m_run ? m_run->QuitAndWait() : 0; }

private:
    // Records the table holds: the cycles that reached the plug-ins.
    long Count() { return N(m_hooks[3]->Ask("source"), "count"); }

    std::unique_ptr<ovk::KMXSimCore> m_core;
    std::unique_ptr<ovk::KMXSimPty> m_pty;
    std::unique_ptr<ProgramRun> m_run;
    std::vector<std::unique_ptr<WTHookClient>> m_hooks;
    std::vector<pid_t> m_pids;
    long m_firstCycles = 1000; // a second's worth, before the phases
};

// The same four pictures drawn by bare frames (wt_bare_frame) in the plug-ins' places, after
// them: each with a reader that this process wakes every cycle at 1 kHz and the test hooks'
// poll, so that what the plug-ins spend beyond the least their pictures cost shows.
struct Bare
{
    const char* name;
    const char* mode;
    int count;
    const char* plugin; // the plug-in it stands beside
};

// A cycle of the bare frames' block: the ten values, then the harmonics 0 to 20.
constexpr int kTenValues = 10, kHarmonics = 21;

const Bare kBare[] = {
    {"bare_line", "line", kTenValues, "plugin_curves"},
    {"bare_bars", "bars", kHarmonics, "plugin_orders"},
    {"bare_text", "text", kTenValues, "plugin_readout"},
    {"bare_grid", "grid", kTenValues, "plugin_grid"},
};

std::string BarePhase(const std::string& phase)
{
    return "bare_" + phase;
}

class BareSession
{
public:
    bool Start()
    {
        if (!m_writer.Create(int(std::size(kBare)), kTenValues + kHarmonics))
            return Fail("no block for the bare frames");
        for (size_t i = 0; i < std::size(kBare); ++i) {
            bareframe::Frame::Options o;
            o.mode = kBare[i].mode;
            o.count = kBare[i].count;
            o.first = kBare[i].count == kHarmonics ? kTenValues : 0;
            o.x = 480 + int(i % 2) * 400;
            o.y = int(i / 2) * 510;
            o.pair = m_writer.FirstPair() + int(i);
            m_frames.push_back(std::make_unique<bareframe::Frame>());
            if (!m_frames.back()->Start(WT_BENCH_BARE_FRAME, o))
                return Fail("wt_bare_frame did not start");
        }
        // What the simulator sends: a fast swing of each value, the harmonics near the top of the chart.
        m_writer.Start([](int64_t stamp, std::vector<double>& v) {
            const double t = 2 * M_PI * double(stamp) / 18.0;
            for (int k = 0; k < kTenValues; ++k)
                v[size_t(k)] = (k < 5 ? 41.9 : 65.5) + 0.5 * (k % 5) + 1.9 * std::sin(t + 0.1 * k);
            for (int h = 0; h < kHarmonics; ++h)
                v[size_t(kTenValues + h)] = 200.0 + 20.0 * std::sin(t + h);
        });
        return true;
    }

    // The same switches as the plug-ins': in "still" the text and the grid stop drawing, in
    // "stopped" nothing arrives and nothing is drawn.
    void Measure(const std::string& phase, double seconds)
    {
        if (phase == "still") {
            m_frames[2]->Command("mode idle");
            m_frames[3]->Command("mode idle");
        } else if (phase == "stopped") {
            m_writer.Stop();
            for (auto& f : m_frames)
                f->Command("mode idle");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (size_t i = 0; i < m_frames.size(); ++i)
            if (!m_frames[i]->Running())
                std::fprintf(stderr, "bench_plugins: %s ended\n", kBare[i].name);
        const long before = m_writer.Cycles();
        std::vector<double> start;
        for (auto& f : m_frames)
            start.push_back(CpuSeconds(f->Pid()));
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        Window& w = g_windows[BarePhase(phase)];
        for (size_t i = 0; i < m_frames.size(); ++i)
            w.cpu[kBare[i].name] = CpuSeconds(m_frames[i]->Pid()) - start[i];
        w.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        w.cyclesPerSecond = double(m_writer.Cycles() - before) / w.wall;
        if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
            for (size_t i = 0; i < m_frames.size(); ++i)
                m_frames[i]->Command("screenshot " + std::string(dir) + "/bench_" + kBare[i].name + "_" + phase + ".png");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

    void Stop()
    {
        m_writer.Stop();
        m_frames.clear();
    }

private:
    bareframe::Writer m_writer;
    std::vector<std::unique_ptr<bareframe::Frame>> m_frames;
};

std::string RunName(const std::string& name)
{
    return name + "/iterations:1/manual_time";
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!std::getenv("WT_APP_DIR"))
        setenv("WT_APP_DIR", WT_BENCH_APP_DIR, 1);
    const benchrun::PrivateRun run("b");
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_plugins: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    const char* s = std::getenv("WT_BENCH_SECONDS");
    const double seconds = s ? std::max(1.0, std::atof(s)) : 5.0;

    Session session;
    if (!session.Start())
        return 1;
    for (const char* phase : kPhases)
        session.Measure(phase, seconds);
    session.Quit();
    BareSession bare;
    if (!bare.Start())
        return 1;
    for (const char* phase : kPhases)
        bare.Measure(phase, seconds);
    bare.Stop();

    std::deque<std::string> names; // kept in place for the rules' pointers
    std::vector<benchratio::Rule> rules;
    std::vector<std::string> phases(std::begin(kPhases), std::end(kPhases));
    for (const char* phase : kPhases)
        phases.push_back(BarePhase(phase));
    for (const std::string& phase : phases) {
        const Window& w = g_windows[phase];
        const std::string wall = "Wall/" + phase;
        benchmark::RegisterBenchmark(wall.c_str(), [w](benchmark::State& st) {
            for (auto _ : st)
                st.SetIterationTime(w.wall);
            st.counters["cycles_per_s"] = w.cyclesPerSecond;
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        names.push_back(RunName(wall));
        const size_t wallName = names.size() - 1;
        for (const auto& [program, cpu] : w.cpu) {
            const std::string name = "Cpu/" + phase + "/" + program;
            const double t = std::max(cpu, 1e-6);
            benchmark::RegisterBenchmark(name.c_str(), [t](benchmark::State& st) {
                for (auto _ : st)
                    st.SetIterationTime(t);
            })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
            names.push_back(program + " " + phase + ": share of one core");
            names.push_back(RunName(name));
            // The goals of the table and the display; the others are shown for information.
            double goal = 0;
            if (program == "plugin_grid" || program == "plugin_readout")
                goal = phase == "live" ? 0.03 : 0.005;
            rules.push_back({names[names.size() - 2].c_str(), names.back().c_str(), names[wallName].c_str(),
                             false, goal});
        }
    }
    // Each plug-in against the bare frame of its picture, both as shares of their windows.
    for (const char* phase : kPhases)
        for (const Bare& b : kBare) {
            const Window &p = g_windows[phase], &q = g_windows[BarePhase(phase)];
            if (p.wall <= 0 || q.wall <= 0)
                continue;
            names.push_back(std::string(b.plugin) + " " + phase + " / " + b.name + " (same picture + reader + hook poll)");
            names.push_back(RunName("Cpu/" + std::string(phase) + "/" + b.plugin));
            names.push_back(RunName("Cpu/" + BarePhase(phase) + "/" + b.name));
            rules.push_back({names[names.size() - 3].c_str(), names[names.size() - 2].c_str(), names.back().c_str(), false,
                             0, p.wall / q.wall});
        }
    benchratio::RunWithRatios(&argc, argv, rules);
    return 0;
}
