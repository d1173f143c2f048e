/*
 * Runs a background loop that finds plug-ins whose acknowledgement is overdue and has the GUI
 * thread report them. Each turn posts a ping, waits for the answer flag, drops entries that are
 * too young or were reported recently, and posts a report of the rest. The GUI thread's handlers
 * hold the lock through WTWatchdogUser while they work, and the loop raises the serial under that
 * lock after each wait, so a handler that starts too late is turned away. Waits go in short steps,
 * so that a shutdown or an answer is noticed soon.
 */
#include "controller/core/WTWatchdog.h"

#include "core/WTNamedNumbers.h"

#include <chrono>
#include <stdexcept>

#include <wx/event.h>

namespace ovk {

bool WTWatchdogLimits::FromText(const std::string& text, WTWatchdogLimits& limits)
{
    // The values go into a copy, so a text that fails halfway leaves limits untouched. With
    // "report=1,repeat=2" the copy gets 1 and 2 seconds and keeps the other limits.
    WTWatchdogLimits parsed = limits;
    const bool read = !text.empty() && ReadNamedNumbers(text, [&parsed](const std::string& name, int value) {
        if (value <= 0)
            return false;
        if (name == "report")
            parsed.reportAfterSeconds = value;
        else if (name == "repeat")
            parsed.repeatSeconds = value;
        else if (name == "answer")
            parsed.answerWaitMs = value;
        else if (name == "pause")
            parsed.pauseMs = value;
        else
            return false;
        return true;
    });
    if (read)
        limits = parsed;
    return read;
}

WTWatchdog::WTWatchdog(wxEvtHandler* owner, WTWatchdogLimits limits)
    : wxThread(wxTHREAD_JOINABLE), m_owner(owner), m_limits(std::move(limits))
{
}

void WTWatchdog::Shutdown()
{
    // Delete makes TestDestroy true, which ends even the unlimited wait for a report's answer at
    // its next step.
    if (IsRunning() || IsPaused())
        Delete(); // joinable: returns once Entry has ended
    else if (IsAlive())
        Wait();
}

time_t WTWatchdog::Now() const
{
    return m_limits.clock ? m_limits.clock() : std::time(nullptr);
}

void WTWatchdog::Sleep(int ms)
{
    // The last step is cut to what is left: 250 ms with a step of 100 sleeps 100, 100 and 50.
    for (int slept = 0; slept < ms && !TestDestroy(); slept += m_limits.stepMs)
        wxThread::Sleep(static_cast<unsigned long>(std::min(m_limits.stepMs, ms - slept)));
}

// True does not prove an answer: a shutdown, or a suspension if asked for, gives it too, so the
// callers test for these themselves.
bool WTWatchdog::WaitAnswer(int limitMs, bool stopOnSuspend)
{
    // The steady clock keeps a change of the calendar time from stretching or cutting the wait.
    const auto start = std::chrono::steady_clock::now();
    while (!TestDestroy() && m_answer.load() == 0) {
        if (stopOnSuspend && m_suspended)
            return true;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (limitMs >= 0 && waited >= limitMs)
            return false;
        wxThread::Sleep(static_cast<unsigned long>(m_limits.stepMs));
    }
    return true;
}

bool WTWatchdog::Ping(WTWatchdogEntryList& entries)
{
    entries.clear();
    // Cleared before the event is posted; clearing it later could wipe out a quick answer.
    m_answer = 0;
    WTWatchdogEvent event(WTEVT_WATCHDOG_PING, &entries);
    {
        wxMutexLocker lock(m_lock);
        event.SetInt(m_serial);
    }
    event.SetClientData(&m_answer);
    m_owner->AddPendingEvent(event);
    const bool inTime = WaitAnswer(m_limits.answerWaitMs, true);
    // Taking the lock waits for a handler that is still filling entries, so the list no longer
    // changes once Ping returns.
    wxMutexLocker lock(m_lock);
    ++m_serial; // a late answer to this ping is now stale
    return inTime;
}

bool WTWatchdog::Report(WTWatchdogEntryList& entries)
{
    m_answer = 0;
    WTWatchdogEvent event(WTEVT_WATCHDOG_REPORT, &entries);
    {
        wxMutexLocker lock(m_lock);
        event.SetInt(m_serial);
    }
    event.SetClientData(&m_answer);
    m_owner->AddPendingEvent(event);
    WaitAnswer(-1, false); // the user's answer takes as long as it takes
    wxMutexLocker lock(m_lock);
    ++m_serial;
    // An answer of 2 (nobody asked) or 0 (shutdown) gives false, and Entry then notes no report
    // time.
    return m_answer.load() == 1;
}

wxThread::ExitCode WTWatchdog::Entry()
{
    while (!TestDestroy()) {
        if (m_suspended) {
            Sleep(m_limits.pauseMs);
            continue;
        }
        const bool ok = Ping(m_entries);
        if (m_suspended)
            continue;
        if (TestDestroy())
            break;
        if (!ok || m_entries.empty()) {
            Sleep(m_limits.pauseMs);
            continue;
        }
        const time_t now = Now();
        for (auto it = m_reportTimes.begin(); it != m_reportTimes.end();) {
            // With the default 16 seconds, a plug-in reported at 100 is held back until 115 and
            // may be reported again from 116.
            if (now - it->second >= m_limits.repeatSeconds)
                it = m_reportTimes.erase(it);
            else
                ++it;
        }
        WTWatchdogEntryList due;
        for (WTWatchdogEntry& entry : m_entries) {
            // The limit itself is not yet too long: with 5 seconds, an entry owed since 100 is
            // passed over at 105 and due at 106.
            if (now - entry.since <= m_limits.reportAfterSeconds)
                continue;
            WTWatchdogEntry kept;
            kept.kind = entry.kind;
            kept.since = entry.since;
            kept.phase = entry.phase;
            for (size_t i = 0; i < entry.numbers.size(); ++i) {
                if (m_reportTimes.count(entry.numbers[i]))
                    continue;
                kept.numbers.push_back(entry.numbers[i]);
                // Names are matched to numbers by index; a number beyond the end of the names is
                // kept without one.
                if (i < entry.plugins.size())
                    kept.plugins.push_back(entry.plugins[i]);
            }
            if (!kept.numbers.empty())
                due.push_back(std::move(kept));
        }
        if (!due.empty() && Report(due)) {
            // The clock is read again because the user may have taken long to answer; the repeat
            // period starts from the answer.
            const time_t reported = Now();
            for (const WTWatchdogEntry& entry : due)
                for (int32_t number : entry.numbers)
                    m_reportTimes[number] = reported;
        }
        Sleep(m_limits.pauseMs);
    }
    return nullptr;
}

WTWatchdogUser::WTWatchdogUser(WTWatchdog& watchdog, int32_t serial) : m_watchdog(watchdog)
{
    m_watchdog.GetLock().Lock();
    if (!m_watchdog.IsCurrentSerial(serial)) {
        // A constructor that throws gets no destructor call, so the lock must be released here.
        m_watchdog.GetLock().Unlock();
        throw std::runtime_error("WTWatchdogUser: invalid serial");
    }
}

WTWatchdogUser::~WTWatchdogUser()
{
    m_watchdog.GetLock().Unlock();
}

} // namespace ovk
