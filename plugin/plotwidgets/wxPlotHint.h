#pragma once

#include <wx/window.h>

namespace ovk {

// A small tooltip-like window over a plot showing the value under the mouse. Mouse events
// go on to the plot, so the hint never blocks zooming, panning or the context menu.
class wxPlotHint : public wxWindow
{
public:
    explicit wxPlotHint(wxWindow* parent);
    void SetText(const wxString& text);

    wxString text;
    unsigned long paintCount = 0; // tests count them

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMouse(wxMouseEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
