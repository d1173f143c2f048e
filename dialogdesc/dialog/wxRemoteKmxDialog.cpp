/*
 * Wraps the remote setup panel in a dialog with a Close button.
 */
#include "dialogdesc/dialog/wxRemoteKmxDialog.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

wxRemoteKmxDialog::wxRemoteKmxDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     ovk::KMXIOBase* io, int timeoutMs, const wxPoint& pos,
                                     const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_setup = new wxRemoteSetupPanel(this, io, timeoutMs);
    // Start fetches the pages here, before the dialog is fitted, so the fit measures real content;
    // the constructor blocks meanwhile.
    m_setup->Start();
    box->Add(m_setup, 1, wxEXPAND);
    // wxDialog closes on wxID_CANCEL by itself, so no handler is bound.
    auto* close = new wxButton(this, wxID_CANCEL, _("Close"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
    close->SetDefault();
    box->Add(close, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(box);
}
