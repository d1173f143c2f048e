#pragma once
// The steps of a scripted plug-in that measures through the real controller: values asked for,
// the layout, semaphore pair and start it is told, and a reader thread in the test's process
// taking the cycles from the real shared memory.

#include "core/wxSHM.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tools/kmxsim/KMXSimCore.h"

#include <gtest/gtest.h>

#include <wx/arrstr.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wtmeasure {

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;

// Upper bound for cycles that arrive every few milliseconds; reaching it fails the case.
inline constexpr long kCyclesLimitMs = 20000;

inline ovk::WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(31), 2, "", channel, first, last);
    return r;
}

struct Cycle
{
    int64_t stamp = 0;
    std::vector<double> values;
    int64_t arrivedMs = 0; // when the reader took it, on the monotonic clock
};

// One column of what a plug-in receives: the simulator's command, channel and list element.
struct Column
{
    const char* command;
    int channel;
    int element; // 0 for a plain value
};

// Ends a reader thread that waits on `shm`'s data-ready: told to stop, woken, joined.
inline void StopReaderThread(std::thread& thread, std::atomic<bool>& stop, ovk::wxSHM& shm)
{
    if (!thread.joinable())
        return;
    stop = true;
    shm.WakeReader();
    thread.join();
}

// A plug-in's reader thread in this process: waits for data-ready, copies its slices of the
// block, releases consumed, until stopped.
class CycleReader
{
public:
    CycleReader(unsigned pair, std::vector<ovk::wxSHMRange> layout) : m_layout(std::move(layout))
    {
        m_ok = m_shm.Open() && m_shm.OpenPair(pair);
        if (m_ok)
            m_thread = std::thread([this] { Run(); });
    }
    ~CycleReader() { Stop(); }
    bool IsOpen() const { return m_ok; }
    void Stop() { StopReaderThread(m_thread, m_stop, m_shm); }
    // Waits until n cycles have arrived (bounded); the cycles so far.
    std::vector<Cycle> WaitCycles(size_t n)
    {
        wxStopWatch watch;
        while (Count() < n && watch.Time() < kCyclesLimitMs)
            wxMilliSleep(5);
        std::lock_guard<std::mutex> hold(m_lock);
        return m_cycles;
    }

private:
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_cycles.size();
    }
    void Run()
    {
        size_t n = 0;
        for (const ovk::wxSHMRange& r : m_layout)
            n += static_cast<size_t>(r.count);
        while (!m_stop) {
            // A bounded wait only so that a stop is seen; a cycle normally comes within ms.
            if (!m_shm.WaitReadyFor(200) || m_stop)
                continue;
            Cycle c;
            c.values.resize(n);
            if (!m_shm.ReadCycle(m_layout, c.stamp, c.values))
                break;
            c.arrivedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_cycles.push_back(std::move(c));
            }
            m_shm.SignalConsumed();
        }
    }

    ovk::wxSHM m_shm{false};
    std::vector<ovk::wxSHMRange> m_layout;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Cycle> m_cycles;
    std::thread m_thread;
};

