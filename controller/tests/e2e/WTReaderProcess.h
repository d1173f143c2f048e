#pragma once
// A reader of the live block in a process of its own: a plug-in played by the test program
// (started again as a child) that reads the block as a plug-in must: its layout, its pair, wait
// for data-ready, copy, release consumed, and answers a stop and a close. Not built on the
// plug-in framework, so it shows the hand-over as any peer meets it.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "core/wxSHM.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wtmeasure {

inline int64_t NowMs()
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

    void StopReading() { StopReaderThread(m_thread, m_stop, m_shm); }

    ovk::wxSHM m_shm{false};
    std::string m_logPath;
    int m_log = -1;
    int m_run = 0;
    bool m_pauses = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The program started again as a reader (a Reader below starts it so) runs it here and ends,
// never reaching the tests; the program calls it before its tests, from a static initialiser:
//   const bool g_child = wtmeasure::RunAsReaderIfAsked();
inline bool RunAsReaderIfAsked()
{
    const char* port = std::getenv("WT_HANDOVER_PORT");
    if (!port)
        return false;
    const char* lag = std::getenv("WT_HANDOVER_LAG");
    ChildReader reader;
    _exit(reader.Run(std::atoi(port), std::getenv("WT_HANDOVER_NAME"), std::getenv("WT_HANDOVER_LOG"),
                     lag ? std::atoi(lag) : 0, std::getenv("WT_HANDOVER_PAUSE") != nullptr));
}

// --- the test's side of a reader ---------------------------------------------------------

struct Taken
{
    int run = 0;
    uint32_t offset = 0;
    int64_t stamp = 0;
    int64_t ms = 0;
};

// A pair the reader was told, and whether it opened ("ok", else the first word of the error).
struct Told
{
    int run = 0;
    int pair = -1;
    std::string result;
};

class Reader
{
public:
    Reader(int port, const std::string& name, int lagMs = 0, bool pauses = false) : m_name(name)
    {
        const wxString tmp = wttest::Env("TMPDIR");
        m_log = (tmp.empty() ? std::string("/tmp") : tmp.utf8_string()) + "/handover-" + name + "-" +
                std::to_string(getpid()) + ".log";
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
        return Rows<Taken>('C', [](std::istream& s, Taken& t) {
            return bool(s >> t.run >> t.offset >> t.stamp >> t.ms);
        });
    }
    std::vector<Told> Pairs() const
    {
        return Rows<Told>('P', [](std::istream& s, Told& t) {
            return bool(s >> t.run >> t.pair >> t.result);
        });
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
    // The log's lines of one kind, each as `read` takes it from after the kind.
    template <class Row, class Read>
    std::vector<Row> Rows(char kind, Read read) const
    {
        std::vector<Row> rows;
        for (const std::string& line : Lines()) {
            std::istringstream s(line);
            char k = 0;
            Row row;
            if (s >> k && k == kind && read(s, row))
                rows.push_back(row);
        }
        return rows;
    }

    std::string m_name;
    std::string m_log;
    pid_t m_pid = -1;
};

// A reader's last run as it took it and as the controller counted its pair there.
struct RunCounts
{
    size_t took = 0; // by the reader's log
    unsigned long long taken = 0, missed = 0, cycles = 0; // by the controller
};

// What the reader took in its last run against its pair's row in `lastPairs` (the state's
// pairs of the run that ended): the controller counted as taken what it took, and taken and
// missed add up to the run's cycles, each but for a cycle it was copying as the run closed.
inline RunCounts ExpectLastRunCounted(const Reader& r, const wxString& lastPairs)
{
    SCOPED_TRACE(r.Name());
    RunCounts c;
    const std::vector<Told> told = r.Pairs();
    const Told last = told.empty() ? Told() : told.back();
    for (const Taken& t : r.Cycles())
        c.took += t.run == last.run ? 1 : 0;
    const int pair = last.pair;
    EXPECT_TRUE(PairCounts(lastPairs, pair, c.taken, c.missed, &c.cycles))
        << "pair " << pair << ": " << lastPairs;
    EXPECT_LE(c.taken, c.took + 1);
    EXPECT_GE(c.taken + 1, c.took);
    EXPECT_LE(c.taken + c.missed, c.cycles);
    EXPECT_GE(c.taken + c.missed + 1, c.cycles) << "cycles it neither took nor missed";
    return c;
}

} // namespace wtmeasure
