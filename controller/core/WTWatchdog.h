#pragma once

#include "core/WTEvent.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include <wx/thread.h>

class wxEvtHandler;

namespace ovk {

// Time limits of the watchdog; tests shorten them and bring their own seconds clock.
struct WTWatchdogLimits
{
    int answerWaitMs = 10000;      // how long a ping waits for the GUI thread's answer
    int stepMs = 100;              // poll step of every wait
    int pauseMs = 500;             // between two turns
    int reportAfterSeconds = 5;    // an acknowledgement owed longer than this is reported
    int repeatSeconds = 16;        // a reported plug-in is not reported again before this
    std::function<time_t()> clock; // the calendar clock in whole seconds; empty: time()

    // An end-to-end test gives the real controller shorter limits through this variable
    // ("report=1,repeat=2"; names: report, repeat in seconds, answer, pause in milliseconds),
    // read only while the program's test hooks are on, so that a test can hold a plug-in
    // busy for many times the report limit without waiting long. False, and `limits` left
    // as it was, on an unknown name or a value that is no positive whole number.
    static constexpr const char* kTestVariable = "WATTORA_TEST_WATCHDOG_LIMITS";
    static bool FromText(const std::string& text, WTWatchdogLimits& limits);
};

// The thread that asks the GUI thread, about every half second, which plug-ins owe a stop,
// close or configuration acknowledgement, and reports those that have owed one too long. It
// never touches the controller's state: it posts WTEVT_WATCHDOG_PING (the GUI thread fills
// the watchdog's entry list) and WTEVT_WATCHDOG_REPORT (with its own copy), each with the
// current serial and the address of an answer flag, and waits for that flag.
class WTWatchdog : public wxThread
{
public:
    explicit WTWatchdog(wxEvtHandler* owner, WTWatchdogLimits limits = {});
    ~WTWatchdog() override = default;

    // Stops the thread and waits for it (the object is then deleted by the caller).
    void Shutdown();

    bool IsCurrentSerial(int32_t serial) const { return serial == m_serial; }
    wxMutex& GetLock() { return m_lock; }

    void SetSuspended(bool suspended) { m_suspended = suspended; }
    bool IsSuspended() const { return m_suspended; }

    // What the GUI thread's handler sets when it has answered (the event's client data). A
    // report is answered `asked` false when nobody in it still owed an answer past the limit
    // (it waited behind a box, or its phase has ended): its plug-ins were not reported.
    static void Answer(void* flag, bool asked = true)
    {
        static_cast<std::atomic<int32_t>*>(flag)->store(asked ? 1 : 2);
    }

    const WTWatchdogLimits& GetLimits() const { return m_limits; }
    // The calendar clock in whole seconds that the owed times are measured by.
    time_t Now() const;

protected:
    ExitCode Entry() override;

private:
    bool Ping(WTWatchdogEntryList& entries);
    // True when the user was asked about the entries' plug-ins.
    bool Report(WTWatchdogEntryList& entries);
    // Waits in steps until the answer flag is set, the stop test holds or (limitMs >= 0) the
    // limit has passed; false on the limit.
    bool WaitAnswer(int limitMs, bool stopOnSuspend);
    void Sleep(int ms);

    std::map<int32_t, time_t> m_reportTimes; // plug-in number -> when last reported
    wxEvtHandler* m_owner;
    WTWatchdogLimits m_limits;
    std::atomic<bool> m_suspended{false};
    int32_t m_serial = 0;
    wxMutex m_lock;
    std::atomic<int32_t> m_answer{0};
    WTWatchdogEntryList m_entries;
};

// Taken first by the GUI thread's handlers of the watchdog's events: holds the watchdog's lock
// while the handler runs; a stale event (its serial is no longer the current one) raises a
// std::runtime_error "WTWatchdogUser: invalid serial", and the handler then does nothing.
class WTWatchdogUser
{
public:
    WTWatchdogUser(WTWatchdog& watchdog, int32_t serial);
    ~WTWatchdogUser();
    WTWatchdogUser(const WTWatchdogUser&) = delete;
    WTWatchdogUser& operator=(const WTWatchdogUser&) = delete;

private:
    WTWatchdog& m_watchdog;
};

// Held by the GUI thread around long blocking work, so that plug-ins waiting for the blocked
// GUI thread are not reported.
class WTWatchdogSuspension
{
public:
    explicit WTWatchdogSuspension(WTWatchdog* watchdog) : m_watchdog(watchdog)
    {
        if (m_watchdog)
            m_watchdog->SetSuspended(true);
    }
    ~WTWatchdogSuspension()
    {
        if (m_watchdog)
            m_watchdog->SetSuspended(false);
    }
    WTWatchdogSuspension(const WTWatchdogSuspension&) = delete;
    WTWatchdogSuspension& operator=(const WTWatchdogSuspension&) = delete;

private:
    WTWatchdog* m_watchdog;
};

} // namespace ovk
