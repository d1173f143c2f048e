/*
 * One flag carries the requests to the worker thread, so several made before it looks merge into a
 * single fdatasync.
 */
#include "core/WTRecordSyncer.h"

#include <cerrno>
#include <unistd.h>

namespace ovk {

// m_thread is declared last, so the lock and flags that Run uses exist before it starts.
WTRecordSyncer::WTRecordSyncer(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}

WTRecordSyncer::~WTRecordSyncer()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void WTRecordSyncer::Request()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending = true;
    }
    m_wake.notify_one();
}

int WTRecordSyncer::TakeError()
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int error = m_error;
    m_error = 0;
    return error;
}

void WTRecordSyncer::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_pending || m_stop; });
        if (!m_pending)
            return; // stopped with nothing asked for: the owner syncs when it closes
        // Cleared before the sync, not after, so that a request arriving during it leads to
        // another one.
        m_pending = false;
        hold.unlock();
        const int error = fdatasync(m_fd) == 0 ? 0 : errno;
        hold.lock();
        if (error != 0 && m_error == 0)
            m_error = error;
    }
}

} // namespace ovk
