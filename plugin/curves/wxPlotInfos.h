#pragma once

#include <wx/timer.h>
#include <wx/window.h>

namespace ovk {

class WTPlotFrame;

// The strip above the plot: which value is plotted and how many values there are. It uses
// the application's own translations: a locale of its own would also change the process's
// number format.
class wxPlotInfos : public wxWindow
{
public:
    static constexpr int kRefreshMs = 500;

    explicit wxPlotInfos(WTPlotFrame* frame);
    ~wxPlotInfos() override;

    // The two lines as they are drawn.
    wxString GetFirstLine() const;
    wxString GetSecondLine() const;
    // The lines as the strip last painted them (empty before its first paint).
    const wxString& GetPaintedLines() const { return painted; }

    unsigned long paintCount = 0; // tests count them

private:
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);

    WTPlotFrame* frame;
    wxTimer timer;
    // The lines last painted: the timer repaints only when they differ.
    wxString painted;
};

} // namespace ovk
