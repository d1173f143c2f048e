// The soak's stall figure in a run of a few minutes: the real controller measures the simulator
// on a pseudo-terminal at one cycle a millisecond for the four viewing plug-ins, each started
// from the launcher as a user's click starts it, first live (through the shared memory), then
// while a recording runs (the plug-ins follow the growing file). One thread per plug-in asks
// it for its record count through its test hooks, one after the other as fast as it answers;
// a thread of this process reads the simulator's count of cycles sent every millisecond.
//   Stall/<phase>/all      the longest time in which no plug-in's count grew (all four stood
//                          still together) while the simulator sent;
//   Stall/<phase>/<program> the longest time that plug-in's count stood still;
//   Gap/<phase>/stream     the longest time the simulator sent nothing (the instrument's gap).
// The ratio lines set each stall against the stream's gap: 1 is the floor (a plug-in cannot
// move while nothing comes), and what lies above it is held up between the instrument and the
// windows. A count is only known when the plug-in answers, so every figure includes the time
// of one answer of the hooks (they poll every 20 ms); a window whose GUI thread is held shows
// as standing still, as it does to a person. Run it under a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_stall
// WT_BENCH_SECONDS sets each phase (default 90 s).
#include "../BenchFourPlugins.h"
#include "../BenchPrivateRun.h"
#include "../BenchRatio.h"

#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

using Report = WTHookClient::Report;
using Clock = std::chrono::steady_clock;

using wtbench::kPlugins;
using wtbench::Plugin;

long N(const Report& r, const std::string& key)
{
    return ovk::test::WTPluginProcess::Number(r, key);
}

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_stall: %s\n", what.c_str());
    return false;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The longest time between two moments of `times` (sorted), the window's ends included.
double LongestGap(std::vector<Clock::time_point> times, Clock::time_point from, Clock::time_point to)
{
    std::sort(times.begin(), times.end());
    double longest = 0;
    Clock::time_point last = from;
    for (Clock::time_point t : times) {
        longest = std::max(longest, Ms(t - last));
        last = t;
    }
    return std::max(longest, Ms(to - last));
}

struct Phase
{
    double seconds = 0;
    double all = 0;
    double stream = 0;
    std::map<std::string, double> each;
};

std::map<std::string, Phase> g_phases;

