#pragma once

// The floods of floods_e2e_test and bench_floods against the real controller: the simulator on
// a pseudo-terminal, the real table plug-in measuring, the window's answer time through its
// GUI thread while a flood runs, and the three floods (connections that never name
// themselves, add-value messages, log entries).

#include "core/WTMessage.h"
#include "core/WTRequest.h"
#include "core/WTSocket.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTPluginTestSteps.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/stopwatch.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wtflood {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer every allocation takes a stack walk, and a refused value a thousand
// allocations or so: the full floods took minutes (and passed the limit below on a loaded
// machine). The sanitizer builds meet the same paths with a tenth of the messages; the cost the
// floods are there to show is the normal build's.
inline constexpr int kFloodScale = 10;
#else
inline constexpr int kFloodScale = 1;
#endif
inline constexpr int kConnections = 1000;
inline constexpr int kAddValueMessages = 10000 / kFloodScale;
inline constexpr int kLogEntries = 20000 / kFloodScale;
// Only a broken program takes this long to settle a flood.
inline constexpr long kFloodLimitMs = 180000;

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Threads and open descriptors of a process.
inline int Threads(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

inline int Descriptors(pid_t pid)
{
    wxDir dir(wxString::Format("/proc/%d/fd", int(pid)));
    if (!dir.IsOpened())
        return -1;
    int n = 0;
    wxString name;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
        ++n;
    return n;
}

inline long Median(std::vector<long> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline long Max(const std::vector<long>& v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// Round trips through the controller's GUI thread while something else runs: a window dump
// through the test hooks, which the GUI thread's command poll answers, every 50 ms.
class RoundTrips
{
public:
    explicit RoundTrips(wttest::ProgramRun& run) : m_run(run)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~RoundTrips() { Stop(); }
    RoundTrips(const RoundTrips&) = delete;
    RoundTrips& operator=(const RoundTrips&) = delete;

    // The round trips in milliseconds, the one still running when stopped included.
    std::vector<long> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard<std::mutex> hold(m_lock);
        return m_trips;
    }

    static std::vector<long> Sample(wttest::ProgramRun& run, int n)
    {
        RoundTrips trips(run);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(trips.m_lock);
                if (trips.m_trips.size() >= size_t(n))
                    break;
            }
            wxMilliSleep(20);
        }
        return trips.Stop();
    }

private:
    void Run()
    {
        for (int k = 0; !m_stop; ++k) {
            const wxString path = m_run.hooks + wxString::Format("/trip-%d", k);
            const auto start = std::chrono::steady_clock::now();
            m_run.Command("dump " + path);
            // A trip that is still out when the flood ends counts too: it is the longest.
            while (!wxFileExists(path) && SecondsSince(start) * 1000 < kFloodLimitMs)
                wxMilliSleep(2);
            const long ms = static_cast<long>(SecondsSince(start) * 1000);
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_trips.push_back(ms);
            }
            wxRemoveFile(path);
            wxMilliSleep(50);
        }
    }

    wttest::ProgramRun& m_run;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<long> m_trips;
    std::thread m_thread;
};

struct ConnectionFlood
{
    std::vector<std::unique_ptr<ovk::WTSocket>> sockets;
    int greeted = 0; // got the controller's greeting
    int refused = 0; // closed without one
    double seconds = 0; // from the first connect until every one was greeted or closed
    int threads = 0, descriptors = 0;
    std::vector<long> trips;
};

// Opens n connections as fast as the kernel takes them and waits until each was greeted or
// closed; none ever names itself.
inline ConnectionFlood FloodConnections(int port, int n)
{
    ConnectionFlood flood;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        flood.sockets.push_back(std::make_unique<ovk::WTSocket>());
        if (!flood.sockets.back()->ConnectLoopback(port))
            ADD_FAILURE() << "connection " << i << " failed";
    }
    std::vector<bool> settled(flood.sockets.size(), false);
    int left = n;
    while (left > 0 && SecondsSince(start) * 1000 < kFloodLimitMs) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < flood.sockets.size(); ++i) {
            if (!settled[i]) {
                fds.push_back({flood.sockets[i]->GetFd(), POLLIN, 0});
                which.push_back(i);
            }
        }
        if (::poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char byte = 0;
            const ssize_t got = ::recv(fds[k].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            settled[which[k]] = true;
            --left;
            if (got > 0)
                ++flood.greeted;
            else
                ++flood.refused;
        }
    }
    flood.seconds = SecondsSince(start);
    return flood;
}