// The simulator answers a measured value with a waveform of its cycle number: the first cycle
// fixes where in the swing the reader came in, every later one must be a later step, the next
// one unless the controller left the reader behind for some (a loaded machine: the hand-over
// goes on without a reader that is not woken in time).
inline void ExpectWaveform(const std::vector<Cycle>& cycles, const std::vector<Column>& columns)
{
    ASSERT_FALSE(cycles.empty());
    auto value = [&](const Column& c, long step) {
        return static_cast<double>(ovk::KMXSimCore::Waveform(c.command, c.channel, step + c.element));
    };
    auto is = [&](size_t k, long step) {
        if (cycles[k].values.size() != columns.size())
            return false;
        for (size_t i = 0; i < columns.size(); ++i)
            if (!::testing::internal::FloatingPoint<float>(float(cycles[k].values[i]))
                     .AlmostEquals(::testing::internal::FloatingPoint<float>(float(value(columns[i], step)))))
                return false;
        return true;
    };
    // From `start`: the first cycle that is no later step (within one period) of the one before,
    // or cycles.size() when all are; the steps skipped on the way.
    auto walk = [&](long start, long& skipped) {
        skipped = 0;
        if (!is(0, start))
            return size_t(0);
        long step = start;
        for (size_t k = 1; k < cycles.size(); ++k) {
            long next = step + 1;
            while (next < step + 20 && !is(k, next))
                ++next;
            if (next == step + 20)
                return k;
            skipped += next - step - 1;
            step = next;
        }
        return cycles.size();
    };
    // The swing is a sine: one value stands at two steps of a period, so the phase is one from
    // which the whole run can be walked.
    size_t reached = 0;
    long skipped = 0;
    for (long s = 0; s < 20 && reached < cycles.size(); ++s) {
        long skippedFrom = 0;
        const size_t from = walk(s, skippedFrom);
        if (from > reached) {
            reached = from;
            skipped = skippedFrom;
        }
    }
    ASSERT_EQ(reached, cycles.size()) << "cycle " << reached << " of " << cycles.size()
                                      << " is no later step of the simulator's waveforms";
    if (skipped > 0)
        std::printf("steps the reader was left behind for: %ld of %zu\n", skipped, cycles.size() + size_t(skipped));
    for (size_t k = 1; k < cycles.size(); ++k)
        ASSERT_GE(cycles[k].stamp, cycles[k - 1].stamp);
}

inline std::vector<ovk::wxSHMRange> LayoutOf(const WTMessage& m)
{
    std::vector<ovk::wxSHMRange> ranges(static_cast<size_t>(m.GetLength()) / 8);
    for (size_t i = 0; i < ranges.size(); ++i) {
        m.ReadInt32(8 * i, ranges[i].offset);
        m.ReadInt32(8 * i + 4, ranges[i].count);
    }
    return ranges;
}

// What a plug-in is told before a start: its layout and its semaphore pair, then the start.
struct Placement
{
    std::vector<ovk::wxSHMRange> layout;
    int32_t pair = -1;
};

inline Placement AwaitStart(WTScriptedPlugin& plugin)
{
    Placement p;
    WTMessage layout, semaphore;
    EXPECT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_LAYOUT, &layout));
    EXPECT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_SEMAPHORE, &semaphore));
    EXPECT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_START));
    p.layout = LayoutOf(layout);
    semaphore.ReadInt32(0, p.pair);
    return p;
}

inline void AddValues(WTScriptedPlugin& plugin, const std::vector<ovk::WTRequest>& requests)
{
    WTMessage add(ovk::WTPROTOCOL_ADDVALUES);
    add.AppendInt32(0);
    for (const ovk::WTRequest& r : requests)
        add.AppendRecord(r);
    ASSERT_TRUE(plugin.Send(add));
}

inline int32_t AddedCount(WTScriptedPlugin& plugin)
{
    WTMessage added;
    if (!plugin.WaitFor(ovk::WTPROTOCOL_VALUESADDED, &added))
        return -1;
    int32_t n = -1;
    added.ReadInt32(4, n);
    return n;
}

// "number:taken:missed:longest:cycles;" of the pair `number` in one of the state's pair lists;
// `cycles` (the run's cycles while the pair was live) when asked for.
inline bool PairCounts(const wxString& pairs, int number, unsigned long long& taken, unsigned long long& missed,
                       unsigned long long* cycles = nullptr)
{
    for (const wxString& one : wxSplit(pairs, ';')) {
        const wxArrayString f = wxSplit(one, ':');
        long n = -1;
        if (f.size() >= 3 && f[0].ToLong(&n) && n == number)
            return f[1].ToULongLong(&taken) && f[2].ToULongLong(&missed) &&
                   (!cycles || (f.size() >= 5 && f[4].ToULongLong(cycles)));
    }
    return false;
}

} // namespace wtmeasure
