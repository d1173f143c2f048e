#pragma once

// The remote setup window: the instrument's own setup menus, described by the instrument,
// edited over an open I/O object (the controller's link).

#include "dialogdesc/dialog/wxRemoteSetupPanel.h"

#include <wx/dialog.h>

namespace ovk {
class KMXIOBase;
}

class wxRemoteKmxDialog : public wxDialog
{
public:
    wxRemoteKmxDialog(wxWindow* parent, wxWindowID id, const wxString& title, ovk::KMXIOBase* io,
                      int timeoutMs, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize,
                      long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER,
                      const wxString& name = "remoteKmxDialog");

    wxRemoteSetupPanel* GetSetup() const { return m_setup; }
    bool PollStatus() { return m_setup->PollStatus(); }
    wxNotebook* GetNotebook() const { return m_setup->GetNotebook(); }
    wxKMXDialog* GetPage(size_t n) const { return m_setup->GetPage(n); }
    bool IsPolling() const { return m_setup->IsPolling(); }
    wxString GetStatus() const { return m_setup->GetStatus(); }

private:
    wxRemoteSetupPanel* m_setup;
};
