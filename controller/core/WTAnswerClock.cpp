#include "controller/core/WTAnswerClock.h"

#include <utility>

namespace ovk {

WTAnswerClock::WTAnswerClock(std::function<int64_t()> clockMs) : m_clockMs(std::move(clockMs)) {}

void WTAnswerClock::Hold()
{
    if (m_heldFromMs < 0)
        m_heldFromMs = m_clockMs();
}

void WTAnswerClock::Release()
{
    if (m_heldFromMs < 0)
        return;
    const int64_t now = m_clockMs();
    // A clock set back while the box stood holds nothing for that stretch.
    if (now > m_heldFromMs)
        m_heldMs += now - m_heldFromMs;
    m_heldFromMs = -1;
}

int64_t WTAnswerClock::HeldMs(int64_t now) const
{
    return m_heldMs + (m_heldFromMs >= 0 && now > m_heldFromMs ? now - m_heldFromMs : 0);
}

WTAskStamp WTAnswerClock::Stamp() const
{
    const int64_t now = m_clockMs();
    return {now, HeldMs(now)};
}

time_t WTAnswerClock::OwedSince(const WTAskStamp& stamp) const
{
    const int64_t ms = stamp.atMs + (HeldMs(m_clockMs()) - stamp.heldMs);
    // Whole seconds as the flag times are: the second in which it counts as asked.
    return static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
}

} // namespace ovk
