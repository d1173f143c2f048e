#pragma once

#include <wx/panel.h>

class wxBoxSizer;

namespace ovk {

// A collapsible header strip over one panel: "Collapse plugin panel" / "Expand plugin panel"
// in white on blue; a click on the strip shows or hides the panel, and the main frame grows or
// shrinks with it.
class WTExpander : public wxPanel
{
public:
    WTExpander(wxWindow* parent, wxWindowID id = wxID_ANY);

    // Adds the panel under the header (shown or hidden as the expander is).
    void SetPanel(wxWindow* panel);
    // `fitFrame`: the main frame takes the size its content needs (grows or shrinks);
    // otherwise it keeps its size and only its least size follows.
    void Expand(bool expanded, bool fitFrame = true);
    bool IsExpanded() const { return m_expanded; }
    int GetHeaderHeight() const { return m_headerHeight; }
    // The header's text for the current state.
    wxString GetHeaderText() const;

    static wxColour BackgroundColour() { return wxColour(113, 154, 214); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);

    wxWindow* m_panel = nullptr;
    wxBoxSizer* m_box = nullptr;
    bool m_expanded = true;
    int m_headerHeight = 0;

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
