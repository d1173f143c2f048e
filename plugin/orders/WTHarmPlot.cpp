/*
 * Refits the bars to the width on every resize, then restores the held y range.
 */
#include "plugin/orders/WTHarmPlot.h"

#include "plugin/orders/WTHarmSource.h"

namespace ovk {

WTHarmPlot::WTHarmPlot(wxWindow* parent)
    : wxPlotterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER)
{
    hint = new wxPlotHint(this);
    hint->Hide();
}

void WTHarmPlot::AdjustToSize()
{
    ++sizeFits;
    ZoomToWindow();
    wxPlotterWindow::AdjustToSize();
    // Until something exceeds the base the range would be empty, so it stays.
    if (harm && harm->maxHold > WTHarmSource::kBase)
        SetYRange(harm->maxHold, WTHarmSource::kBase);
    Redraw(RedrawAll);
}

} // namespace ovk
