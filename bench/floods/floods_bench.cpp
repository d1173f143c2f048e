// The controller's answer time while it is flooded, beside the real table plug-in measuring
// the simulator at a 2 ms cycle (run under xvfb-run): a round trip through its GUI thread (a
// window dump through the test hooks, answered by the GUI thread's command poll) every 50 ms
// while the flood runs. Each case's time is the longest round trip under its flood; the goal
// is half a second (BM_Goal), the round trip with nothing flooding (BM_Idle, its median) is
// shown beside. Floods: 1,000 connections that never name themselves (also their accept
// rate, as a counter), 10,000 add-value messages of a value the instrument does not have
// from one plug-in (each a log entry too), 20,000 log entries of different texts at once
// (refusals of as many values of different names), measured also by the status questions (message
// 6) of another plug-in, whose answers wait behind the flood on the GUI thread.
//
// Before, each connection was accepted behind a listen backlog of 16 with the kernel's TCP
// table read for each (at 1,000 open connections, some 15 a second, the client's SYN retries
// waiting), each kept a reader thread and a descriptor, and each log entry, plug-in message
// and accepted connection was an event of its own: the toolkit hands all queued events over
// in one go without drawing or answering in between, so the window stood still for as long
// as the whole flood's handling took (1.5-1.9 s under the connections and values, more than
// 2 s under the log entries, measured by a harness written apart from this code). Now a
// connection beyond the 32 waiting for their names is refused at once with a reset (no
// closing state left in the table), the log entries wait in a bounded queue counted per
// text and the GUI thread takes them, and the plug-in events, in slices of 20 ms, a timer
// taking the rest after the toolkit has drawn and answered.

#include "controller/tests/e2e/WTFloodSteps.h"

#include "../BenchPrivateRun.h"
#include "../BenchRatio.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const wxString Grid()
{
    return wttest::Env("WT_APP_DIR") + "/plugins/plugin_grid";
}

void BM_Idle(benchmark::State& state)
{
    for (auto _ : state) {
        wtflood::Setup setup("BenchIdle");
        setup.Start(Grid());
        state.SetIterationTime(wtflood::Median(wtflood::RoundTrips::Sample(*setup.run, 20)) / 1000.0);
        setup.Quit();
    }
}

void BM_Connections(benchmark::State& state)
{
    for (auto _ : state) {
        wtflood::Setup setup("BenchConnections");
        setup.Start(Grid());
        wtflood::RoundTrips trips(*setup.run);
        wtflood::ConnectionFlood flood = wtflood::FloodConnections(setup.port, wtflood::kConnections);
        const long worst = wtflood::Max(trips.Stop());
        state.counters["accepted_per_s"] = wtflood::kConnections / flood.seconds;
        state.counters["greeted"] = flood.greeted;
        state.counters["threads"] = wtflood::Threads(setup.run->Pid());
        state.SetIterationTime(worst / 1000.0);
        flood.sockets.clear();
        setup.Quit();
    }
}

void BM_AddValues(benchmark::State& state)
{
    for (auto _ : state) {
        wtflood::Setup setup("BenchAddValues");
        setup.Start(Grid());
        ovk::test::WTScriptedPlugin plugin;
        const wxString name = "Flood";
        if (!plugin.Connect(setup.port) || !plugin.Greet(name.utf8_string())) {
            state.SkipWithError("the flooding plug-in was not greeted");
            break;
        }
        wtflood::RoundTrips trips(*setup.run);
        state.counters["handled_s"] = wtflood::FloodAddValues(plugin, wtflood::kAddValueMessages);
        state.SetIterationTime(wtflood::Max(trips.Stop()) / 1000.0);
        plugin.Close();
        setup.WaitGone(name);
        setup.Quit();
    }
}

