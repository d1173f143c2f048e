#pragma once
// Helpers for in-process GUI tests (wt_test ... GUI MAIN gui), header-only.
//
//   ovk::test::PumpUntil([&] { return done; });   // runs the toolkit's events until true
//   ovk::test::PumpFor(50);                        // runs them for a while
//
// Modal boxes: switch the hooks on (ui/WTTestHooks.h, library wtmodal) so that nothing waits
// for a person: WTTestHooks::Activate(); WTTestHooks::QueueAnswer(wxYES); ... then check
// WTTestHooks::TakeRecords(). Commands: WTTestHooks::PostCommand(id, frame).
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>

namespace ovk::test {

// An upper bound for waiting on something that normally takes milliseconds; reaching it is a
// test failure, not a time-out the test relies on.
inline constexpr long kPumpLimitMs = 5000;

// Processes pending events, timers and window-system events once.
inline void PumpOnce()
{
    if (wxTheApp == nullptr)
        return;
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr) {
        while (loop->Pending())
            loop->Dispatch();
        loop->ProcessIdle();
    } else {
        wxTheApp->Yield(true);
    }
    wxTheApp->ProcessPendingEvents();
}

// Pumps until `done` returns true or the limit passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, long limitMs = kPumpLimitMs)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > limitMs)
            return done();
        PumpOnce();
        wxMilliSleep(1);
    }
    return true;
}

inline void PumpFor(long ms)
{
    wxStopWatch watch;
    while (watch.Time() < ms) {
        PumpOnce();
        wxMilliSleep(1);
    }
}

} // namespace ovk::test
