// What a plug-in's reader costs by itself. Every plug-in takes each cycle through one ready
// and one consumed semaphore of its own: a reader thread waits on "ready", copies the cycle
// out of the block and posts "consumed". Woken once a millisecond (a 1 kHz instrument, 10
// values a cycle), that alone takes a share of a core below which no plug-in can go with this
// hand-over.
//
// BM_ReaderCost runs two reader processes on the real block, each on a pair of its own: a bare
// reader (sem_wait, the current word, one memcpy, sem_post; counters bare_cpu_us a cycle and
// bare_core_pct) and the framework's reader (WTPlugFifoThread appending to a WTPlugFifoSrc
// through the reader side of wxSHM, its main thread asleep as a plug-in's is between events;
// reader_cpu_us, reader_core_pct, and the run's time). The writer is this thread, paced to
// absolute deadlines, with the strict hand-over's calls (WaitConsumed, WriteCycle, SignalReady).
// Each process's user + system time (its CPU clock, read from here) is counted over 2000
// cycles after the first 100.
#include "bench/livepath/LivePathSupport.h"

#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugFifoThread.h"
#include "plugin/framework/WTValueList.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/prctl.h>

using namespace livepath;

namespace {

constexpr int kReaderValues = 10;
constexpr int kWarmCycles = 100;
constexpr int kCountedCycles = 2000;
constexpr long kPeriodNs = 1000000;

[[noreturn]] void RunBareReader(unsigned pair)
{
    const int fd = shm_open(wxSHMBase::MakeIpcName(wxSHM::kBlockName).c_str(), O_RDONLY, 0);
    sem_t* ready = sem_open(wxSHM::MakeSemaphoreName(pair, 'r').c_str(), 0);
    sem_t* consumed = sem_open(wxSHM::MakeSemaphoreName(pair, 'w').c_str(), 0);
    if (fd < 0 || ready == SEM_FAILED || consumed == SEM_FAILED)
        _exit(1);
    const size_t size = size_t(wxSHMBase::kBlockSize);
    void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        _exit(1);
    const auto* base = static_cast<const unsigned char*>(p);
    double copy[kReaderValues + 1];
    for (;;) {
        while (sem_wait(ready) != 0) {
        }
        const uint32_t off = std::atomic_ref<const uint32_t>(*reinterpret_cast<const uint32_t*>(base))
                                 .load(std::memory_order_acquire);
        if (off + sizeof copy <= size)
            std::memcpy(copy, base + off, sizeof copy);
        benchmark::DoNotOptimize(copy[1]);
        sem_post(consumed);
    }
}

[[noreturn]] void RunFrameworkReader(unsigned pair)
{
    wxSHM shm(false);
    if (!shm.Open() || !shm.OpenPair(pair))
        _exit(1);
    WTValueList values;
    WTPlugFifoSrc::Options options;
    options.directories = {TempDir()};
    WTPlugFifoSrc source(values, options);
    WTPlugFifoThread reader(shm, source, {{0, kReaderValues}});
    if (reader.Create() != wxTHREAD_NO_ERROR || reader.Run() != wxTHREAD_NO_ERROR)
        _exit(1);
    for (;;)
        pause();
}

struct ReaderCost
{
    double cpuNsPerCycle[2] = {0, 0}; // bare, framework
    double corePct[2] = {0, 0};
    std::string error;
};

// Both readers run at once, each woken once a millisecond, half a millisecond apart: the
// cycles go to them in turns, so that the machine's load and clock moves both alike (apart,
// the same figure moved by a third between runs). The bare reader takes the even cycles,
// which lie in one of the two cycle blocks, the framework's the odd ones in the other; the
// writer waits only for the reader whose block it writes, as the controller waits for each
// reader it hands a cycle to.
ReaderCost Measure()
{
    ReaderCost result;
    UsePrefix();
    wxSHM shm(true);
    if (!shm.Create() || !shm.InitBlocks(kReaderValues)) {
        result.error = "cannot create the block";
        return result;
    }
    const int first = shm.CreateSemaphores(2);
    if (first < 0) {
        result.error = "cannot create the pairs";
        return result;
    }
    std::vector<pid_t> pids;
    clockid_t clocks[2]{};
    for (int kind = 0; kind < 2; ++kind) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
            if (kind == 1)
                RunFrameworkReader(unsigned(first + kind));
            RunBareReader(unsigned(first + kind));
        }
        if (pid > 0)
            pids.push_back(pid);
        if (pid < 0 || clock_getcpuclockid(pid, &clocks[kind]) != 0) {
            StopProcesses(pids);
            result.error = "cannot start the readers";
            return result;
        }
    }
    // A reader still starting may take long for its first cycle; later ones are paced.
    shm.SetConsumedTimeout(60000);
    std::vector<double> cycle(kReaderValues, 230.0);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    int64_t cpu0[2] = {0, 0}, wall0 = 0;
    bool ok = true;
    for (int k = 0; k < 2 * (kWarmCycles + kCountedCycles) && ok; ++k) {
        next.tv_nsec += kPeriodNs / 2;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        if (k == 2 * kWarmCycles) {
            cpu0[0] = CpuNs(clocks[0]);
            cpu0[1] = CpuNs(clocks[1]);
            wall0 = NowNs();
        }
        const int pair = k % 2;
        // A pair's first consumed count is the initial one; every later one is its reader's.
        ok = shm.WaitConsumed(pair);
        cycle[0] = double(k);
        ok = ok && shm.WriteCycle(NowNs(), cycle);
        shm.SignalReady(pair);
    }
    // The last cycles taken as well.
    ok = ok && shm.WaitConsumed(0) && shm.WaitConsumed(1);
    const int64_t wall = NowNs() - wall0;
    for (int kind = 0; kind < 2; ++kind) {
        const int64_t cpu = CpuNs(clocks[kind]) - cpu0[kind];
        result.cpuNsPerCycle[kind] = double(cpu) / kCountedCycles;
        result.corePct[kind] = 100.0 * double(cpu) / double(wall);
    }
    StopProcesses(pids);
    if (!ok)
        result.error = "a reader did not take every cycle";
    return result;
}

void BM_ReaderCost(benchmark::State& state)
{
    for (auto _ : state) {
        const ReaderCost r = Measure();
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        // The run's time is the framework reader's CPU per cycle.
        state.SetIterationTime(r.cpuNsPerCycle[1] / 1e9);
        state.counters["bare_cpu_us"] = r.cpuNsPerCycle[0] / 1000.0;
        state.counters["bare_core_pct"] = r.corePct[0];
        state.counters["reader_cpu_us"] = r.cpuNsPerCycle[1] / 1000.0;
        state.counters["reader_core_pct"] = r.corePct[1];
    }
}
BENCHMARK(BM_ReaderCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
