#pragma once

// The remote setup window: the instrument's own setup menus, described by the instrument,
// edited over an open I/O object. Watches the instrument for a changed menu and for refused
// values, and rebuilds the pages whose content follows the menu.

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <string>

namespace ovk {
class KMXIOBase;
}
class wxActionEvent;
class wxKMXDialog;
class wxNotebook;
class wxStaticText;

class wxRemoteKmxDialog : public wxDialog
{
public:
    static constexpr int kTimerId = 20000;

    wxRemoteKmxDialog(wxWindow* parent, wxWindowID id, const wxString& title, ovk::KMXIOBase* io,
                      int timeoutMs, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize,
                      long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER,
                      const wxString& name = "remoteKmxDialog");
    ~wxRemoteKmxDialog() override;

    bool IsSupported();
    // True when the instrument reports a changed menu; shows a refused value on its sender.
    bool PollStatus();
    void RebuildPages();

    // None when the instrument does not support remote menus.
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxKMXDialog* GetPage(size_t n) const;
    bool IsPolling() const { return m_polling; }
    // The last refusal or failed write as the window shows it; empty when none.
    wxString GetStatus() const;

private:
    void OnTimer(wxTimerEvent& event);
    void OnAction(wxActionEvent& event);
    void AddPage(size_t n, bool insert);
    void ShowProblem(wxWindow* sender, const wxString& text);

    ovk::KMXIOBase* m_io;
    int m_timeoutMs;
    wxNotebook* m_notebook = nullptr;
    wxStaticText* m_status = nullptr;
    wxTimer m_timer;
    bool m_rebuilding = false;
    bool m_polling = true;
    wxWeakRef<wxWindow> m_lastSender;
};
