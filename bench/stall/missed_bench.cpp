// The cycles the four viewing plug-ins miss on a busy desktop: the real controller measures the
// simulator on a pseudo-terminal at a cycle of 1, 20 and 100 ms, the four plug-ins started from
// the launcher as a user's click starts them, while this process keeps the machine busy
// (WT_BENCH_LOAD threads spinning, default 8, so the load average is about that much above
// the machine's own) and the plot's window is held busy reading its whole store for 200 ms
// out of every 500 (as a plot fitting a long run is). The controller counts each pair's cycles
// taken and missed (its state's "pairs"); over each window the benchmark prints, per plug-in,
// the share of the cycles it missed:
//   Missed/<cycle>ms/<program>   manual time = missed cycles / cycles written, in per mille
//                                (1 ms of "time" = 1 per mille)
// and the controller's "fell behind" rows of that window. Run it under a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_missed
// WT_BENCH_SECONDS sets each window (default 600 s, the ten minutes of the goal);
// WT_BENCH_CYCLES the cycles in ms (default "1,20,100").
#include "../BenchFourPlugins.h"
#include "../BenchPrivateRun.h"

#include "tests/support/WTBusyCores.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

using Report = WTHookClient::Report;

using wtbench::kPlugins;
using wtbench::Plugin;

long N(const Report& r, const std::string& key)
{
    return ovk::test::WTPluginProcess::Number(r, key);
}

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_missed: %s\n", what.c_str());
    return false;
}

struct Counts
{
    unsigned long long taken = 0, missed = 0, cycles = 0;
};

// "number:taken:missed:longest:cycles;" for each pair of the run, in the order of the plug-ins.
std::vector<Counts> ParsePairs(const wxString& pairs)
{
    std::vector<Counts> out;
    for (const wxString& one : wxStringTokenize(pairs, ";")) {
        const wxArrayString f = wxStringTokenize(one, ":");
        Counts c;
        if (f.size() >= 3 && f[1].ToULongLong(&c.taken) && f[2].ToULongLong(&c.missed)) {
            if (f.size() >= 5)
                f[4].ToULongLong(&c.cycles);
            out.push_back(c);
        }
    }
    return out;
}

struct Result
{
    int cycleMs;
    std::string program;
    double perMille;
    Counts counts;
};

std::vector<Result> g_results;

