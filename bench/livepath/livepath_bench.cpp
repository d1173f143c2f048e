// The live path end to end in one process tree: simulator bytes on a pseudo-terminal -> the
// acquisition thread's read and parse -> the frame assembler -> the shared-memory double buffer
// -> N reading processes. Reported per configuration (N readers, values a cycle):
//   latency_med_us / latency_p99_us: from the read that brought a cycle's last byte to the
//     moment the slowest reader has its copy;
//   bare_rt_med_us: a bare semaphore round trip between two processes in the same run, back to
//     back; bare_rt_paced_med_us: the same with one round per cycle period (1 ms), both sides
//     asleep between rounds as the readers are;
//   ctrl_cpu_us_per_cycle: CPU time of the acquisition thread per cycle (the pseudo-terminal
//     reads in the kernel, parse, assembly, hand-over), counted after the first 10 cycles.
// BM_AssembleCycle gives the controller's own part of it (assembly to the block's write) beside
// one copy of the cycle (BM_CopyCycle); BM_MemorySoak the resident size over 100,000 cycles.
// The simulator runs at its fastest cycle (1 ms).
//
// The limits in the same run (minimal_reader.cpp, reader_cost.cpp):
//   BM_MinimalPath/P/N: each configuration's plain limit, a minimal reader of the same stream
//     (poll, read, a scanner that only counts items) handing each cycle to P bare readers
//     through process-shared semaphores in the controller's order; its CPU per cycle and the
//     same latency. BM_MinimalPath/0/4096 is the pseudo-terminal's own cost for that stream.
//   BM_ReaderCost: what a plug-in's reader alone costs woken once a millisecond (10 values),
//     as a share of a core: a bare reader process and the framework's reader
//     (WTPlugFifoThread + WTPlugFifoSrc through wxSHM) on the real block, in turns.
// The ratio lines set each figure against them (LivePathRatios.h: counters of a run).
//
// Profile (perf record, acquisition thread, 4096 values): some 75 % is the kernel's
// pseudo-terminal read, 8 % poll, 8 % the semaphore posts. Fixed: the idle pause now ends when
// the link has bytes (a fixed 25 ms pause let cycles pile up in the line and leave in bursts,
// each waiting for the readers), a read's items of one block are converted in one loop, and
// the time zone is read once per run (it was a file lookup per cycle). The minimal reader alone
// on the same 4096-value stream costs some 60-70 us a cycle, the controller with one reader
// 1.2 times that; perf of the minimal reader: some 95 % in the kernel (poll some 30 %, n_tty's
// read and its work queue some 30 %, the scheduling around the sleeps the rest), its scan 4 %.
// With 5 readers the minimal reader itself is above 100 us (the five wake-ups a cycle), and the
// controller costs what it costs (1.0-1.15).
//
// Hand-over latency: against round trips of bare semaphores, paced or not, the hand-over also
// pays the acquisition thread's read of the pseudo-terminal and the readers' wake-up while
// the simulator and the other readers share the cores. The minimal reader handing the same
// stream to as many bare readers pays the same: the controller's latency is 1.0-1.5 times its.
//
// Reader cost (perf record of both reader processes): most of a cycle is the kernel's futex
// wait and the scheduling around it, alike for both. The framework reader cost 1.7-1.9 times
// the bare one; leaving one piece out at a time of a bare reader rebuilt from the framework's
// pieces showed the base thread's TestDestroy (a wxMutex lock in the toolkit's library, taken
// from a cold cache once a millisecond) about as costly as all the rest of the reader's own
// work. The reader thread now tests a flag of its own between cycles and the base's
// TestDestroy only every 1024 cycles: 1.1-1.4 times the bare reader. What remains is the
// store's Append (its lock and its newest chunk, touched from a cold cache each cycle).
//
// Controller CPU with several plug-ins (BM_CtrlCpu beside BM_MinimalReader, 12 values at
// 1 kHz; perf record of the acquisition thread with 4 plug-ins): most of the thread's time is
// the kernel's scheduling around its sleeps, in poll (the simulator writes each block of a
// cycle apart, so a cycle is three wake-ups of the reader, for the minimal reader too) and in
// the futex calls of the hand-over: one FUTEX_WAKE per plug-in and cycle, and a futex wait when
// a reader has not yet released the cycle before. The controller's own work is under 1 us a
// cycle. Fixed: the two local-time conversions of the time columns ran every cycle, now once
// a second (the zone's offset only changes at a whole second); the writer's wait for a
// released semaphore reads no clock when the reader has released it already; one lock a
// cycle instead of two. The posts already follow the cycle's last write and go only to live
// pairs whose ready count is 0. What remains is the floor that BM_MinimalReader/P shows: a
// plain C reader that hands the same cycles to P bare readers pays the same P wake-ups.
#include "bench/livepath/LivePathRatios.h"
#include "bench/livepath/LivePathSupport.h"

