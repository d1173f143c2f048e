/*
 * Keeps a button stretched over the status bar's first field by refitting it whenever the bar is
 * resized.
 */
#include "ui/WTStatBar.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/intl.h>

namespace ovk {

// clang-format off
wxBEGIN_EVENT_TABLE(WTStatBar, wxStatusBar)
    EVT_SIZE(WTStatBar::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

WTStatBar::WTStatBar(wxFrame* frame)
    : wxStatusBar(frame, wxID_ANY, wxSTB_DEFAULT_STYLE | wxSTB_SIZEGRIP, wxString())
{
    m_button = new wxButton(this, kShowLogCommand, _("Show log messages"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
}

void WTStatBar::OnSize(wxSizeEvent& event)
{
    wxRect field;
    if (m_button && GetFieldsCount() > 0 && GetFieldRect(0, field))
        m_button->SetSize(field);
    // Skipping passes the event on, so that wxStatusBar can do its own size handling.
    event.Skip();
}

} // namespace ovk