bool RunOne(int cycleMs, double seconds, int load)
{
    for (const Plugin& p : kPlugins)
        if (!wxFileExists(Env("WT_APP_DIR") + "/plugins/" + p.program))
            return Fail(std::string("not built: ") + p.program);
    ovk::KMXSimCore::Options o;
    o.cycleMs = cycleMs;
    ovk::KMXSimCore core(o);
    if (!core.LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()))
        return Fail("no command catalogue");
    const std::string mode = ":SYST:LANG OVK\nMODE 3\n"; // the harmonics need mode 3
    core.Receive(mode.data(), mode.size());
    ovk::KMXSimPty pty(core);
    const std::string link = (Env("TMPDIR") + wxString::Format("/ttyBenchMissed%d", cycleMs)).utf8_string();
    std::string error;
    if (!pty.Open(link, 38400, &error))
        return Fail("pty: " + error);
    ProgramRun run(wxString::Format("bench-missed-%d", cycleMs));
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" +
                  wxString(link) + "\nbaud=38400\n");
    run.Start({});
    if (!run.WaitStarted())
        return Fail("the controller did not start");
    auto state = run.StateWhen([](auto& s) { return s["connected"] == "1" && s["measuringmode"] == "3"; });
    if (state["connected"] != "1")
        return Fail("the controller did not connect to the simulator");
    std::vector<std::unique_ptr<WTHookClient>> hooks;
    for (size_t i = 0; i < kPlugins.size(); ++i) {
        const Plugin& p = kPlugins[i];
        run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/" + p.program);
        const wxString number = wxString::Format("%zu:", 1001 + i);
        state = run.StateWhen([&](auto& s) { return s["plugins"].Contains(number); });
        if (!state["plugins"].Contains(number))
            return Fail(std::string(p.program) + " did not come up");
        hooks.push_back(std::make_unique<WTHookClient>((run.hooks + "/" + p.program).utf8_string()));
        hooks.back()->Ask("source");
        for (const std::string& r : p.requests)
            hooks.back()->Command("request " + r);
        if (N(hooks.back()->AskUntil("source", "", [](const Report& r) { return N(r, "values") > 0; }), "values") <= 0)
            return Fail(std::string(p.program) + " got no values");
    }
    run.Command("1006"); // Start all
    for (size_t i = 0; i < kPlugins.size(); ++i)
        if (N(hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 10; }), "count") < 10)
            return Fail(std::string(kPlugins[i].program) + " receives no cycles");

    auto keptBack = [&run] {
        unsigned long long n = 0;
        run.State()["handover"].BeforeFirst(' ').ToULongLong(&n);
        return n;
    };
    const unsigned long long keptBefore = keptBack();
    const long sentBefore = core.GetCycleCount();
    const std::vector<Counts> before = ParsePairs(run.State()["pairs"]);
    const size_t logBefore = run.Stdout().utf8_string().size();
    {
        const wttest::BusyCores busy(unsigned(std::max(load, 0)));
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            hooks[0]->Command("hold 200");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    const std::vector<Counts> after = ParsePairs(run.State()["pairs"]);
    const long sent = core.GetCycleCount() - sentBefore;
    // A cycle written for nobody (kept back while a reader still copied the block it would go
    // into) is lost to every plug-in and counted as each one's miss.
    std::printf("%d ms: the simulator sent %ld cycles, %llu were written for nobody (%llu before, as the plug-ins "
                "took their first cycles)\n",
                cycleMs, sent, keptBack() - keptBefore, keptBefore);
    if (before.size() != kPlugins.size() || after.size() != kPlugins.size())
        return Fail("the controller's pairs changed during the window");
    for (size_t i = 0; i < kPlugins.size(); ++i) {
        Counts d{after[i].taken - before[i].taken, after[i].missed - before[i].missed,
                 after[i].cycles - before[i].cycles};
        const double all = double(d.taken + d.missed);
        g_results.push_back({cycleMs, kPlugins[i].program, all > 0 ? 1000.0 * double(d.missed) / all : 0, d});
    }
    const std::string out = run.Stdout().utf8_string();
    std::istringstream log(out.substr(std::min(logBefore, out.size())));
    for (std::string line; std::getline(log, line);)
        if (line.find("fell behind") != std::string::npos)
            std::printf("%d ms: %s\n", cycleMs, line.c_str());
    run.Command("1007");
    return run.QuitAndWait() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!std::getenv("WT_APP_DIR"))
        setenv("WT_APP_DIR", WT_BENCH_APP_DIR, 1);
    const benchrun::PrivateRun privateRun("m");
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_missed: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    const char* s = std::getenv("WT_BENCH_SECONDS");
    const double seconds = s ? std::max(1.0, std::atof(s)) : 600.0;
    const char* l = std::getenv("WT_BENCH_LOAD");
    const int load = l ? std::max(0, std::atoi(l)) : 8;
    const char* c = std::getenv("WT_BENCH_CYCLES");
    for (const wxString& ms : wxStringTokenize(c ? c : "1,20,100", ",")) {
        long cycle = 0;
        if (!ms.ToLong(&cycle) || cycle <= 0 || !RunOne(int(cycle), seconds, load))
            return 1;
    }
    for (const Result& r : g_results) {
        std::printf("%d ms %s: %llu taken, %llu missed (%.2f %%) of the controller's %llu cycles\n", r.cycleMs,
                    r.program.c_str(), r.counts.taken, r.counts.missed, r.perMille / 10, r.counts.cycles);
        const double t = std::max(r.perMille, 1e-3) / 1000.0;
        benchmark::RegisterBenchmark(("Missed/" + std::to_string(r.cycleMs) + "ms/" + r.program).c_str(),
                                     [t](benchmark::State& st) {
                                         for (auto _ : st)
                                             st.SetIterationTime(t);
                                     })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
