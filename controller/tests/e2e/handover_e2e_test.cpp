// The live hand-over between the real controller and readers in processes of their own, each a
// plug-in played by this program (started again as a child) that reads the block as a plug-in
// must: its layout, its pair, wait for data-ready, copy, release consumed. One of them stopped
// by a signal and killed mid-run; restarts close together with readers that take their
// messages late.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "core/wxSHM.h"
#include "tests/support/WTBusyCores.h"
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::WaitFor;
using namespace wtmeasure;

namespace {

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- the reader, in a child process --------------------------------------------------------
//
// Writes one line per event to its log: "P <run> <pair> ok|<error>" when told a pair, "C <run>
// <offset> <stamp> <ms>" per cycle taken (ms on the monotonic clock), "S <run>" at a stop.
// WT_HANDOVER_LAG makes it take each message that long after it came (a plug-in whose window
// thread is busy); WT_HANDOVER_PAUSE makes it stop for 200 ms of every 500 (a plot busy fitting
// a long run, or a reader starved on a loaded desktop), by turns inside its copy (holding the
// cycle it took) and between cycles.
class ChildReader
{
public:
    int Run(int port, const std::string& name, const std::string& logPath, int lagMs, bool pauses)
    {
        m_logPath = logPath;
        m_pauses = pauses;
        m_log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_log < 0 || !m_shm.Open())
            return 10;
        WTScriptedPlugin link;
        if (!link.Connect(port) || !link.Greet(name))
            return 11;
        WTMessage add(ovk::WTPROTOCOL_ADDVALUES);
        add.AppendInt32(0);
        add.AppendRecord(Ask("UTRMS", 1));
        if (!link.Send(add))
            return 12;
        std::vector<ovk::wxSHMRange> layout;
        for (;;) {
            WTMessage m;
            if (!link.Receive(m, 3600 * 1000))
                break;
            if (lagMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(lagMs));
            switch (m.GetType()) {
            case ovk::WTPROTOCOL_LAYOUT:
                for (const ovk::wxSHMRange& r : LayoutOf(m))
                    layout.push_back(r);
                break;
            case ovk::WTPROTOCOL_SEMAPHORE: {
                int32_t pair = -1;
                m.ReadInt32(0, pair);
                ++m_run;
                const bool ok = pair >= 0 && m_shm.OpenPair(static_cast<unsigned>(pair));
                Line("P " + std::to_string(m_run) + " " + std::to_string(pair) + " " +
                     (ok ? std::string("ok") : "\"" + m_shm.GetLastError() + "\""));
                break;
            }
            case ovk::WTPROTOCOL_START:
                StartReading(layout);
                break;
            case ovk::WTPROTOCOL_STOP:
                StopReading();
                layout.clear();
                Line("S " + std::to_string(m_run));
                link.Send(ovk::WTPROTOCOL_STOPACK);
                break;
            case ovk::WTPROTOCOL_CLOSE:
                StopReading();
                link.Send(ovk::WTPROTOCOL_CLOSEACK);
                return 0;
            default:
                break;
            }
        }
        StopReading();
        return 0;
    }

private:
    void Line(const std::string& text)
    {
        const std::string line = text + "\n";
        if (::write(m_log, line.data(), line.size()) < 0)
            _exit(13);
    }

