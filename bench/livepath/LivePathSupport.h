#pragma once

// What the live-path benchmarks share: clocks, the simulator on a pseudo-terminal, a
// catalogue that holds 4096-value cycles, the measuring run's owner and the copy stamps the
// readers leave in memory shared with the benchmark.

#include "controller/core/WTMeasuringOwner.h"
#include "controller/core/WTRequestList.h"
#include "core/wxSHM.h"
#include "instrument/drivers/WTKMXBase.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace livepath {

using namespace ovk;

inline int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// CPU time of a thread or process, read from any thread of this process.
inline int64_t CpuNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

inline void UsePrefix()
{
    if (!std::getenv("WATTORA_IPC_PREFIX")) {
        const std::string p = "live" + std::to_string(getpid()) + "_";
        setenv("WATTORA_IPC_PREFIX", p.c_str(), 1);
    }
}

// A catalogue whose one list value is long enough for a 4096-value cycle.
inline std::string MakeCatalogue()
{
    const std::string path = TempDir() + "/livepath-" + std::to_string(getpid()) + ".db";
    unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE KMX8 (shortname TEXT, scpiname TEXT, scriptname TEXT, type TEXT, suffix INTEGER,"
                 " groups INTEGER, list TEXT, modes TEXT, unit TEXT, datatype TEXT, abstract TEXT, abstract_de TEXT,"
                 " scriptsyntax TEXT, minfirmware REAL);"
                 "INSERT INTO KMX8 VALUES ('UTRMS', ':MEAS:VOLT:TRMS', 'utrms', 'm', 3, 0, '(0:3999)', '0;1', 'V',"
                 " 'float', 'voltage', 'Spannung', '', 0);"
                 "CREATE TABLE KMX8_init (groupid INTEGER, commandlist TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// The readers' copy stamps, in an anonymous shared mapping.
struct Shared
{
    static constexpr int kMaxReaders = 8;
    static constexpr int kMaxCycles = 4000;
    int64_t copied[kMaxReaders][kMaxCycles];
};

class Owner : public WTMeasuringOwner
{
public:
    int GetMode() const override { return 1; }
    wxSHM* GetSharedMemory() override { return shm; }
    WTRecordFile* GetRecordFile() override { return nullptr; }
    WTKMXBase* GetDriver() override { return driver; }
    WTRequestList& GetRequestList() override { return list; }
    bool HasCommunicationError() const override { return false; }
    void ReadDeviceErrors() override { failed = true; }
    bool IsEventRecording() const override { return false; }
    WTCycleTriggers* GetTriggers() override { return nullptr; }
    void PostFetchEnded(int, const std::string&) override { failed = true; }
    void SendRawToExclusivePlugin(const char*, size_t) override {}

    wxSHM* shm = nullptr;
    WTKMXBase* driver = nullptr;
    WTRequestList list;
    std::atomic<bool> failed{false};
};

// The controller's two time values, then list values of up to 4000 elements a channel up to
// `values` numbers a cycle.
inline bool AddCycleValues(WTRequestList& list, int values)
{
    const KMXModeSet all(static_cast<int>(KMXModeSet::AllModes));
    WTRequest r;
    r.Set("DATE_MS", "*TST? 20", all, 6, "", -1, -1, -1);
    list.AddForController(r);
    r.Set("TIME_MS", "*TST? 21", all, 7, "", -1, -1, -1);
    list.AddForController(r);
    int left = values - 2;
    for (int channel = 1; left > 0; ++channel) {
        const int take = std::min(left, 4000);
        r.Set("UTRMS", "UTRMS", all, 2, "V", channel, 0, take - 1);
        list.AddForController(r);
        left -= take;
    }
    return list.GetValueCount() == values;
}

// The simulator on a pseudo-terminal in this process, at 1 ms cycles.
struct SimLink
{
    std::string catalogue = MakeCatalogue();
    KMXSimCore core;
    KMXSimPty pty;
    std::string link;
    std::string error;
    bool ok = false;

    explicit SimLink(const char* tag) : core(Options()), pty(core)
    {
        core.LoadCatalogue(catalogue);
        link = TempDir() + "/ttyKMX" + tag + std::to_string(getpid());
        ok = pty.Open(link, 38400, &error);
    }
    ~SimLink() { unlink(catalogue.c_str()); }
    static KMXSimCore::Options Options()
    {
        KMXSimCore::Options o;
        o.cycleMs = 1;
        return o;
    }
};

inline void StopProcesses(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

inline std::unique_ptr<WTKMXBase> OpenDriver(const std::string& link)
{
    auto driver = WTKMXBase::Create(DeviceData("OVK,KMX8,12345,4.066", link, 38400, KMX_IF_SERIAL));
    driver->Open();
    driver->SetLanguage(1);
    driver->SendCommand("FRMT 1");
    return driver;
}

// The 12-value stream at 1 kHz of the controller's CPU with several plug-ins.
constexpr int kCpuValues = 12;
constexpr int kCpuCycles = 2000;

// Cycles a BM_LivePath configuration (and its minimal limit) counts: some 3 s or 0.6 s.
constexpr int LivePathCycles(int values)
{
    return values > 100 ? 600 : 3000;
}

// The median and the 99th percentile of a set of latencies, in microseconds.
struct Spread
{
    double median = 0;
    double p99 = 0;
};

inline Spread SpreadUs(std::vector<int64_t> ns)
{
    if (ns.empty())
        return {};
    std::sort(ns.begin(), ns.end());
    return {double(ns[ns.size() / 2]) / 1000.0, double(ns[ns.size() * 99 / 100]) / 1000.0};
}

} // namespace livepath