#include "controller/core/WTMeasuringRun.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace livepath;

namespace {

// The measuring run, with a stamp taken when each read's items arrive. The acquisition
// thread's CPU clock is read from the benchmark's thread (a clock read per call would be part
// of what is measured: it is a system call).
class TimedRun : public WTMeasuringRun
{
public:
    TimedRun(Owner& owner, int valuesPerCycle, int cycles)
        : WTMeasuringRun(owner), m_n(valuesPerCycle), m_last(size_t(cycles), 0), m_wanted(cycles)
    {
    }
    bool ProcessValues(const uint32_t* first, const uint32_t* end) override
    {
        const int64_t t = NowNs();
        if (!m_clockKnown.load(std::memory_order_acquire)) {
            pthread_getcpuclockid(pthread_self(), &m_clock);
            m_clockKnown.store(true, std::memory_order_release);
        }
        const int64_t before = m_items / m_n;
        m_items += end - first;
        for (int64_t k = before; k < m_items / m_n && k < m_wanted; ++k)
            m_last[size_t(k)] = t;
        const bool go = WTMeasuringRun::ProcessValues(first, end);
        m_cycles.store(m_items / m_n, std::memory_order_release);
        return go;
    }
    int64_t Cycles() const { return m_cycles.load(std::memory_order_acquire); }
    const std::vector<int64_t>& LastByte() const { return m_last; }
    // Marks where the CPU count starts (after the first cycles) and where it ends.
    void MarkCpu()
    {
        if (!m_clockKnown.load(std::memory_order_acquire))
            return;
        const int64_t cpu = CpuNs(m_clock), cycles = Cycles();
        if (m_markCycles < 0) {
            m_markCpu = cpu;
            m_markCycles = cycles;
        } else if (cycles > m_markCycles) {
            m_cpuPerCycle = double(cpu - m_markCpu) / double(cycles - m_markCycles);
        }
    }
    double CpuNsPerCycle() const { return m_cpuPerCycle; }

private:
    int64_t m_n;
    int64_t m_items = 0;
    std::vector<int64_t> m_last;
    int64_t m_wanted;
    std::atomic<int64_t> m_cycles{0};
    std::atomic<bool> m_clockKnown{false};
    clockid_t m_clock{};
    int64_t m_markCpu = 0;
    int64_t m_markCycles = -1;
    double m_cpuPerCycle = 0;
};

pid_t StartReader(unsigned pair, const std::vector<wxSHMRange>& layout, size_t n, Shared* shared, int index)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
    wxSHM reader(false);
    if (!reader.Open() || !reader.OpenPair(pair))
        _exit(1);
    std::vector<double> values(n);
    for (int k = 0;; ++k) {
        if (!reader.WaitReady())
            _exit(2);
        int64_t stamp = 0;
        reader.ReadCycle(layout, stamp, values);
        if (k < Shared::kMaxCycles)
            shared->copied[index][k] = NowNs();
        reader.SignalConsumed();
    }
}