void BM_Log(benchmark::State& state)
{
    for (auto _ : state) {
        wtflood::Setup setup("BenchLog");
        setup.Start(Grid());
        ovk::test::WTScriptedPlugin plugin;
        const wxString name = "Logger";
        if (!plugin.Connect(setup.port) || !plugin.Greet(name.utf8_string())) {
            state.SkipWithError("the logging plug-in was not greeted");
            break;
        }
        wtflood::RoundTrips trips(*setup.run);
        state.counters["shown_s"] = wtflood::FloodLog(*setup.run, plugin, wtflood::kLogEntries);
        state.SetIterationTime(wtflood::Max(trips.Stop()) / 1000.0);
        plugin.Close();
        setup.WaitGone(name);
        setup.Quit();
    }
}

// Message-6 round trips from a plug-in of its own (status question and answer), every 50 ms,
// while something else runs: the answer comes from the controller's GUI thread after what was
// queued before it there.
class StatusTrips
{
public:
    explicit StatusTrips(ovk::test::WTScriptedPlugin& plugin) : m_plugin(plugin)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~StatusTrips() { Stop(); }
    StatusTrips(const StatusTrips&) = delete;
    StatusTrips& operator=(const StatusTrips&) = delete;

    std::vector<long> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_trips;
    }
    bool Failed() const { return m_failed; }

private:
    void Run()
    {
        while (!m_stop) {
            const auto start = std::chrono::steady_clock::now();
            if (!m_plugin.Send(ovk::WTPROTOCOL_STATUS) ||
                !m_plugin.WaitFor(ovk::WTPROTOCOL_STATUS, nullptr, wtflood::kFloodLimitMs)) {
                m_failed = true;
                return;
            }
            m_trips.push_back(static_cast<long>(wtflood::SecondsSince(start) * 1000));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ovk::test::WTScriptedPlugin& m_plugin;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::vector<long> m_trips; // the thread's until it is joined
    std::thread m_thread;
};

// The same log flood, each round trip a status question of another plug-in.
void BM_LogStatus(benchmark::State& state)
{
    for (auto _ : state) {
        wtflood::Setup setup("BenchLogStatus");
        setup.Start(Grid());
        ovk::test::WTScriptedPlugin plugin;
        ovk::test::WTScriptedPlugin asker;
        if (!plugin.Connect(setup.port) || !plugin.Greet("Logger") || !asker.Connect(setup.port) ||
            !asker.Greet("Asker")) {
            state.SkipWithError("the plug-ins were not greeted");
            break;
        }
        StatusTrips trips(asker);
        state.counters["shown_s"] = wtflood::FloodLog(*setup.run, plugin, wtflood::kLogEntries);
        const std::vector<long> round = trips.Stop();
        if (trips.Failed())
            state.SkipWithError("a status question went unanswered");
        state.counters["median_ms"] = wtflood::Median(round);
        state.SetIterationTime(wtflood::Max(round) / 1000.0);
        plugin.Close();
        asker.Close();
        setup.WaitGone("Logger");
        setup.WaitGone("Asker");
        setup.Quit();
    }
}

void BM_Goal(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(0.5);
}

} // namespace

BENCHMARK(BM_Idle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Connections)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Log)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogStatus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Goal)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!std::getenv("WT_APP_DIR"))
        ::setenv("WT_APP_DIR", WT_BENCH_APP_DIR, 1);
    const benchrun::PrivateRun run("f");
    const char* goal = "BM_Goal/iterations:1/manual_time";
    benchratio::RunWithRatios(&argc, argv,
                              {
                                  {"1,000 nameless connections: longest round trip / 0.5 s",
                                   "BM_Connections/iterations:1/manual_time", goal, false, 1.0},
                                  {"10,000 add-value messages: longest round trip / 0.5 s",
                                   "BM_AddValues/iterations:1/manual_time", goal, false, 1.0},
                                  {"20,000 log entries: longest round trip / 0.5 s", "BM_Log/iterations:1/manual_time",
                                   goal, false, 1.0},
                                  {"20,000 log entries: longest status (message 6) round trip / 0.5 s",
                                   "BM_LogStatus/iterations:1/manual_time", goal, false, 1.0},
                                  {"nothing flooding: median round trip / 0.5 s", "BM_Idle/iterations:1/manual_time",
                                   goal, false, 0},
                              });
    return 0;
}
