/*
 * Wraps a wxTimer that is created on the first Start; the step and the two limits are only stored
 * for callers to read.
 */
#include "plugin/framework/gui/WTAdaptiveTimer.h"

#include <wx/timer.h>

namespace ovk {

WTAdaptiveTimer::WTAdaptiveTimer(wxEvtHandler* owner, int step, int minimum, int maximum, int id)
    : m_step(step)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_id(id)
    , m_owner(owner)
{
}

WTAdaptiveTimer::~WTAdaptiveTimer()
{
    Stop();
}

void WTAdaptiveTimer::Start(int ms)
{
    if (!m_timer)
        m_timer = std::make_unique<wxTimer>(m_owner, m_id);
    // A timer still running starts over with the new interval.
    m_timer->StartOnce(ms);
}

void WTAdaptiveTimer::Stop()
{
    if (m_timer && m_timer->IsRunning())
        m_timer->Stop();
}

bool WTAdaptiveTimer::IsRunning() const
{
    return m_timer && m_timer->IsRunning();
}

} // namespace ovk
