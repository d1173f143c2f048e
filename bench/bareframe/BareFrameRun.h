#pragma once

// The benchmarks' side of the bare frame (wt_bare_frame): this process writes the cycles its
// readers take, at 1 kHz through a live-value block and semaphore pairs of their own, and
// starts, steers and stops the programs. Also the CPU reading all the plug-in benchmarks use.

#include "core/wxSHM.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bareframe {

// A process's user + system time (all its threads) in seconds, -1 when it is gone.
// From a /proc stat file: a process's ("/proc/<pid>/stat") or one thread's
// ("/proc/<pid>/task/<tid>/stat").
inline double StatCpuSeconds(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; f.size() < 13 && fields >> s;)
        f.push_back(s);
    // After the name: state (field 3) ... utime (14), stime (15).
    if (f.size() < 13)
        return -1;
    return double(std::stoull(f[11]) + std::stoull(f[12])) / double(sysconf(_SC_CLK_TCK));
}

inline double CpuSeconds(pid_t pid)
{
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

// The main thread's alone: in a toolkit program its window thread.
inline double WindowThreadCpuSeconds(pid_t pid)
{
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

// The IPC prefix of the bare frames' block: this process's own with "bare_" after it, so that
// a controller of the same run keeps its block.
inline std::string Prefix()
{
    const char* own = std::getenv("WATTORA_IPC_PREFIX");
    return std::string(own ? own : "") + "bare_";
}

// Writes `values` values a cycle to every reader's pair, a cycle a millisecond, as the
// controller does: wait until each reader took the last one, write, post each ready.
class Writer
{
public:
    // The block and its names go under the prefix they were made with: the block names its
    // objects when it removes them, and by then this process's own prefix is back.
    ~Writer()
    {
        Stop();
        const OwnPrefix scope;
        m_shm.reset();
    }

    // Creates the block and `readers` pairs; FirstPair() is then the number the first
    // reader opens.
    bool Create(int readers, int values)
    {
        const OwnPrefix scope;
        m_values = values;
        m_readers = readers;
        ovk::wxSHM& shm = *m_shm;
        const bool ok = shm.Create() && shm.InitBlocks(values) && (m_first = shm.CreateSemaphores(readers)) >= 0;
        if (!ok)
            std::fprintf(stderr, "bare frame writer: %s\n", shm.GetLastError().c_str());
        // A reader not yet started must not hold the others up for a second.
        shm.SetConsumedTimeout(50);
        return ok;
    }
    int FirstPair() const { return m_first; }

    // The values of cycle `stamp`, as the plug-in beside it gets them.
    using Fill = std::function<void(int64_t stamp, std::vector<double>& values)>;

    void Start(Fill fill)
    {
        Stop();
        m_stop = false;
        m_thread = std::thread([this, fill = std::move(fill)] {
            std::vector<double> v(static_cast<size_t>(m_values));
            auto next = std::chrono::steady_clock::now();
            while (!m_stop) {
                fill(m_stamp.load(), v);
                for (int i = 0; i < m_readers; ++i)
                    m_shm->WaitConsumed(i);
                m_shm->WriteCycle(m_stamp++, v);
                for (int i = 0; i < m_readers; ++i)
                    m_shm->SignalReady(i);
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
        });
    }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    long Cycles() const { return long(m_stamp); }

private:
    // The bare frames' prefix while it lives, this process's own again when it ends.
    class OwnPrefix
    {
    public:
        OwnPrefix()
        {
            const char* own = std::getenv("WATTORA_IPC_PREFIX");
            m_had = own != nullptr;
            m_saved = own ? own : "";
            ::setenv("WATTORA_IPC_PREFIX", Prefix().c_str(), 1);
        }
        ~OwnPrefix()
        {
            if (m_had)
                ::setenv("WATTORA_IPC_PREFIX", m_saved.c_str(), 1);
            else
                ::unsetenv("WATTORA_IPC_PREFIX");
        }
        OwnPrefix(const OwnPrefix&) = delete;
        OwnPrefix& operator=(const OwnPrefix&) = delete;

    private:
        bool m_had = false;
        std::string m_saved;
    };

    std::unique_ptr<ovk::wxSHM> m_shm = std::make_unique<ovk::wxSHM>(true);
    int m_values = 0, m_readers = 0, m_first = -1;
    std::atomic<bool> m_stop{true};
    std::atomic<int64_t> m_stamp{0};
    std::thread m_thread;
};

// One wt_bare_frame program.
class Frame
{
public:
    struct Options
    {
        std::string mode = "line";
        int count = 10, first = 0; // the values it reads of each cycle
        int width = 400, height = 480, x = -1, y = -1;
        int pair = -1;      // -1: no reader
        bool hooks = true;  // the test hooks' command poll
    };

    ~Frame() { Stop(); }

    // Starts the program and, with the hooks, waits until its window is up. A program that
    // could not reach the display (several starting at once under Xvfb now and then cannot)
    // is started again, up to three times.
    bool Start(const std::string& program, const Options& o)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (StartOnce(program, o) && (!o.hooks || WaitStarted()))
                return true;
            Stop();
        }
        return false;
    }

    pid_t Pid() const { return m_pid; }

    // False once the program has ended (without the hooks nothing else tells that it came up).
    bool Running()
    {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }

    // A line for the hooks' command file ("mode idle", "screenshot <path>").
    void Command(const std::string& line)
    {
        std::ofstream(m_dir + "/commands", std::ios::app) << line << "\n";
    }

    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
            m_dir.clear();
        }
    }

private:
    // The hooks' "started" report, or the program's end; a minute at most.
    bool WaitStarted()
    {
        for (int i = 0; i < 600; ++i) {
            if (std::filesystem::exists(m_dir + "/started"))
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool StartOnce(const std::string& program, const Options& o)
    {
        const char* tmp = std::getenv("TMPDIR");
        m_dir = std::string(tmp ? tmp : "/tmp") + "/wt-bare.XXXXXX";
        if (!::mkdtemp(m_dir.data()))
            return false;
        std::vector<std::string> args{program, "--mode", o.mode, "--count", std::to_string(o.count),
                                      "--size", std::to_string(o.width) + "," + std::to_string(o.height)};
        if (o.x >= 0)
            args.insert(args.end(), {"--pos", std::to_string(o.x) + "," + std::to_string(o.y)});
        if (o.pair >= 0)
            args.insert(args.end(), {"--reader", std::to_string(o.pair), "--first", std::to_string(o.first)});
        if (o.hooks)
            args.insert(args.end(), {"--hooks", m_dir});
        const std::string prefix = Prefix();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("WATTORA_IPC_PREFIX", prefix.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            std::perror("wt_bare_frame");
            ::_exit(127);
        }
        return m_pid > 0;
    }

    pid_t m_pid = -1;
    std::string m_dir;
};

} // namespace bareframe
