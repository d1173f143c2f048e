#include "instrument/OVKThread.h"

#include "core/WTToolkitGlobals.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace ovk {

Thread::Thread(ThreadContext* context, OVKEventPoster* poster) : m_self(this), m_poster(poster), m_context(context) {}

Thread::Thread(ThreadContext* context, wxEvtHandler* target, bool silent)
    : m_self(this), m_ownPoster(std::make_unique<OVKEventPoster>(target, silent)), m_context(context)
{
    m_poster = m_ownPoster.get();
}

Thread::~Thread()
{
    if (m_handle)
        Stop();
}

int Thread::SetEventTarget(wxEvtHandler* target, bool silent)
{
    if (!m_poster) {
        m_ownPoster = std::make_unique<OVKEventPoster>();
        m_poster = m_ownPoster.get();
    }
    return m_poster->SetTarget(target, silent);
}

void Thread::Run()
{
    m_threadId = static_cast<int>(::syscall(SYS_gettid));
    // Posted here rather than by Start, so that it carries the thread's id and always comes
    // before anything the body posts.
    if (m_poster)
        m_poster->Post(0, wxString(), OVKEVT_THREAD_START, m_threadId, m_tag);
    try {
        m_self->Entry(m_argument);
    } catch (const ExitSignal&) {
        // Exit has posted the end event.
    }
    m_running = false;
}

int Thread::Start()
{
    m_stopRequested = false;
    if (m_handle)
        Join();
    m_running = true;
    // Probe threads started together each made the toolkit's C locale, and all but one
    // leaked; they raced on its text conversions too.
    MakeToolkitGlobals();
    m_handle = std::make_unique<std::thread>(&Thread::Run, this);
    return 0;
}

bool Thread::IsRunning() const
{
    return m_handle && m_running.load();
}

int Thread::Join()
{
    if (m_handle->get_id() == std::this_thread::get_id()) {
        // Called from the body itself: it cannot wait for its own end.
        m_handle->detach();
    } else if (m_handle->joinable()) {
        m_handle->join();
    }
    m_handle.reset();
    return 0;
}

int Thread::Wait()
{
    if (!m_handle)
        return -1;
    Join();
    return m_stopRequested ? -2 : 0;
}

int Thread::Stop()
{
    if (m_stopRequested.exchange(true))
        return -1;
    if (!m_handle)
        return -1;
    Join();
    return -2;
}

void Thread::Exit(int code, const wxString& message)
{
    if (m_poster)
        m_poster->Post(code, message, OVKEVT_THREAD_END, m_threadId, m_tag);
    throw ExitSignal{code};
}

} // namespace ovk
