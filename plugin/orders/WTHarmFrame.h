#pragma once

#include "plugin/plotframe/WTPlotPluginFrame.h"

#include "core/WTRequest.h"

#include <wx/timer.h>

class wxPlotterContainer;
class wxStaticText;

namespace ovk {

class WTHarmPlot;
class WTHarmSource;
class WTPlugSrc;

// The harmonics plug-in's window: one bar per harmonic of the requested value on a
// logarithmic (or linear) axis whose top holds the largest magnitude seen.
class WTHarmFrame : public WTPlotPluginFrame
{
public:
    enum
    {
        kCmdLogScale = 6003,
        kCmdZoomToWindow = 6004,
        kCmdZoomOut = 6005,
        kCmdZoomIn = 6006,
        kTimerId = 6007,
    };
    static constexpr int kHintMs = 100;
    static constexpr double kStartScale = 25.0;

    WTHarmFrame();
    ~WTHarmFrame() override;

    void OnSourceChanged(WTEvent& event) override;
    void OnRequestRangesChanged(WTRqListChangeEvent& event) override;
    void OnRequestListChanged(WTRqListChangeEvent& event) override;
    void OnNewData() override;
    wxMenuBar* MakeMenuBar() override;
    wxToolBar* MakeToolBar() override;
    void OnMenu(wxCommandEvent& event) override;

    // A negative direction zooms in, any other value out.
    void Zoom(int direction);
    void UpdateRange();
    // Requests the chart cannot show as orders go back to the controller, and the user is told;
    // the list value they replaced is asked for again.
    void HandBackWhatHasNoOrders();
    // On a refresh tick (`tick`) the display is not asked while the pointer is known off the plot.
    void UpdateHint(bool tick = false);

    WTHarmPlot* GetPlot() const { return plot; }
    WTHarmSource* GetSource() const { return source; }
    wxString Describe() const;

    void OnMouseWheel(wxMouseEvent& event);

private:
    // Sets the caption and lays the axis out for the value the chart shows now; true when the
    // axis labels took another width (the bars then fit the width no more).
    bool TakeShownValue();
    // The text of a y-axis tick.
    static wxString AxisText(double v);
    // The frequency of a recorded harmonic (value 0 of its record) in the plug-in's number
    // format.
    static wxString FrequencyText(WTPlugSrc& src, int record);
    // The chart's colours from the running theme.
    void TakeThemeColours();
    void OnTimer(wxTimerEvent& event);
    void OnPlotClick(wxMouseEvent& event);

    wxTimer timer;
    WTHarmPlot* plot = nullptr;
    wxPlotterContainer* container = nullptr;
    WTHarmSource* source = nullptr;
    wxStaticText* xCaption = nullptr;
    wxWindow* yCaption = nullptr;
    // Pictures the data ticks asked for. Tests tell these from the draws of the window's own
    // layout, which a loaded machine can deliver late.
    unsigned long tickDraws = 0;
    // The list value whose orders the chart showed last (live or from a values recording).
    WTRequest shownOrders;
    bool hasShownOrders = false;
};

} // namespace ovk