    void StartReading(const std::vector<ovk::wxSHMRange>& layout)
    {
        StopReading();
        if (!m_shm.IsPairOpen())
            return;
        m_stop = false;
        m_thread = std::thread([this, layout, run = m_run] {
            size_t n = 0;
            for (const ovk::wxSHMRange& r : layout)
                n += static_cast<size_t>(r.count);
            std::vector<double> values(n);
            int64_t lastPause = -1;
            int pauses = 0;
            while (!m_stop) {
                // Waits without end as a plug-in may; the bound only lets a stop be seen.
                if (!m_shm.WaitReadyFor(200) || m_stop)
                    continue;
                const uint32_t offset = m_shm.GetCurrentOffset();
                int64_t stamp = 0;
                m_shm.ReadCycle(layout, stamp, values);
                // Told to hang inside its copy: it stops holding the cycle it took.
                if (::access((m_logPath + ".hold").c_str(), F_OK) == 0)
                    ::raise(SIGSTOP);
                const int64_t now = NowMs();
                const bool pause = m_pauses && now / 500 != lastPause;
                if (pause) {
                    lastPause = now / 500;
                    ++pauses;
                }
                if (pause && pauses % 2 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                m_shm.SignalConsumed();
                Line("C " + std::to_string(run) + " " + std::to_string(offset) + " " + std::to_string(stamp) +
                     " " + std::to_string(now));
                if (pause && pauses % 2 == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }

    void StopReading()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_shm.WakeReader();
        m_thread.join();
    }

    ovk::wxSHM m_shm{false};
    std::string m_logPath;
    int m_log = -1;
    int m_run = 0;
    bool m_pauses = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// This program started again as a reader: it never reaches the tests.
const bool g_child = [] {
    const char* port = std::getenv("WT_HANDOVER_PORT");
    if (!port)
        return false;
    const char* lag = std::getenv("WT_HANDOVER_LAG");
    ChildReader reader;
    _exit(reader.Run(std::atoi(port), std::getenv("WT_HANDOVER_NAME"), std::getenv("WT_HANDOVER_LOG"),
                     lag ? std::atoi(lag) : 0, std::getenv("WT_HANDOVER_PAUSE") != nullptr));
}();

// --- the test's side of a reader ---------------------------------------------------------

struct Taken
{
    int run = 0;
    uint32_t offset = 0;
    int64_t stamp = 0;
    int64_t ms = 0;
};

class Reader
{
public:
    Reader(int port, const std::string& name, int lagMs = 0, bool pauses = false) : m_name(name)
    {
        m_log = (Env("TMPDIR").empty() ? std::string("/tmp") : Env("TMPDIR").utf8_string()) + "/handover-" +
                name + "-" + std::to_string(getpid()) + ".log";
        ::unlink(m_log.c_str());
        m_pid = fork();
        if (m_pid == 0) {
            setenv("WT_HANDOVER_PORT", std::to_string(port).c_str(), 1);
            setenv("WT_HANDOVER_NAME", name.c_str(), 1);
            setenv("WT_HANDOVER_LOG", m_log.c_str(), 1);
            setenv("WT_HANDOVER_LAG", std::to_string(lagMs).c_str(), 1);
            if (pauses)
                setenv("WT_HANDOVER_PAUSE", "1", 1);
            execl("/proc/self/exe", "handover-reader", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Reader()
    {
        Kill();
        ::unlink(m_log.c_str());
        ::unlink((m_log + ".hold").c_str());
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const std::string& Name() const { return m_name; }
    void Signal(int sig) const
    {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }
    // Makes it stop itself inside its next copy, holding the cycle it took; true once it has.
    bool HangInsideCopy()
    {
        std::ofstream(m_log + ".hold").put('1');
        const int64_t end = NowMs() + 60000;
        while (NowMs() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WUNTRACED | WNOHANG) == m_pid && WIFSTOPPED(status))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // Every line of the log so far.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<Taken> Cycles() const
    {
        std::vector<Taken> cycles;
        for (const std::string& line : Lines()) {
            std::istringstream s(line);
            char kind = 0;
            Taken t;
            if (s >> kind && kind == 'C' && s >> t.run >> t.offset >> t.stamp >> t.ms)
                cycles.push_back(t);
        }
        return cycles;
    }
    // The cycles taken on or after `fromMs`, once there are `n` of them (waits at most the
    // limit, which only a broken hand-over reaches).
    std::vector<Taken> WaitCycles(size_t n, int64_t fromMs, int64_t limitMs = 60000) const
    {
        std::vector<Taken> after;
        const int64_t end = NowMs() + limitMs;
        for (;;) {
            after.clear();
            for (const Taken& t : Cycles())
                if (t.ms >= fromMs)
                    after.push_back(t);
            if (after.size() >= n || NowMs() >= end)
                return after;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::string m_name;
    std::string m_log;
    pid_t m_pid = -1;
};

class HandoverE2E : public ::testing::Test
{
protected:
    void Start(const std::string& name, int cycleMs)
    {
        kmx = std::make_unique<SimInstrument>("Handover" + name, cycleMs);
        run = std::make_unique<ProgramRun>("handover-" + wxString(name));
        ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(*run, *kmx));
        port = wttest::PluginPort(*run);
        ASSERT_GT(port, 0);
    }

    // Waits until the controller lists `count` plug-ins.
    void AwaitPlugins(size_t count)
    {
        auto state = run->StateWhen([&](auto& s) {
            // "1001:Name;" for each, an empty name while it has not named itself.
            size_t n = 0;
            for (const wxString& part : wxSplit(s["plugins"], ';'))
                n += !part.AfterFirst(':').empty() ? 1 : 0;
            return n == count;
        });
        (void)state;
    }

    std::unique_ptr<SimInstrument> kmx;
    std::unique_ptr<ProgramRun> run;
    int port = 0;
};

// Each pair the reader was told opened, and the first cycle it took in each run was that
// run's first, in the block at 16 + 8n (n values: the two time columns and the one value every
// reader here asks for). The number of pairs it was told.
int ExpectEachRunStartsAtTheFirstBlock(const Reader& r)
{
    SCOPED_TRACE(r.Name());
    constexpr uint32_t kFirstBlock = 16 + 8 * 3;
    int lastRun = 0;
    int runs = 0;
    for (const std::string& line : r.Lines()) {
        std::istringstream s(line);
        char kind = 0;
        int number = 0;
        s >> kind >> number;
        if (kind == 'P') {
            int pair = -1;
            std::string result;
            s >> pair >> result;
            EXPECT_EQ(result, "ok") << "pair " << pair << ": " << line;
            ++runs;
        } else if (kind == 'C' && number != lastRun) {
            uint32_t offset = 0;
            s >> offset;
            EXPECT_EQ(offset, kFirstBlock) << "first cycle of run " << number << ": " << line;
            lastRun = number;
        }
    }
    std::printf("%s was told %d pairs\n", r.Name().c_str(), runs);
    return runs;
}

// The cycles the controller's log says the plug-in `name` missed: the sum of its "fell behind"
// rows ("Plugin <name> #<number> fell behind and missed <n> ...") in the state's log.
unsigned long long MissedInLog(const wxString& state, const std::string& name)
{
    const std::string plugin = "Plugin " + name + " #";
    const std::string row = " fell behind and missed ";
    unsigned long long sum = 0;
    std::istringstream in(state.utf8_string());
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("log=", 0) != 0)
            continue;
        const size_t named = line.find(plugin);
        const size_t at = named == std::string::npos ? named : line.find(row, named);
        if (at != std::string::npos)
            sum += std::strtoull(line.c_str() + at + row.size(), nullptr, 10);
    }
    return sum;
}

int Trials()
{
    const char* n = std::getenv("WT_HANDOVER_TRIALS");
    return n ? std::max(1, std::atoi(n)) : 3;
}

} // namespace

// Four readers at the 50 ms cycle; one is stopped by a signal for three seconds, inside its copy
// of a cycle (holding it) or between cycles, then killed (as a person kills a hung window), or
// killed outright, again and again with a new one started in its place. While it hangs and once
// it went, the others take cycles: each has new ones, within a limit that only a broken
// hand-over reaches; how long it took after the kill is printed.
TEST_F(HandoverE2E, AReaderKilledMidRunHoldsUpNoOther)
{
    ASSERT_NO_FATAL_FAILURE(Start("Kill", 50));
    std::vector<std::unique_ptr<Reader>> readers;
    int started = 0;
    auto add = [&] { readers.push_back(std::make_unique<Reader>(port, "Reader" + std::to_string(++started))); };
    for (int i = 0; i < 4; ++i)
        add();
    AwaitPlugins(4);
    run->Command("1006"); // Start all
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, 0).size(), 5u) << r->Name() << " took no cycles\n" << run->Hook("state");

    int64_t longest = 0;
    const int trials = Trials();
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        // Hung inside its copy (holding the cycle it took), hung between cycles, killed outright.
        const int kind = trial % 3;
        const bool hang = kind != 2;
        std::unique_ptr<Reader> victim = std::move(readers.front());
        readers.erase(readers.begin());
        if (hang) {
            if (kind == 0)
                ASSERT_TRUE(victim->HangInsideCopy()) << victim->Name() << " never took a cycle to hang in";
            else
                victim->Signal(SIGSTOP);
            // While it hangs the others go on (it is left behind after the writer's short wait).
            const int64_t stopped = NowMs();
            for (const auto& r : readers)
                ASSERT_GE(r->WaitCycles(5, stopped).size(), 5u)
                    << r->Name() << " took no cycles while another hung\n" << run->Hook("state");
            std::this_thread::sleep_for(std::chrono::milliseconds(3000 - std::min<int64_t>(3000, NowMs() - stopped)));
        }
        const int64_t killed = NowMs();
        victim->Kill();
        int64_t back = 0;
        for (const auto& r : readers) {
            const std::vector<Taken> after = r->WaitCycles(3, killed);
            ASSERT_GE(after.size(), 3u) << r->Name() << " took no cycles after the kill\n" << run->Hook("state");
            back = std::max(back, after[2].ms - killed);
        }
        longest = std::max(longest, back);
        const char* kinds[] = {"hung inside its copy, then killed", "hung, then killed", "killed"};
        std::printf("trial %d (%s): every other reader had three cycles %lld ms after the kill\n", trial,
                    kinds[kind], static_cast<long long>(back));
        add();
        AwaitPlugins(4);
        // The new one asked for its value: the plug-ins are restarted, each with a new pair.
        const int64_t joined = NowMs();
        for (const auto& r : readers)
            ASSERT_GE(r->WaitCycles(3, joined).size(), 3u) << r->Name() << " took no cycles after a restart\n"
                                                           << run->Hook("state");
        // Also the one added right after the kill takes the new run's first cycle.
        for (const auto& r : readers)
            ExpectEachRunStartsAtTheFirstBlock(*r);
    }
    std::printf("longest time to three cycles after a kill: %lld ms over %d trials\n",
                static_cast<long long>(longest), trials);
    const wxString state = run->Hook("state");
    EXPECT_FALSE(state.Contains("error during communication")) << state;
    EXPECT_EQ(run->State()["mode"], "1");
    readers.clear();
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// Runs restarted close together at a 1 ms cycle (pause and start all, back to back), while one
// reader takes its messages late: each reader is handed pair numbers whose semaphores exist
// when it opens them, and the first cycle each takes in a run is that run's first, the one in
// the block at 16 + 8n (n values: the two time columns and the one value all of them read).
TEST_F(HandoverE2E, QuickRestartsHandOutPairsThatOpenAndTheRunsFirstCycle)
{
    ASSERT_NO_FATAL_FAILURE(Start("Restarts", 1));
    // However slowly the readers get to their messages on a loaded machine, a run's first cycle
    // waits for them.
    run->Command("firstcyclelimit 600000");
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(std::make_unique<Reader>(port, "Prompt"));
    readers.push_back(std::make_unique<Reader>(port, "Late", 30));
    readers.push_back(std::make_unique<Reader>(port, "Later", 90));
    AwaitPlugins(3);
    run->Command("1006");
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, 0).size(), 5u) << r->Name() << " took no cycles\n" << run->Hook("state");
    const int rounds = 4 * Trials();
    for (int round = 0; round < rounds; ++round) {
        // Pause and start again, several times in one go of the controller's command poll.
        run->Command("1007\n1006\n1007\n1006");
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 5 : 150));
    }
    const int64_t settled = NowMs();
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, settled).size(), 5u) << r->Name() << " took no cycles after the restarts\n"
                                                        << run->Hook("state");

    for (const auto& r : readers)
        EXPECT_GE(ExpectEachRunStartsAtTheFirstBlock(*r), 2);
    readers.clear();
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// At a 1 ms cycle, while threads keep every core busy, a reader that stops for 200 ms of every
// 500 (by turns inside its copy and between cycles) takes cycles in every second: it is never
// detached for taking none, with the limit shortened to five times its pause. What the
// controller counted as taken is what each reader took, and for every reader, the two that keep
// up included, taken and missed add up to the run's cycles: the cycles kept back while the
// slow one held its block reached nobody and are each one's miss, and the log's "fell behind"
// rows name as many as its pair counted.
TEST_F(HandoverE2E, ASlowButLiveReaderIsNeverDetachedAndEveryMissIsCounted)
{
    ASSERT_NO_FATAL_FAILURE(Start("Slow", 1));
    run->Command("silentlimit 1000");
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(std::make_unique<Reader>(port, "Steady"));
    readers.push_back(std::make_unique<Reader>(port, "Also"));
    readers.push_back(std::make_unique<Reader>(port, "Pausing", 0, true));
    AwaitPlugins(readers.size());
    run->Command("1006");
    for (const auto& r : readers)
        ASSERT_GE(r->WaitCycles(5, 0).size(), 5u) << r->Name() << " took no cycles\n" << run->Hook("state");
    const char* s = std::getenv("WT_HANDOVER_SLOW_SECONDS");
    const int seconds = s ? std::max(1, std::atoi(s)) : 15;
    {
        const wttest::BusyCores busy;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    const wxString during = run->Hook("state");
    EXPECT_EQ(during.Find("took no measured values"), wxNOT_FOUND) << during;
    auto state = run->State();
    for (const auto& r : readers)
        EXPECT_TRUE(state["plugins"].Contains(r->Name())) << r->Name() << " was detached\n" << state["plugins"];
    run->Command("1007"); // Pause all: the run ends, and its pairs' counts stay to be read
    state = run->StateWhen([](auto& st) { return st["pairs"].empty(); });
    unsigned long long keptBack = 0;
    ASSERT_TRUE(state["handover"].BeforeFirst(' ').ToULongLong(&keptBack)) << state["handover"];
    struct Count
    {
        unsigned long long taken = 0, missed = 0, cycles = 0;
    };
    std::vector<Count> counts(readers.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        const Reader& r = *readers[i];
        SCOPED_TRACE(r.Name());
        int pair = -1;
        size_t took = 0;
        int lastRun = 0;
        for (const std::string& line : r.Lines()) {
            std::istringstream in(line);
            char kind = 0;
            int number = 0;
            in >> kind >> number;
            if (kind == 'P' && number > lastRun) {
                lastRun = number;
                in >> pair;
                took = 0;
            } else if (kind == 'C' && number == lastRun) {
                ++took;
            }
        }
        Count& c = counts[i];
        ASSERT_TRUE(PairCounts(state["lastpairs"], pair, c.taken, c.missed, &c.cycles)) << state["lastpairs"];
        std::printf("%s: took %zu, the controller counted %llu taken and %llu missed of %llu cycles (%llu kept "
                    "back)\n",
                    r.Name().c_str(), took, c.taken, c.missed, c.cycles, keptBack);
        EXPECT_LE(c.taken, took + 1);
        EXPECT_GE(c.taken + 1, took);
        // All but a cycle it was copying as the run closed.
        EXPECT_LE(c.taken + c.missed, c.cycles);
        EXPECT_GE(c.taken + c.missed + 1, c.cycles) << "cycles it neither took nor missed";
        EXPECT_GE(c.missed, keptBack) << "a cycle written for nobody is each reader's miss";
    }
    EXPECT_GT(keptBack, 0u) << "the pausing reader's holds kept no cycle back: the test shows nothing";
    // The rows come once an episode is over: here at the run's end, at the controller's next look.
    wxString raw;
    const int64_t end = NowMs() + 60000;
    for (bool logged = false; !logged && NowMs() < end;) {
        raw = run->StateText();
        logged = true;
        for (size_t i = 0; i < readers.size(); ++i)
            logged = logged && MissedInLog(raw, readers[i]->Name()) >= counts[i].missed;
        if (!logged)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (size_t i = 0; i < readers.size(); ++i)
        EXPECT_EQ(MissedInLog(raw, readers[i]->Name()), counts[i].missed) << readers[i]->Name() << "\n" << raw;
    readers.clear();
    EXPECT_EQ(run->QuitAndWait(), 0);
}
