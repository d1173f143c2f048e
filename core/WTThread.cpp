#include "core/WTThread.h"

namespace ovk {

// The toolkit thread object. Detached, so it deletes itself once its entry function has
// returned; the wrapper never touches it after a successful Run.
class WTThread::WTThreadImpl : public wxThread
{
public:
    explicit WTThreadImpl(WTThread* owner) : wxThread(wxTHREAD_DETACHED), m_owner(owner) {}

protected:
    ExitCode Entry() override
    {
        const int code = m_owner->Entry();
        m_owner->Finish(code);
        // The owner may be gone from here on.
        return reinterpret_cast<ExitCode>(static_cast<wxIntPtr>(code));
    }
    void OnExit() override {}

private:
    WTThread* m_owner;
};

WTThread::WTThread() : m_impl(new WTThreadImpl(this)), m_doneCondition(m_doneLock) {}

WTThread::~WTThread()
{
    Stop();
    if (m_running)
        return;
    // A detached thread object that never ran does not delete itself. Once Create has made
    // the native thread, that thread waits to be run and must be woken to end and free the
    // object; before that, the object is simply ours to delete.
    if (m_created)
        m_impl->Delete();
    else
        delete m_impl;
}

wxThreadError WTThread::Create()
{
    if (m_running)
        return wxTHREAD_RUNNING;
    if (m_created)
        return wxTHREAD_NO_ERROR;
    const wxThreadError result = m_impl->Create();
    m_created = result == wxTHREAD_NO_ERROR;
    return result;
}

wxThreadError WTThread::Run()
{
    if (m_running)
        return wxTHREAD_RUNNING;
    // The toolkit's Run creates the native thread itself when Create was not called.
    const wxThreadError result = m_impl->Run();
    m_running = result == wxTHREAD_NO_ERROR;
    return result;
}

void WTThread::Stop()
{
    if (!m_running)
        return;
    {
        wxMutexLocker lock(m_stopLock);
        m_stop = true;
    }
    wxMutexLocker lock(m_doneLock);
    while (!m_finished)
        m_doneCondition.Wait();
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
