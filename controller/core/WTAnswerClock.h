#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace ovk {

// When an answer of a plug-in was asked for: the clock's time, and how much held time (below)
// had passed by then.
struct WTAskStamp
{
    int64_t atMs = 0; // 0: never asked (since the connection was made)
    int64_t heldMs = 0;
};

// The time in which the controller could read the plug-ins' answers. While a box or dialog of
// the controller stands, every plug-in event waits unread behind it, the answers too: that
// time is held, and it counts against no plug-in. An answer asked for before the box is owed
// for as long after it as it was before; one asked for while the box stands is owed from the
// moment the box closes. GUI thread only.
class WTAnswerClock
{
public:
    // `clockMs`: the calendar clock in milliseconds (the one the flag times are read from).
    explicit WTAnswerClock(std::function<int64_t()> clockMs);

    // The outermost box opens, and closes.
    void Hold();
    void Release();

    WTAskStamp Stamp() const;
    // The calendar second from which an answer asked for at `stamp` counts as owed: the held
    // time since then moves it on.
    time_t OwedSince(const WTAskStamp& stamp) const;

private:
    int64_t HeldMs(int64_t now) const;

    std::function<int64_t()> m_clockMs;
    int64_t m_heldMs = 0;     // of the stretches that have ended
    int64_t m_heldFromMs = -1; // the stretch that stands, -1: none
};

} // namespace ovk
