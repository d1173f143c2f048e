/*
 * Paints a caption turned a quarter and reports a best size to match.
 */
#include "plugin/plotwidgets/wxPlotterLabelY.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(wxPlotterLabelY, wxControl)
    EVT_PAINT(wxPlotterLabelY::OnPaint)
wxEND_EVENT_TABLE()

wxPlotterLabelY::wxPlotterLabelY(wxWindow* parent, const wxString& label)
    : wxControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER | wxFULL_REPAINT_ON_RESIZE,
                wxDefaultValidator, "control")
{
    wxControl::SetLabel(label);
}

void wxPlotterLabelY::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    InvalidateBestSize();
    Refresh();
}

wxSize wxPlotterLabelY::DoGetBestSize() const
{
    int w = 0, h = 0;
    GetTextExtent(GetLabel(), &w, &h);
    // Width and height swap: a text 80 wide and 12 high asks for 12 by 80.
    return wxSize(h, w);
}

void wxPlotterLabelY::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    // Text rotated by 90 degrees runs upwards from its origin, hence the bottom edge.
    dc.DrawRotatedText(GetLabel(), 0, GetClientSize().y, 90.0);
}
