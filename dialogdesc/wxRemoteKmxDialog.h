#pragma once

#include <wx/dialog.h>

namespace ovk {
class KMXIOBase;
}

// The remote setup dialog: edits the instrument's settings over an open I/O object, with the
// instrument's own menu descriptions. Until the description widgets exist it identifies the
// instrument on the link and says that its setup pages cannot be shown; it changes nothing.
class wxRemoteKmxDialog : public wxDialog
{
public:
    wxRemoteKmxDialog(wxWindow* parent, wxWindowID id, const wxString& title, ovk::KMXIOBase* io,
                      int timeoutMs, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize,
                      long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                      const wxString& name = "remoteKmxDialog");

    // The identification the instrument gave (empty when it did not answer).
    const wxString& GetIdentification() const { return m_identification; }

private:
    wxString m_identification;
};
