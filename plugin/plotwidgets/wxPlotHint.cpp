#include "plugin/plotwidgets/wxPlotHint.h"

#include <wx/dcclient.h>

namespace ovk {

wxBEGIN_EVENT_TABLE(wxPlotHint, wxWindow)
    EVT_PAINT(wxPlotHint::OnPaint)
    EVT_ERASE_BACKGROUND(wxPlotHint::OnEraseBackground)
    EVT_MOUSE_EVENTS(wxPlotHint::OnMouse)
wxEND_EVENT_TABLE()

wxPlotHint::wxPlotHint(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER, "panel")
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxFont font = GetFont();
    font.SetFamily(wxFONTFAMILY_MODERN);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    SetFont(font);
}

void wxPlotHint::SetText(const wxString& t)
{
    if (t == text)
        return;
    int w = 0, h = 0;
    GetTextExtent(t, &w, &h);
    const wxSize want(w + 4, h + 4);
    if (GetClientSize() != want)
        SetSize(wxRect(GetPosition(), want));
    text = t;
    Refresh();
}

void wxPlotHint::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    ++paintCount;
    const wxSize s = GetClientSize();
    dc.SetBackground(wxBrush(wxColour(255, 255, 225)));
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, s.x, s.y);
    dc.SetFont(GetFont());
    // The background is fixed, so the text colour is too: the theme's foreground colour is
    // light under a dark theme and would vanish on the pale yellow.
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, 2, 2);
}

void wxPlotHint::OnMouse(wxMouseEvent& event)
{
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    // Coordinates as the parent sees them, so the plot's hit test and rubber band line up.
    wxMouseEvent forwarded(event);
    const wxPoint p = GetPosition() + event.GetPosition();
    forwarded.m_x = p.x;
    forwarded.m_y = p.y;
    forwarded.SetEventObject(parent);
    forwarded.SetId(parent->GetId());
    parent->GetEventHandler()->ProcessEvent(forwarded);
}

} // namespace ovk
