#include "service/info/KMXInfoDialog.h"

#include "service/info/KMXInfoPanel.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace ovk {

KMXInfoDialog::KMXInfoDialog(const DeviceData& device, const wxString& archive, wxWindow* parent, wxWindowID id,
                             const wxString& title, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_panel = new KMXInfoPanel(device, archive, this, wxID_ANY);
    box->Add(m_panel, 1, wxEXPAND);
    box->Add(10, 10);
    box->Add(new wxButton(this, wxID_OK, _("OK")), 0, wxALIGN_CENTER);
    box->Add(10, 10);
    if (size != wxDefaultSize)
        SetMinSize(size);
    SetSizer(box);
    Layout();
}

} // namespace ovk
