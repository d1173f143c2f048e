#include "core/WTThread.h"

#include "core/WTToolkitGlobals.h"

#include <system_error>
#include <thread>

namespace ovk {

// A joinable native thread. The toolkit's detached threads still run the toolkit's epilogue
// after their body has returned; a process that exits right after Stop (a controller that
// quits, a test that ends) then crashed inside that epilogue while the toolkit tore down its
// thread bookkeeping. Stop joins this one, so nothing of the thread is left once it returns.
class WTThread::WTThreadImpl
{
public:
    std::thread thread;
};

WTThread::WTThread() : m_impl(new WTThreadImpl), m_doneCondition(m_doneLock) {}

WTThread::~WTThread()
{
    Stop();
    delete m_impl;
}

wxThreadError WTThread::Create()
{
    if (m_running)
        return wxTHREAD_RUNNING;
    m_created = true;
    return wxTHREAD_NO_ERROR;
}

wxThreadError WTThread::Run()
{
    if (m_running)
        return wxTHREAD_RUNNING;
    MakeToolkitGlobals();
    try {
        m_impl->thread = std::thread([this] { Finish(Entry()); });
    } catch (const std::system_error&) {
        return wxTHREAD_NO_RESOURCE;
    }
    m_created = true;
    m_running = true;
    return wxTHREAD_NO_ERROR;
}

void WTThread::Stop()
{
    if (!m_running)
        return;
    {
        wxMutexLocker lock(m_stopLock);
        m_stop = true;
    }
    {
        wxMutexLocker lock(m_doneLock);
        while (!m_finished)
            m_doneCondition.Wait();
    }
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

int WTThread::GetExitCode()
{
    wxMutexLocker lock(m_doneLock);
    return m_exitCode;
}

bool WTThread::TestDestroy()
{
    wxMutexLocker lock(m_stopLock);
    return m_stop;
}

// Setting finished and signalling under the lock that Stop holds while it tests finished,
// so Stop never misses the signal.
void WTThread::Finish(int code)
{
    wxMutexLocker lock(m_doneLock);
    m_exitCode = code;
    m_finished = true;
    m_doneCondition.Broadcast();
}

} // namespace ovk
