/*
 * Builds a bare main window whose button and menu command share one id and so both end in
 * OnShowLog, which brings up a log window created in advance.
 */
#include "ui/WTStartFrame.h"

#include "ui/WTBubbleArea.h"
#include "ui/WTLogWnd.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

namespace ovk {

WTStartFrame::WTStartFrame()
    : wxFrame(nullptr, wxID_ANY, "Wattora", wxDefaultPosition, wxSize(800, 600))
{
    m_area = new WTBubbleArea(this, wxID_ANY);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxButton(m_area, kShowLogCommand, _("Show log messages")), 0, wxALL, 10);
    m_area->SetSizer(box);
    m_logWindow = new WTLogWnd(this);

    Bind(wxEVT_MENU, &WTStartFrame::OnShowLog, this, kShowLogCommand);
    Bind(wxEVT_BUTTON, &WTStartFrame::OnShowLog, this, kShowLogCommand);
}

WTStartFrame::~WTStartFrame() = default;

void WTStartFrame::OpenRecording(const wxString&) {}

void WTStartFrame::OpenProject(const wxString&) {}

void WTStartFrame::OnShowLog(wxCommandEvent&)
{
    // Show changes nothing for a window already visible; Raise brings it out from behind others.
    m_logWindow->Show();
    m_logWindow->Raise();
}

} // namespace ovk