class Session
{
public:
    bool Start()
    {
        for (const Plugin& p : kPlugins)
            if (!wxFileExists(Env("WT_APP_DIR") + "/plugins/" + p.program))
                return Fail(std::string("not built: ") + p.program);
        ovk::KMXSimCore::Options o;
        o.cycleMs = 1;
        m_core = std::make_unique<ovk::KMXSimCore>(o);
        if (!m_core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()))
            return Fail("no command catalogue");
        const std::string mode = ":SYST:LANG OVK\nMODE 3\n"; // the harmonics need mode 3
        m_core->Receive(mode.data(), mode.size());
        m_pty = std::make_unique<ovk::KMXSimPty>(*m_core);
        const std::string link = (Env("TMPDIR") + "/ttyBenchStall").utf8_string();
        std::string error;
        if (!m_pty->Open(link, 38400, &error))
            return Fail("pty: " + error);
        m_run = std::make_unique<ProgramRun>("bench-stall");
        m_run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") +
                         "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + wxString(link) +
                         "\nbaud=38400\n");
        m_run->Start({});
        if (!m_run->WaitStarted())
            return Fail("the controller did not start");
        auto state = m_run->StateWhen([](auto& s) { return s["connected"] == "1" && s["measuringmode"] == "3"; });
        if (state["connected"] != "1")
            return Fail("the controller did not connect to the simulator");
        for (size_t i = 0; i < kPlugins.size(); ++i) {
            const Plugin& p = kPlugins[i];
            m_run->Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/" + p.program);
            const wxString number = wxString::Format("%zu:", 1001 + i);
            state = m_run->StateWhen([&](auto& s) { return s["plugins"].Contains(number); });
            if (!state["plugins"].Contains(number))
                return Fail(std::string(p.program) + " did not come up");
            m_hooks.push_back(std::make_unique<WTHookClient>((m_run->hooks + "/" + p.program).utf8_string()));
            m_hooks.back()->Ask("source");
            for (const std::string& r : p.requests)
                m_hooks.back()->Command("request " + r);
            if (N(m_hooks.back()->AskUntil("source", "", [](const Report& r) { return N(r, "values") > 0; }),
                  "values") <= 0)
                return Fail(std::string(p.program) + " got no values");
            m_hooks.back()->Command(
                wxString::Format("size 400 480 %d %d", 480 + int(i % 2) * 400, int(i / 2) * 510).utf8_string());
        }
        m_run->Command("1006"); // Start all
        for (size_t i = 0; i < kPlugins.size(); ++i)
            if (N(m_hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 1000; }),
                  "count") < 1000)
                return Fail(std::string(kPlugins[i].program) + " receives no cycles");
        return true;
    }

    bool StartRecording()
    {
        const wxString path = Env("TMPDIR") + "/bench-stall.wtr";
        m_run->Answer("file:" + path);
        m_run->Command("recordingcomment stall");
        m_run->Command("1012");
        if (m_run->WaitForState("mode", "3")["mode"] != "3")
            return Fail("the recording did not start");
        for (size_t i = 0; i < m_hooks.size(); ++i)
            if (m_hooks[i]->AskUntil("source", "", [&](const Report& r) {
                    return wxString::FromUTF8(ovk::test::WTPluginProcess::First(r, "name")) == path && N(r, "count") > 0;
                }).empty())
                return Fail(std::string(kPlugins[i].program) + " does not follow the recording");
        return true;
    }

    void Measure(const std::string& name, double seconds)
    {
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::vector<Clock::time_point> moved, sent;
        std::vector<std::vector<Clock::time_point>> each(m_hooks.size());
        std::vector<std::thread> askers;
        const Clock::time_point from = Clock::now();
        for (size_t i = 0; i < m_hooks.size(); ++i) {
            askers.emplace_back([&, i] {
                long last = -1;
                while (!stop) {
                    const long count = N(m_hooks[i]->Ask("source"), "count");
                    const Clock::time_point t = Clock::now();
                    if (last >= 0 && count > last) {
                        std::lock_guard<std::mutex> hold(lock);
                        moved.push_back(t);
                        each[i].push_back(t);
                    }
                    last = count;
                }
            });
        }
        std::thread stream([&] {
            long last = m_core->GetCycleCount();
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const long count = m_core->GetCycleCount();
                if (count != last)
                    sent.push_back(Clock::now());
                last = count;
            }
        });
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (std::thread& t : askers)
            t.join();
        stream.join();
        const Clock::time_point to = Clock::now();
        Phase& p = g_phases[name];
        p.seconds = Ms(to - from) / 1000.0;
        p.all = LongestGap(moved, from, to);
        p.stream = LongestGap(sent, from, to);
        for (size_t i = 0; i < m_hooks.size(); ++i)
            p.each[kPlugins[i].program] = LongestGap(each[i], from, to);
        // The controller's writer since it began: cycles kept back, its waits (ms).
        auto state = m_run->State();
        std::printf("%s: handover %s; pairs %s; plugins %s\n", name.c_str(), state["handover"].utf8_string().c_str(),
                    state["pairs"].utf8_string().c_str(), state["plugins"].utf8_string().c_str());
    }

    // The recording ends first (a controller that records does not quit).
    int Quit()
    {
        if (!m_run)
            return 0;
        m_run->Command("1007");
        m_run->WaitForState("mode", "1");
        return m_run->QuitAndWait();
    }

private:
    std::unique_ptr<ovk::KMXSimCore> m_core;
    std::unique_ptr<ovk::KMXSimPty> m_pty;
    std::unique_ptr<ProgramRun> m_run;
    std::vector<std::unique_ptr<WTHookClient>> m_hooks;
};

std::string RunName(const std::string& name)
{
    return name + "/iterations:1/manual_time";
}

void Register(const std::string& name, double ms)
{
    const double t = std::max(ms, 1e-3) / 1000.0;
    benchmark::RegisterBenchmark(name.c_str(), [t](benchmark::State& st) {
        for (auto _ : st)
            st.SetIterationTime(t);
    })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!std::getenv("WT_APP_DIR"))
        setenv("WT_APP_DIR", WT_BENCH_APP_DIR, 1);
    const benchrun::PrivateRun run("s");
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_stall: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    const char* s = std::getenv("WT_BENCH_SECONDS");
    const double seconds = s ? std::max(1.0, std::atof(s)) : 90.0;

    Session session;
    if (!session.Start())
        return 1;
    session.Measure("live", seconds);
    if (!session.StartRecording())
        return 1;
    session.Measure("recording", seconds);
    session.Quit();

    std::deque<std::string> names; // kept in place for the rules' pointers
    std::vector<benchratio::Rule> rules;
    for (const auto& [phase, p] : g_phases) {
        const std::string gap = "Gap/" + phase + "/stream";
        Register(gap, p.stream);
        names.push_back(RunName(gap));
        const size_t gapName = names.size() - 1;
        std::map<std::string, double> stalls = p.each;
        stalls["all"] = p.all;
        for (const auto& [who, ms] : stalls) {
            const std::string name = "Stall/" + phase + "/" + who;
            Register(name, ms);
            names.push_back(phase + " " + who + " stood still / the stream's longest gap");
            names.push_back(RunName(name));
            rules.push_back({names[names.size() - 2].c_str(), names.back().c_str(), names[gapName].c_str(), false, 0});
        }
        std::printf("%s: %.0f s\n", phase.c_str(), p.seconds);
    }
    benchratio::RunWithRatios(&argc, argv, rules);
    return 0;
}
