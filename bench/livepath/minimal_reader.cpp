// The plain limits of the live path, on the same simulator stream over the same kind of
// pseudo-terminal as the controller: a minimal reader (poll, read, a block scanner that only
// counts items) on the benchmark's thread, handing each cycle to P bare readers through
// process-shared semaphores (wait for each to have consumed, write the doubles, post each,
// the order the controller keeps).
//
// BM_MinimalReader/P: 12 values at 1 kHz, the reader's CPU per cycle as the run's time (beside
// BM_CtrlCpu/P).
// BM_MinimalPath/P/N: the configurations of BM_LivePath (P readers, N values a cycle), the
// reader's CPU per cycle as the run's time, and the latency from the read that brought a
// cycle's last byte (taken after its scan, where the controller's run takes its stamp after
// the parse) to the slowest bare reader's copy. With P = 0 it is the pseudo-terminal's own
// cost for that stream.
#include "bench/livepath/LivePathSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <termios.h>
#include <thread>

using namespace livepath;

namespace {

// The semaphores, then the cycle (stamp and values) in the same anonymous shared mapping.
struct alignas(64) BareHandOver
{
    static constexpr int kMax = 8;
    sem_t ready[kMax];
    sem_t consumed[kMax];
    int values = 0;

    double* Cycle() { return reinterpret_cast<double*>(this + 1); }
    static size_t Bytes(int values) { return sizeof(BareHandOver) + 8 * size_t(values + 1); }
};

// A bare reader: wait, copy the cycle out, stamp the copy (when `stamps` is given), release.
pid_t StartBareReader(BareHandOver* h, int i, Shared* stamps)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<double> copy(size_t(h->values) + 1);
    for (int k = 0;; ++k) {
        while (sem_wait(&h->ready[i]) != 0) {
        }
        std::memcpy(copy.data(), h->Cycle(), 8 * copy.size());
        benchmark::DoNotOptimize(copy.data());
        if (stamps && k < Shared::kMaxCycles)
            stamps->copied[i][k] = NowNs();
        sem_post(&h->consumed[i]);
    }
}

// Counts the items of "#<n><length><data>" blocks, nothing more.
struct MinimalScanner
{
    int state = 0; // 0 '#', 1 digit count, 2 length digits, 3 data
    long digits = 0, length = 0;
    long long bytes = 0;

    void Scan(const unsigned char* p, size_t n)
    {
        for (size_t k = 0; k < n;) {
            switch (state) {
            case 0:
                if (p[k++] == '#')
                    state = 1;
                break;
            case 1:
                digits = p[k++] - '0';
                length = 0;
                state = digits > 0 ? 2 : 0;
                break;
            case 2:
                length = length * 10 + (p[k++] - '0');
                if (--digits == 0)
                    state = length > 0 ? 3 : 0;
                break;
            default: {
                const size_t take = std::min(size_t(length), n - k);
                bytes += static_cast<long long>(take);
                length -= long(take);
                k += take;
                if (length == 0)
                    state = 0;
            }
            }
        }
    }
};

struct MinimalResult
{
    double cpuNsPerCycle = 0;
    Spread latency;
    int64_t cycles = 0;
    std::string error;
};

