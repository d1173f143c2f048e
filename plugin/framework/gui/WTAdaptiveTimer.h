#pragma once

#include <memory>

class wxTimer;
class wxEvtHandler;

namespace ovk {

// The one-shot timer behind a plug-in window's refresh. Each tick re-arms it once, so a slow
// redraw never lets ticks queue up.
class WTAdaptiveTimer
{
public:
    WTAdaptiveTimer(wxEvtHandler* owner, int step, int minimum, int maximum, int id = -1);
    ~WTAdaptiveTimer();

    WTAdaptiveTimer(const WTAdaptiveTimer&) = delete;
    WTAdaptiveTimer& operator=(const WTAdaptiveTimer&) = delete;

    void Start(int ms);
    void Stop();
    bool IsRunning() const;

    int GetStep() const { return m_step; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }

private:
    int m_step;
    int m_minimum;
    int m_maximum;
    std::unique_ptr<wxTimer> m_timer;
    int m_id;
    wxEvtHandler* m_owner;
};

} // namespace ovk
