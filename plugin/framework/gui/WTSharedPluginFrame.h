#pragma once

#include "plugin/framework/gui/WTAdaptiveTimer.h"
#include "plugin/framework/gui/WTPluginFrame.h"

class wxTimerEvent;

namespace ovk {

// The window of a plug-in that shows values: Request value / Remove value (both open the
// controller's value selection) and a refresh timer that adapts to how fast records come,
// every 30 ms while they stream, backing off to 230 ms while none do.
class WTSharedPluginFrame : public WTPluginFrame
{
public:
    WTSharedPluginFrame(const wxString& title, const wxSize& size);
    ~WTSharedPluginFrame() override;

    void OnSourceChanged(WTEvent& event) override;
    void OnConnected(WTEvent& event) override;
    wxToolBar* MakeToolBar() override;
    wxMenuBar* MakeMenuBar() override;
    void OnCommand(wxCommandEvent& event) override;

    virtual void OnStartStop(WTEvent& event);
    virtual void OnRequestListChanged(WTRqListChangeEvent& event);
    virtual void OnRequestRangesChanged(WTRqListChangeEvent& event);
    // The leaf reads the source and redraws here.
    virtual void OnNewData() {}
    // Menu and tool commands of any id; leaves call OnCommand first.
    virtual void OnMenu(wxCommandEvent& event) { OnCommand(event); }

    int GetInterval() const { return m_interval; }
    bool IsRefreshing() const { return m_timer.IsRunning(); }

protected:
    void OnMenuEvent(wxCommandEvent& event) override { OnMenu(event); }
    void OnTimer(wxTimerEvent& event);
    // Keeps the theme's default font and colours in the frame, taken again whenever the
    // theme changes: each repaint of a window inside has the toolkit draw the frame too, and
    // the device context made for that asks the frame for them; without its own the theme is
    // looked up each time. Kept, not set: setting them would fix them in the toolkit's style.
    void KeepThemeDefaults();
    // Before the frame is given a colour of its own (which goes into the toolkit's style with
    // whatever font and colours the frame holds), then KeepThemeDefaults again.
    void DropThemeDefaults();

private:
    void OnStartStopEvent(WTEvent& event) { OnStartStop(event); }
    void OnAddedEvent(WTRqListChangeEvent& event) { OnRequestListChanged(event); }
    void OnChangedEvent(WTRqListChangeEvent& event) { OnRequestRangesChanged(event); }

    int m_interval;
    int m_minimum;
    int m_maximum;
    int m_step;
    WTAdaptiveTimer m_timer;
    int m_lastCount = 0;
    wxString m_title;
    bool m_keepsThemeDefaults = false;
};

} // namespace ovk
