#include "ui/panels/WTExpander.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace ovk {

// clang-format off
wxBEGIN_EVENT_TABLE(WTExpander, wxPanel)
    EVT_PAINT(WTExpander::OnPaint)
    EVT_SIZE(WTExpander::OnSize)
    EVT_LEFT_DOWN(WTExpander::OnMouse)
wxEND_EVENT_TABLE()
// clang-format on

WTExpander::WTExpander(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxTAB_TRAVERSAL, "panel")
{
    // Only the header strip is blue (OnPaint): folded in a tall or maximised window, the room
    // below it is the window's own background, not a blue field.
    SetForegroundColour(*wxWHITE);
    m_headerHeight = GetTextExtent("Gg").GetHeight() + 4;
    SetCursor(wxCursor(wxCURSOR_HAND));
    m_box = new wxBoxSizer(wxVERTICAL);
    // Reserves the header strip.
    m_box->Add(m_headerHeight, m_headerHeight);
    SetSizer(m_box);
    Layout();
}

void WTExpander::SetPanel(wxWindow* panel)
{
    m_box->Add(panel, 1, wxEXPAND);
    m_box->Show(panel, m_expanded);
    // The panel below keeps the ordinary pointer.
    panel->SetCursor(*wxSTANDARD_CURSOR);
    m_panel = panel;
    Layout();
}

wxString WTExpander::GetHeaderText() const
{
    return m_expanded ? _("Collapse plugin panel") : _("Expand plugin panel");
}

void WTExpander::Expand(bool expanded, bool fitFrame)
{
    if (expanded != m_expanded) {
        m_expanded = expanded;
        if (m_panel)
            m_box->Show(m_panel, expanded);
        Layout();
        wxWindow* top = wxGetTopLevelParent(this);
        if (top && top != this && top->GetSizer()) {
            if (fitFrame) {
                top->GetSizer()->SetSizeHints(top);
            } else {
                // Only the least size follows; the frame keeps the size it has, unless that is
                // now too small.
                const wxSize least = top->GetSizer()->ComputeFittingWindowSize(top);
                top->SetMinSize(least);
                const wxSize now = top->GetSize();
                if (now.GetWidth() < least.GetWidth() || now.GetHeight() < least.GetHeight())
                    top->SetSize(wxSize(std::max(now.GetWidth(), least.GetWidth()),
                                        std::max(now.GetHeight(), least.GetHeight())));
            }
            top->Layout();
        }
    }
    Refresh(true);
}

void WTExpander::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBrush(wxBrush(BackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, GetClientSize().GetWidth(), m_headerHeight);
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(GetHeaderText(), 2, 2);
}

void WTExpander::OnSize(wxSizeEvent& event)
{
    Layout();
    event.Skip();
}

void WTExpander::OnMouse(wxMouseEvent& event)
{
    if (event.GetY() < m_headerHeight)
        Expand(!m_expanded);
    event.Skip();
}

} // namespace ovk
