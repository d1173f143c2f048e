#pragma once

#include <wx/thread.h>

namespace ovk {

// A worker whose body runs on its own native thread. The owner calls Create and Run;
// the body polls TestDestroy and returns when it is true; Stop sets the flag, waits until
// the body has returned and joins the thread, so the wrapper can be deleted safely afterwards.
//
// A subclass must call Stop in its own destructor: by the time this base destructor runs,
// the subclass's members (and its Entry) are gone while the body might still use them.
class WTThread
{
public:
    WTThread();
    WTThread(const WTThread&) = delete;
    WTThread& operator=(const WTThread&) = delete;
    virtual ~WTThread();

    wxThreadError Create();
    wxThreadError Run();
    // Returns at once when the thread never ran or its body has already returned. Must not be
    // called from the body itself.
    void Stop();

    bool IsRunning() const { return m_running; }
    // Only meaningful after Stop.
    int GetExitCode();

protected:
    virtual int Entry() = 0;
    virtual bool TestDestroy();

private:
    class WTThreadImpl;

    void Finish(int code);

    WTThreadImpl* m_impl;
    wxMutex m_doneLock;
    wxCondition m_doneCondition;
    wxMutex m_stopLock;
    bool m_stop = false;
    int m_exitCode = 0;
    bool m_running = false;
    bool m_finished = false;
    bool m_created = false;
};

} // namespace ovk