// Median of a bare sem_post/sem_wait ping-pong with a child process; with a pause, one round
// every pause as the cycles come, so that both sides sleep between rounds as the readers do
// (a machine that idles its cores between rounds takes longer to wake the other side).
double BareRoundTripNs(int rounds, std::chrono::microseconds pause = std::chrono::microseconds(0))
{
    const std::string a = wxSHMBase::MakeIpcName("live_ping"), b = wxSHMBase::MakeIpcName("live_pong");
    sem_unlink(a.c_str());
    sem_unlink(b.c_str());
    sem_t* ping = sem_open(a.c_str(), O_CREAT, 0600, 0u);
    sem_t* pong = sem_open(b.c_str(), O_CREAT, 0600, 0u);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) {
            sem_wait(ping);
            sem_post(pong);
        }
    }
    std::vector<int64_t> times;
    for (int i = 0; i < rounds; ++i) {
        const int64_t t = NowNs();
        sem_post(ping);
        sem_wait(pong);
        times.push_back(NowNs() - t);
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    sem_close(ping);
    sem_close(pong);
    sem_unlink(a.c_str());
    sem_unlink(b.c_str());
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

// The block laid out for the cycle and `readers` plug-in readers forked on it (before any
// thread starts); the readers' copy stamps go to `shared`.
bool StartPluginReaders(Owner& owner, wxSHM& shm, int readers, int values, Shared*& shared,
                        std::vector<pid_t>& pids)
{
    if (!shm.Create() || !shm.InitBlocks(values))
        return false;
    owner.shm = &shm;
    const int first = shm.CreateSemaphores(readers);
    shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    const std::vector<wxSHMRange> layout{{0, values}};
    for (int i = 0; i < readers; ++i)
        pids.push_back(StartReader(unsigned(first + i), layout, size_t(values), shared, i));
    return true;
}

// Runs until `cycles` cycles after the first 10 went through, the CPU counted over those.
void RunCycles(TimedRun& run, Owner& owner, int64_t cycles)
{
    run.StartMeasuring();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.Cycles() < 10 && !owner.failed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.MarkCpu();
    while (run.Cycles() < cycles + 10 && !owner.failed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.MarkCpu();
    run.StopMeasuring();
}

void BM_LivePath(benchmark::State& state)
{
    UsePrefix();
    const int readers = int(state.range(0));
    const int values = int(state.range(1));
    const int cycles = LivePathCycles(values);
    for (auto _ : state) {
        // Everything that forks comes before any thread starts.
        Owner owner;
        if (!AddCycleValues(owner.list, values)) {
            state.SkipWithError("the list does not hold the cycle");
            return;
        }
        wxSHM shm(true);
        Shared* shared = nullptr;
        std::vector<pid_t> pids;
        if (!StartPluginReaders(owner, shm, readers, values, shared, pids)) {
            state.SkipWithError("cannot create the block");
            return;
        }
        const double bare = BareRoundTripNs(2000);
        const double paced = BareRoundTripNs(500, std::chrono::microseconds(1000));

        SimLink sim("live");
        if (!sim.ok) {
            state.SkipWithError(sim.error.c_str());
            return;
        }
        auto driver = OpenDriver(sim.link);
        owner.driver = driver.get();

        TimedRun run(owner, values, cycles);
        RunCycles(run, owner, cycles);
        StopProcesses(pids);

        std::vector<int64_t> latency;
        // The first cycles include the start-up of the readers' first wait.
        for (int k = 10; k < cycles && k < Shared::kMaxCycles; ++k) {
            int64_t slowest = 0;
            bool all = run.LastByte()[size_t(k)] != 0;
            for (int i = 0; i < readers && all; ++i) {
                all = shared->copied[i][k] != 0;
                slowest = std::max(slowest, shared->copied[i][k]);
            }
            if (all)
                latency.push_back(slowest - run.LastByte()[size_t(k)]);
        }
        munmap(shared, sizeof(Shared));
        if (latency.empty() || owner.failed) {
            state.SkipWithError("the run did not deliver cycles");
            return;
        }
        std::sort(latency.begin(), latency.end());
        state.counters["cycles"] = double(latency.size());
        state.counters["latency_med_us"] = double(latency[latency.size() / 2]) / 1000.0;
        state.counters["latency_p99_us"] = double(latency[latency.size() * 99 / 100]) / 1000.0;
        state.counters["bare_rt_med_us"] = bare / 1000.0;
        state.counters["bare_rt_paced_med_us"] = paced / 1000.0;
        state.counters["ctrl_cpu_us_per_cycle"] = run.CpuNsPerCycle() / 1000.0;
    }
}
BENCHMARK(BM_LivePath)
    ->Args({1, 10})
    ->Args({5, 10})
    ->Args({1, 4096})
    ->Args({5, 4096})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The controller's own work on one cycle, the items already parsed: assembly, stamp and time
// columns, the latest-cycle copy and the write into the shared block (no reader, so no
// semaphore wait). Beside it the plain limit: one copy of the cycle's doubles into the block.
void BM_AssembleCycle(benchmark::State& state)
{
    UsePrefix();
    const int values = int(state.range(0));
    Owner owner;
    AddCycleValues(owner.list, values);
    wxSHM shm(true);
    if (!shm.Create() || !shm.InitBlocks(values)) {
        state.SkipWithError("cannot create the block");
        return;
    }
    owner.shm = &shm;
    WTMeasuringRun run(owner);
    run.GetAssembler().Reset(owner.list.GetBlocks());
    std::vector<uint32_t> items(static_cast<size_t>(values));
    uint64_t us = 1700000000000000ull;
    for (int i = 2; i < values; ++i) {
        const float f = 230.0f + float(i) * 0.25f;
        std::memcpy(&items[size_t(i)], &f, 4);
    }
    for (auto _ : state) {
        us += 1000;
        items[0] = uint32_t(us >> 32);
        items[1] = uint32_t(us);
        if (!run.ProcessValues(items.data(), items.data() + items.size())) {
            state.SkipWithError("the cycle was refused");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_AssembleCycle)->Arg(10)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_CopyCycle(benchmark::State& state)
{
    const size_t values = size_t(state.range(0));
    std::vector<double> cycle(values, 230.0), block(values + 1);
    for (auto _ : state) {
        std::memcpy(block.data() + 1, cycle.data(), 8 * values);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyCycle)->Arg(10)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Resident memory of this process in KiB.
long ResidentKiB()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The controller's side of a long run: 100,000 cycles of 20 values through the real path (the
// simulator in a child process at no pause between cycles, so only the controller's memory is
// sampled here), the resident size taken every 10,000 cycles. Flat means the growth after the
// first sample stays within a few pages.
void BM_MemorySoak(benchmark::State& state)
{
    UsePrefix();
    constexpr int values = 20;
    constexpr int64_t cycles = 100000;
    constexpr int64_t every = 10000;
    for (auto _ : state) {
        Owner owner;
        AddCycleValues(owner.list, values);
        wxSHM shm(true);
        if (!shm.Create() || !shm.InitBlocks(values)) {
            state.SkipWithError("cannot create the block");
            return;
        }
        owner.shm = &shm;
        const int first = shm.CreateSemaphores(1);
        auto* shared = static_cast<Shared*>(
            mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        const pid_t reader = StartReader(unsigned(first), {{0, values}}, size_t(values), shared, 0);

        const std::string catalogue = MakeCatalogue();
        const std::string link = TempDir() + "/ttyKMXsoak" + std::to_string(getpid());
        unlink(link.c_str());
        const pid_t sim = fork();
        if (sim == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            KMXSimCore::Options o;
            o.cycleMs = 0; // a new cycle as soon as the last one is queued
            KMXSimCore core(o);
            core.LoadCatalogue(catalogue);
            KMXSimPty pty(core);
            std::string error;
            if (!pty.Open(link, 38400, &error))
                _exit(1);
            for (;;)
                pause();
        }
        for (int i = 0; i < 500 && access(link.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto driver = WTKMXBase::Create(DeviceData("OVK,KMX8,12345,4.066", link, 38400, KMX_IF_SERIAL));
        driver->Open();
        driver->SetLanguage(1);
        driver->SendCommand("FRMT 1");
        owner.driver = driver.get();

        TimedRun run(owner, values, 0);
        run.StartMeasuring();
        std::vector<long> rss;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        for (int64_t next = every; next <= cycles && !owner.failed && std::chrono::steady_clock::now() < deadline;) {
            if (run.Cycles() >= next) {
                rss.push_back(ResidentKiB());
                next += every;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        run.StopMeasuring();
        driver.reset();
        for (pid_t pid : {reader, sim}) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        munmap(shared, sizeof(Shared));
        unlink(catalogue.c_str());
        if (rss.size() < size_t(cycles / every) || owner.failed) {
            state.SkipWithError("the run did not deliver 100,000 cycles");
            return;
        }
        state.counters["cycles"] = double(run.Cycles());
        state.counters["rss_10k_kib"] = double(rss.front());
        state.counters["rss_100k_kib"] = double(rss.back());
        state.counters["rss_growth_kib"] = double(rss.back() - rss.front());
        state.counters["rss_max_minus_min_kib"] =
            double(*std::max_element(rss.begin(), rss.end()) - *std::min_element(rss.begin(), rss.end()));
    }
}
BENCHMARK(BM_MemorySoak)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The controller's CPU per cycle with several plug-ins, beside the minimal reader ---
//
// BM_CtrlCpu/P: the acquisition thread's CPU per cycle, 12 values at 1 kHz, P plug-in readers
// (real wxSHM readers). BM_MinimalReader/0: a plain C reader of the same simulator stream
// (poll, read, a block scanner that only counts items) on this thread. BM_MinimalReader/P: the
// same reader handing every cycle to P bare readers through process-shared semaphores (wait
// for each to have consumed, copy the doubles, post each): the floor of P futex wake-ups a
// cycle. Each reports the CPU time per cycle as its time.
void BM_CtrlCpu(benchmark::State& state)
{
    UsePrefix();
    const int readers = int(state.range(0));
    for (auto _ : state) {
        Owner owner;
        AddCycleValues(owner.list, kCpuValues);
        wxSHM shm(true);
        Shared* shared = nullptr;
        std::vector<pid_t> pids;
        if (!StartPluginReaders(owner, shm, readers, kCpuValues, shared, pids)) {
            state.SkipWithError("cannot create the block");
            return;
        }
        SimLink sim("cpu");
        if (!sim.ok) {
            state.SkipWithError(sim.error.c_str());
            return;
        }
        auto driver = OpenDriver(sim.link);
        owner.driver = driver.get();
        TimedRun run(owner, kCpuValues, 0);
        RunCycles(run, owner, kCpuCycles);
        StopProcesses(pids);
        munmap(shared, sizeof(Shared));
        if (owner.failed || run.CpuNsPerCycle() <= 0) {
            state.SkipWithError("the run did not deliver cycles");
            return;
        }
        state.SetIterationTime(run.CpuNsPerCycle() / 1e9);
        state.counters["cpu_us_per_cycle"] = run.CpuNsPerCycle() / 1000.0;
    }
}
BENCHMARK(BM_CtrlCpu)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// The ratio lines: the run names of the configurations and their limits.
#define LIVE(r, v) "BM_LivePath/" #r "/" #v "/iterations:1/real_time"
#define MINIMAL(r, v) "BM_MinimalPath/" #r "/" #v "/iterations:1/manual_time"
#define READERS "BM_ReaderCost/iterations:1/manual_time"
#define CTRL_CPU(r) "BM_CtrlCpu/" #r "/iterations:1/manual_time"
#define MINIMAL_CPU(r) "BM_MinimalReader/" #r "/iterations:1/manual_time"
// Latency of one configuration against its own run's bare round trips, one for each reader
// (the hand-over wakes the readers one after the other), and against the minimal reader
// handing the same stream to as many bare readers.
#define LATENCY(r, v, what)                                                                        \
    CounterRule{"hand-over latency, " what ", vs bare round trips", LIVE(r, v), "latency_med_us", \
                LIVE(r, v), "bare_rt_med_us", double(r), 2.0},                                    \
        CounterRule{"hand-over latency, " what ", vs paced round trips", LIVE(r, v),              \
                    "latency_med_us", LIVE(r, v), "bare_rt_paced_med_us", double(r), 2.0},        \
        CounterRule{"hand-over latency, " what ", vs minimal reader's", LIVE(r, v),               \
                    "latency_med_us", MINIMAL(r, v), "latency_med_us", 1.0, 2.0}

// The acquisition thread is a toolkit thread: the toolkit's base is initialised first.
int main(int argc, char** argv)
{
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    RunWithRatios(
        &argc, argv,
        {{"controller CPU a cycle, 12 values, 1 plug-in, vs minimal reader", CTRL_CPU(1), MINIMAL_CPU(0), false, 0},
         {"controller CPU a cycle, 12 values, 4 plug-ins, vs minimal reader", CTRL_CPU(4), MINIMAL_CPU(0), false, 2.0},
         {"controller CPU, 1 plug-in, vs minimal reader waking 1", CTRL_CPU(1), MINIMAL_CPU(1), false, 0},
         {"controller CPU, 4 plug-ins, vs minimal reader waking 4", CTRL_CPU(4), MINIMAL_CPU(4), false, 2.0}},
        {LATENCY(1, 10, "1 reader, 10 values"),
         LATENCY(5, 10, "5 readers, 10 values"),
         LATENCY(1, 4096, "1 reader, 4096 values"),
         LATENCY(5, 4096, "5 readers, 4096 values"),
         {"controller CPU a cycle (us), 4096 values, 1 reader, vs goal", LIVE(1, 4096), "ctrl_cpu_us_per_cycle",
          nullptr, nullptr, 100.0, 1.0},
         {"controller CPU a cycle (us), 4096 values, 5 readers, vs goal", LIVE(5, 4096), "ctrl_cpu_us_per_cycle",
          nullptr, nullptr, 100.0, 1.0},
         {"minimal reader alone (us), 4096 values, vs the controller's goal", MINIMAL(0, 4096), "cpu_us_per_cycle",
          nullptr, nullptr, 100.0, 1.0},
         {"minimal reader waking 1 (us), 4096 values, vs the controller's goal", MINIMAL(1, 4096),
          "cpu_us_per_cycle", nullptr, nullptr, 100.0, 1.0},
         {"minimal reader waking 5 (us), 4096 values, vs the controller's goal", MINIMAL(5, 4096),
          "cpu_us_per_cycle", nullptr, nullptr, 100.0, 1.0},
         {"controller CPU, 4096 values, 1 reader, vs minimal reader alone", LIVE(1, 4096), "ctrl_cpu_us_per_cycle",
          MINIMAL(0, 4096), "cpu_us_per_cycle", 1.0, 0},
         {"controller CPU, 4096 values, 1 reader, vs minimal reader waking 1", LIVE(1, 4096), "ctrl_cpu_us_per_cycle",
          MINIMAL(1, 4096), "cpu_us_per_cycle", 1.0, 0},
         {"controller CPU, 4096 values, 5 readers, vs minimal reader waking 5", LIVE(5, 4096),
          "ctrl_cpu_us_per_cycle", MINIMAL(5, 4096), "cpu_us_per_cycle", 1.0, 0},
         {"controller CPU, 10 values, 1 reader, vs minimal reader waking 1", LIVE(1, 10), "ctrl_cpu_us_per_cycle",
          MINIMAL(1, 10), "cpu_us_per_cycle", 1.0, 0},
         {"controller CPU, 10 values, 5 readers, vs minimal reader waking 5", LIVE(5, 10), "ctrl_cpu_us_per_cycle",
          MINIMAL(5, 10), "cpu_us_per_cycle", 1.0, 0},
         {"plug-in reader CPU a cycle at 1 kHz, framework vs bare", READERS, "reader_cpu_us", READERS, "bare_cpu_us",
          1.0, 0},
         {"bare plug-in reader, % of a core at 1 kHz, vs 0.5 %", READERS, "bare_core_pct", nullptr, nullptr, 0.5, 1.0},
         {"bare plug-in reader, % of a core at 1 kHz, vs 3 %", READERS, "bare_core_pct", nullptr, nullptr, 3.0, 1.0},
         {"framework reader, % of a core at 1 kHz, vs 0.5 %", READERS, "reader_core_pct", nullptr, nullptr, 0.5, 1.0},
         {"framework reader, % of a core at 1 kHz, vs 3 %", READERS, "reader_core_pct", nullptr, nullptr, 3.0, 1.0}});
    return 0;
}