// Connects and names a plug-in once the controller has let the flood's connections go: until it
// has noticed them closed, they still count as unnamed ones and a new connection is refused
// (under a sanitizer on a loaded machine that took seconds).
inline bool ConnectAfterFlood(ovk::test::WTScriptedPlugin& plugin, int port, const std::string& name)
{
    const auto start = std::chrono::steady_clock::now();
    do {
        if (plugin.Connect(port) && plugin.Greet(name))
            return true;
        plugin.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (SecondsSince(start) * 1000 < kFloodLimitMs);
    return false;
}

// Sends n add-value messages of a value the instrument does not have, then asks for the status,
// whose answer comes once all of them were handled; the seconds that took, -1 without it.
inline double FloodAddValues(ovk::test::WTScriptedPlugin& plugin, int n)
{
    ovk::WTRequest unknown;
    unknown.Set("NOSUCH", "NOSUCH?", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
    ovk::WTMessage add(ovk::WTPROTOCOL_ADDVALUES);
    add.AppendInt32(0);
    add.AppendRecord(unknown);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        if (!plugin.Send(add))
            return -1;
    if (!plugin.Send(ovk::WTPROTOCOL_STATUS) || !plugin.WaitFor(ovk::WTPROTOCOL_STATUS, nullptr, kFloodLimitMs))
        return -1;
    return SecondsSince(start);
}

// The log window's rows (as the state report lists them) that contain `part`.
inline std::vector<wxString> LogRows(wttest::ProgramRun& run, const wxString& part)
{
    wttest::State(run);
    std::vector<wxString> rows;
    for (const wxString& line : wxSplit(run.Hook("state"), '\n', '\0'))
        if (line.StartsWith("log=") && line.Contains(part))
            rows.push_back(line);
    return rows;
}

// Makes the controller log n entries of different texts at once: one plug-in asks for n
// values the instrument does not have, each by another name, one message each, and each
// refusal is an error entry of its own. (Not through the test hooks' "log" command, whose poll
// takes a hundred lines a tick and would queue the round trips behind them.) The seconds
// until the last one was in the log window, -1 when it never came.
inline double FloodLog(wttest::ProgramRun& run, ovk::test::WTScriptedPlugin& plugin, int n)
{
    std::vector<ovk::WTMessage> messages;
    messages.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const std::string name = "NO" + std::to_string(i);
        ovk::WTRequest unknown;
        unknown.Set(name.c_str(), name.c_str(), ovk::KMXModeSet(31), 2, "", 1, -1, -1);
        messages.emplace_back(ovk::WTPROTOCOL_ADDVALUES);
        messages.back().AppendInt32(0);
        messages.back().AppendRecord(unknown);
    }
    // The name as the log gives it carries the channel.
    const wxString last = wxString::Format("<i>NO%d1</i>", n - 1);
    const auto start = std::chrono::steady_clock::now();
    for (const ovk::WTMessage& m : messages)
        if (!plugin.Send(m))
            return -1;
    while (SecondsSince(start) * 1000 < kFloodLimitMs) {
        if (!LogRows(run, last).empty())
            return SecondsSince(start);
        wxMilliSleep(50);
    }
    const std::vector<wxString> rows = LogRows(run, "");
    for (size_t k = rows.size() > 3 ? rows.size() - 3 : 0; k < rows.size(); ++k)
        ADD_FAILURE() << "latest log row: " << rows[k];
    return -1;
}

// The controller with the simulator at a 2 ms cycle, and the real table plug-in measuring one
// value.
class Setup
{
public:
    explicit Setup(const std::string& name) : kmx(name, 2), run(std::make_unique<wttest::ProgramRun>(name)) {}

    void Start(const wxString& grid)
    {
        run->Configure("[paths]\nappdir=" + wttest::Env("WT_APP_DIR") + "\n" + kmx.Config());
        run->Start({});
        ASSERT_TRUE(run->WaitStarted());
        long p = 0;
        ASSERT_TRUE(run->Hook("port").ToLong(&p));
        port = static_cast<int>(p);
        ASSERT_EQ(wttest::WaitFor(*run, "connected", "1")["connected"], "1");
        run->Command("link kmx://plugins/start?" + grid);
        ASSERT_EQ(wttest::WaitFor(*run, "plugins", "1001:Table #1001;", wttest::kPluginStartLimitMs)["plugins"], "1001:Table #1001;");
        table = std::make_unique<ovk::test::WTHookClient>((run->hooks + "/plugin_grid").utf8_string());
        ovk::WTRequest r;
        r.Set("UTRMS", "UTRMS", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
        const std::string file = (run->hooks + "/table.xml").utf8_string();
        std::ofstream(file) << ovk::test::ConfigText({r}, "", 500, 400);
        table->Command("loadconfig " + file);
        wxStopWatch watch;
        do {
            wttest::State(*run);
        } while (!run->Hook("state").Contains("request=UTRMS") && watch.Time() < wttest::kStateLimitMs);
        ASSERT_TRUE(run->Hook("state").Contains("request=UTRMS")) << run->Hook("state");
        run->Command("1006"); // Start all
        ASSERT_NO_FATAL_FAILURE(ExpectTableMeasuring());
    }

    // The table takes new rows.
    void ExpectTableMeasuring()
    {
        using ovk::test::WTPluginProcess;
        const long before = WTPluginProcess::Number(table->Ask("grid"), "rows");
        const auto report = table->AskUntil("grid", "", [&](const auto& r) {
            return WTPluginProcess::Number(r, "rows") >= before + 20;
        });
        ASSERT_GE(WTPluginProcess::Number(report, "rows"), before + 20) << "the table stopped measuring";
    }

    // Until the controller has dropped the plug-in of this name, which closed its connection.
    bool WaitGone(const wxString& name)
    {
        wxStopWatch watch;
        while (wttest::State(*run)["plugins"].Contains(name + " #")) {
            if (watch.Time() > kFloodLimitMs)
                return false;
            wxMilliSleep(20);
        }
        return true;
    }

    int Quit() { return run->QuitAndWait(); }

    wttest::SimInstrument kmx;
    std::unique_ptr<wttest::ProgramRun> run;
    std::unique_ptr<ovk::test::WTHookClient> table;
    int port = 0;
};

} // namespace wtflood
