#include "service/info/KMXInfoDialog.h"

#include "service/info/KMXInfoPanel.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

#include <algorithm>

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
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    box->Add(ok, 0, wxALIGN_CENTER);
    box->Add(10, 10);
    if (size != wxDefaultSize)
        SetMinSize(size);
    SetSizer(box);
    Layout();
    // A KMX8's eight clamp rows run below the given height, and an overlay scroll bar shows
    // only under the pointer: the dialog grows to the page's height while the screen has room.
    if (const wxHtmlContainerCell* page = m_panel->GetHtml()->GetInternalRepresentation()) {
        const int missing = page->GetHeight() - m_panel->GetHtml()->GetClientSize().y;
        const int display = wxDisplay::GetFromWindow(this);
        const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
        const int room = area.GetHeight() - GetSize().y;
        if (missing > 0 && room > 0) {
            SetSize(GetSize().x, GetSize().y + std::min(missing, room));
            Layout();
        }
    }
    // The page takes the focus otherwise, and Enter would only scroll it.
    ok->SetDefault();
    ok->SetFocus();
}

} // namespace ovk
