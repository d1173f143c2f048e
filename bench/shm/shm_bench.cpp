// One frame hand-over through the shared memory with 1, 4 and 8 reading processes, beside a
// bare semaphore round trip between two processes and a memcpy of the same cycle.
#include "core/wxSHM.h"

#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ovk;

namespace {

// The benchmark process owns the shared block and forks its readers, which attach to it by pair
// number. A timed pass waits until the previous cycle has been consumed, writes the next one and
// signals each reader; a negative stamp ends the readers. The other two benchmarks measure the
// semaphore and copy costs on their own, and main sets the hand-over against the semaphore figure.
constexpr int kValues = 64;

void UsePrefix()
{
    // Set before the fork, so that the readers inherit the same prefix. One already in the
    // environment is kept; otherwise pid 42 gives "bench42_".
    if (!std::getenv("WATTORA_IPC_PREFIX")) {
        const std::string p = "bench" + std::to_string(getpid()) + "_";
        setenv("WATTORA_IPC_PREFIX", p.c_str(), 1);
    }
}

// A reader process: takes every cycle and releases it, until a cycle with stamp -1.
pid_t StartReader(unsigned pair)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    wxSHM reader(false);
    if (!reader.Open() || !reader.OpenPair(pair))
        _exit(1);
    const wxSHMRange layout[] = {{0, kValues}};
    double values[kValues];
    for (;;) {
        if (!reader.WaitReady())
            _exit(2);
        int64_t stamp = 0;
        reader.ReadCycle(layout, stamp, values);
        reader.SignalConsumed();
        // The stop cycle is consumed like the others before the exit. _exit skips the exit
        // handlers and stdio buffers copied from the parent.
        if (stamp < 0)
            _exit(0);
    }
}

void BM_HandOver(benchmark::State& state)
{
    UsePrefix();
    const int readers = int(state.range(0));
    wxSHM shm(true);
    if (!shm.Create() || !shm.InitBlocks(kValues)) {
        state.SkipWithError("cannot create the block");
        return;
    }
    const int first = shm.CreateSemaphores(readers);
    std::vector<pid_t> pids;
    for (int i = 0; i < readers; ++i)
        pids.push_back(StartReader(unsigned(first + i)));
    std::vector<double> values(kValues, 1.5);
    int64_t stamp = 0;
    for (auto _ : state) {
        // Waiting for all readers before the write keeps a cycle from being overwritten while one
        // still reads it.
        for (int i = 0; i < readers; ++i)
            if (!shm.WaitConsumed(i))
                state.SkipWithError("a reader did not consume");
        shm.WriteCycle(stamp++, values);
        for (int i = 0; i < readers; ++i)
            shm.SignalReady(i);
    }
    // The loop ends on a signal, so its last cycle is still out; it must be consumed before the
    // stop stamp replaces it.
    for (int i = 0; i < readers; ++i)
        shm.WaitConsumed(i);
    shm.WriteCycle(-1, values);
    for (int i = 0; i < readers; ++i)
        shm.SignalReady(i);
    for (pid_t pid : pids)
        waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_HandOver)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();

void BM_BareSemaphoreRoundTrip(benchmark::State& state)
{
    UsePrefix();
    const std::string a = wxSHMBase::MakeIpcName("bench_ping"), b = wxSHMBase::MakeIpcName("bench_pong");
    // sem_open ignores the initial count when the name exists, so a leftover semaphore could start
    // above 0.
    sem_unlink(a.c_str());
    sem_unlink(b.c_str());
    sem_t* ping = sem_open(a.c_str(), O_CREAT, 0600, 0u);
    sem_t* pong = sem_open(b.c_str(), O_CREAT, 0600, 0u);
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;) {
            sem_wait(ping);
            sem_post(pong);
        }
    }
    for (auto _ : state) {
        sem_post(ping);
        sem_wait(pong);
    }
    // The child loops forever, so it has to be killed, then reaped.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    sem_close(ping);
    sem_close(pong);
    sem_unlink(a.c_str());
    sem_unlink(b.c_str());
}
BENCHMARK(BM_BareSemaphoreRoundTrip)->UseRealTime();

void BM_MemcpyCycle(benchmark::State& state)
{
    // 65 doubles, 520 bytes: the 64 values plus 8 bytes, the size of the stamp.
    std::vector<double> src(kValues + 1, 2.0), dst(kValues + 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(double));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyCycle);

} // namespace

int main(int argc, char** argv)
{
    // UseRealTime adds the "/real_time" suffix to the names.
    benchratio::RunWithRatios(&argc, argv,
                              {{"shm hand-over to 8 readers vs 8 semaphore round trips",
                                "BM_HandOver/8/real_time", "BM_BareSemaphoreRoundTrip/real_time", true, 0.7, 8.0},
                               {"shm hand-over to 1 reader vs 1 semaphore round trip",
                                "BM_HandOver/1/real_time", "BM_BareSemaphoreRoundTrip/real_time", true, 0}});
    return 0;
}
