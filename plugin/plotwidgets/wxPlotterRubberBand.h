#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>

class wxDC;
class wxPlotterWindow;

// The zoom rectangle dragged with the left button.
class wxPlotterRubberBand
{
public:
    explicit wxPlotterRubberBand(wxPlotterWindow* window);

    // Captures the mouse and anchors the band at the event position.
    void Begin(const wxMouseEvent& event);
    // Releases the mouse; the normalised rectangle, or null when it has no width or height.
    // The caller deletes it.
    wxRect* End(const wxMouseEvent& event);
    // The normalised rectangle, the band unchanged.
    wxRect GetRect() const;
    void Draw(wxDC& dc) const;
    // The capture went elsewhere (another window, a menu): the band just ends.
    void Cancel() { active = false; }

    bool active = false;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    wxPlotterWindow* window;
};
