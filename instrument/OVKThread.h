#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/OVKEventPoster.h"

#include <atomic>
#include <memory>
#include <thread>

namespace ovk {

// The leading part of every object a worker thread works on.
struct ThreadContext
{
    int kind = 0;
    DeviceData device;
};

// Base of the native worker threads. The body polls StopRequested between its steps and
// ends through Exit, which posts the end event and unwinds the body at once. A derived class
// whose body may still run must call Stop in its own destructor (the body uses its members).
class Thread
{
public:
    Thread(ThreadContext* context, OVKEventPoster* poster);
    Thread(ThreadContext* context, wxEvtHandler* target, bool silent);
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    int SetEventTarget(wxEvtHandler* target, bool silent);
    void SetTag(int tag) { m_tag = tag; }
    int GetTag() const { return m_tag; }
    int Start();
    bool IsRunning() const;
    int Wait();
    int Stop();
    bool StopRequested() const { return m_stopRequested.load(); }
    bool IsStopRequested() const { return StopRequested(); }
    int GetThreadId() const { return m_threadId.load(); }

protected:
    virtual int Entry(int argument) = 0;
    // For the body only: posts the end event and ends the thread; nothing after it runs.
    [[noreturn]] void Exit(int code, const wxString& message);

    ThreadContext* GetContext() const { return m_context; }
    OVKEventPoster* GetPoster() const { return m_poster; }

private:
    struct ExitSignal
    {
        int code;
    };
    void Run();
    int Join();

    Thread* m_self;
    int m_argument = 0;
    std::atomic<bool> m_stopRequested{false};
    std::unique_ptr<std::thread> m_handle;
    std::atomic<int> m_threadId{0};
    int m_tag = 0;
    OVKEventPoster* m_poster = nullptr;
    std::unique_ptr<OVKEventPoster> m_ownPoster;
    ThreadContext* m_context = nullptr;
    std::atomic<bool> m_running{false};
};

} // namespace ovk
