#pragma once

// The instrument's setup pages as the remote setup window and the configuration plug-in
// show them: the support probe, the four described pages in a notebook, the status line, the
// poll for a changed menu and for refused values, and the rebuild of the pages that follow
// the menu.

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

namespace ovk {
class KMXIOBase;
class KMXRemoteEvent;
}
class wxActionEvent;
class wxBoxSizer;
class wxKMXDialog;
class wxNotebook;
class wxStaticText;

class wxRemoteSetupPanel : public wxPanel
{
public:
    static constexpr int kTimerId = 20000;

    wxRemoteSetupPanel(wxWindow* parent, ovk::KMXIOBase* io, int timeoutMs);
    ~wxRemoteSetupPanel() override;

    // Probes the instrument; supported: builds the four pages and starts polling, otherwise
    // shows the warning. Builds once: a second call returns what the first found.
    bool Start();
    bool IsSupported();
    // How often a probe that brought no reply at all is sent before the instrument is taken
    // for one without remote menus (1 unless set before Start).
    void SetProbeAttempts(int attempts) { m_probeAttempts = attempts < 1 ? 1 : attempts; }
    // True when the instrument reports a changed menu; shows a refused value on its sender.
    bool PollStatus();
    void RebuildPages();

    // None before Start and when the instrument does not support remote menus.
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxKMXDialog* GetPage(size_t n) const;
    bool IsPolling() const { return m_polling; }
    bool IsStarted() const { return m_started; }
    wxString GetStatus() const;
    void StopPolling();

private:
    void OnTimer(wxTimerEvent& event);
    void OnAction(wxActionEvent& event);
    void OnEditHint(ovk::KMXRemoteEvent& event);
    void OnEditDone(ovk::KMXRemoteEvent& event);
    void AddPage(size_t n, bool insert);
    void ShowProblem(wxWindow* sender, const wxString& text);
    void ScheduleNextPoll();

    ovk::KMXIOBase* m_io;
    int m_timeoutMs;
    int m_probeAttempts = 1;
    wxBoxSizer* m_box = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxStaticText* m_status = nullptr;
    wxTimer m_timer;
    bool m_started = false;
    bool m_supported = false;
    bool m_rebuilding = false;
    bool m_polling = true;
    wxWeakRef<wxWindow> m_lastSender;
};
