// What a plug-in's reader costs by itself. Every plug-in takes each cycle through one ready
// and one consumed semaphore of its own: a reader thread waits on "ready", copies the cycle
// out of the block and posts "consumed". Woken once a millisecond (a 1 kHz instrument, 10
// values a cycle), that alone takes a share of a core below which no plug-in can go with this
// hand-over.
//
// BM_ReaderCost/bare: a plain reader process on the real block and pair (sem_wait, the
// current word, one memcpy, sem_post). BM_ReaderCost/framework: a process running the
// framework's reader (WTPlugFifoThread appending to a WTPlugFifoSrc through the reader side
// of wxSHM), its main thread asleep as a plug-in's is between events. The writer is this
// thread, paced to absolute 1 ms deadlines, with the controller's calls (TakeConsumed,
// WriteCycle, SignalReady). The reader process's user + system time (its CPU clock, read from
// here) is counted over 2000 cycles after the first 100; the run's time is that per cycle,
// the counter core_pct the share of one core.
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
    double cpuNsPerCycle = 0;
    double corePct = 0;
    std::string error;
};

ReaderCost Measure(bool framework)
{
    ReaderCost result;
    UsePrefix();
    wxSHM shm(true);
    if (!shm.Create() || !shm.InitBlocks(kReaderValues)) {
        result.error = "cannot create the block";
        return result;
    }
    const int first = shm.CreateSemaphores(1);
    if (first < 0) {
        result.error = "cannot create the pair";
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
        if (framework)
            RunFrameworkReader(unsigned(first));
        RunBareReader(unsigned(first));
    }
    clockid_t clock{};
    if (pid < 0 || clock_getcpuclockid(pid, &clock) != 0) {
        if (pid > 0)
            StopProcesses({pid});
        result.error = "cannot start the reader";
        return result;
    }
    // A reader still starting may take long for the first cycle; later ones are paced.
    shm.SetConsumedTimeout(60000);
    std::vector<double> cycle(kReaderValues, 230.0);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    int64_t cpu0 = 0, wall0 = 0;
    bool ok = true;
    for (int k = 0; k < kWarmCycles + kCountedCycles && ok; ++k) {
        next.tv_nsec += kPeriodNs;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        if (k == kWarmCycles) {
            cpu0 = CpuNs(clock);
            wall0 = NowNs();
        }
        // The first cycle's consumed count is the initial one; every later one is the reader's.
        ok = shm.TakeConsumed(0);
        cycle[0] = double(k);
        ok = ok && shm.WriteCycle(NowNs(), cycle);
        shm.SignalReady(0);
    }
    // The last cycle taken as well.
    ok = ok && shm.TakeConsumed(0);
    const int64_t cpu = CpuNs(clock) - cpu0, wall = NowNs() - wall0;
    StopProcesses({pid});
    if (!ok) {
        result.error = "the reader did not take every cycle";
        return result;
    }
    result.cpuNsPerCycle = double(cpu) / kCountedCycles;
    result.corePct = 100.0 * double(cpu) / double(wall);
    return result;
}

void BM_ReaderCost(benchmark::State& state, bool framework)
{
    for (auto _ : state) {
        const ReaderCost r = Measure(framework);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.SetIterationTime(r.cpuNsPerCycle / 1e9);
        state.counters["cpu_us_per_cycle"] = r.cpuNsPerCycle / 1000.0;
        state.counters["core_pct"] = r.corePct;
    }
}
BENCHMARK_CAPTURE(BM_ReaderCost, bare, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReaderCost, framework, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