// `cycles` cycles after the first 10 of a `values`-value stream, handed to `readers` bare
// readers; the CPU and the latencies are counted over those.
MinimalResult RunMinimal(int readers, int values, int cycles)
{
    MinimalResult result;
    UsePrefix();
    const size_t bytes = BareHandOver::Bytes(values);
    auto* h = static_cast<BareHandOver*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    auto* stamps = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    h->values = values;
    for (int i = 0; i < readers; ++i) {
        sem_init(&h->ready[i], 1, 0);
        sem_init(&h->consumed[i], 1, 1);
    }
    // The readers are forked before the simulator's threads start.
    std::vector<pid_t> pids;
    for (int i = 0; i < readers; ++i)
        pids.push_back(StartBareReader(h, i, stamps));
    auto release = [&] {
        StopProcesses(pids);
        munmap(stamps, sizeof(Shared));
        munmap(h, bytes);
    };

    Owner owner;
    AddCycleValues(owner.list, values);
    std::string query = owner.list.BuildQuery().ToStdString();
    if (query.empty() || query.back() != '\n')
        query.push_back('\n');
    SimLink sim("min");
    if (!sim.ok) {
        release();
        result.error = sim.error;
        return result;
    }
    const int fd = open(sim.link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400); // the simulator answers only at the speed it was opened with
    cfsetospeed(&tio, B38400);
    tcsetattr(fd, TCSANOW, &tio);
    bool started = fd >= 0;
    for (const std::string& line :
         {std::string(":SYST:LANG OVK\n"), std::string("FRMT 1\n"), query, std::string("CONT ON\n")}) {
        started = started && write(fd, line.data(), line.size()) == ssize_t(line.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!started) {
        if (fd >= 0)
            close(fd);
        release();
        result.error = "cannot start the stream";
        return result;
    }
    MinimalScanner scan;
    std::vector<unsigned char> buffer(65536);
    std::vector<int64_t> lastByte(size_t(cycles) + 10, 0);
    const long long cycleBytes = 4LL * values;
    const int64_t wanted = cycles + 10;
    int64_t handed = 0;
    int64_t cpu0 = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (handed < wanted && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 25);
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            continue;
        scan.Scan(buffer.data(), size_t(n));
        const int64_t t = NowNs();
        for (; handed < scan.bytes / cycleBytes && handed < wanted; ++handed) {
            lastByte[size_t(handed)] = t;
            for (int i = 0; i < readers; ++i)
                while (sem_wait(&h->consumed[i]) != 0) {
                }
            double* cycle = h->Cycle();
            for (int v = 0; v <= values; ++v)
                cycle[v] = double(handed + v);
            for (int i = 0; i < readers; ++i)
                sem_post(&h->ready[i]);
            if (handed == 10)
                cpu0 = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        }
    }
    const int64_t cpu = CpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    static const char stop[] = "CONT OFF\n";
    benchmark::DoNotOptimize(write(fd, stop, sizeof stop - 1));
    // The last cycle's copies before the readers go.
    for (int i = 0; i < readers; ++i)
        while (sem_wait(&h->consumed[i]) != 0) {
        }
    close(fd);
    if (handed < wanted) {
        release();
        result.error = "the stream did not deliver cycles";
        return result;
    }
    result.cycles = handed - 11;
    result.cpuNsPerCycle = double(cpu) / double(handed - 11);
    if (readers > 0) {
        std::vector<int64_t> latency;
        for (int64_t k = 10; k < handed && k < Shared::kMaxCycles; ++k) {
            int64_t slowest = 0;
            for (int i = 0; i < readers; ++i)
                slowest = std::max(slowest, stamps->copied[i][k]);
            latency.push_back(slowest - lastByte[size_t(k)]);
        }
        result.latency = SpreadUs(std::move(latency));
    }
    release();
    return result;
}

void BM_MinimalReader(benchmark::State& state)
{
    for (auto _ : state) {
        const MinimalResult r = RunMinimal(int(state.range(0)), kCpuValues, kCpuCycles);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.SetIterationTime(r.cpuNsPerCycle / 1e9);
        state.counters["cpu_us_per_cycle"] = r.cpuNsPerCycle / 1000.0;
    }
}
BENCHMARK(BM_MinimalReader)->Arg(0)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MinimalPath(benchmark::State& state)
{
    const int readers = int(state.range(0));
    const int values = int(state.range(1));
    for (auto _ : state) {
        const MinimalResult r = RunMinimal(readers, values, LivePathCycles(values));
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.SetIterationTime(r.cpuNsPerCycle / 1e9);
        state.counters["cycles"] = double(r.cycles);
        state.counters["cpu_us_per_cycle"] = r.cpuNsPerCycle / 1000.0;
        if (readers > 0) {
            state.counters["latency_med_us"] = r.latency.median;
            state.counters["latency_p99_us"] = r.latency.p99;
        }
    }
}
BENCHMARK(BM_MinimalPath)
    ->Args({0, 4096})
    ->Args({1, 10})
    ->Args({5, 10})
    ->Args({1, 4096})
    ->Args({5, 4096})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
