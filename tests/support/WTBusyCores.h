#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace wttest {

// Threads that spin for as long as the object lives, by default one per core (at least two), so
// that a test sees the hand-over on a machine whose every core is busy, as a loaded desktop's is.
class BusyCores
{
public:
    BusyCores() : BusyCores(std::max(2u, std::thread::hardware_concurrency())) {}
    explicit BusyCores(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace wttest
