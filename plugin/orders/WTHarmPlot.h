#pragma once

#include "plugin/plotwidgets/wxPlotHint.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

namespace ovk {

class WTHarmSource;

// The harmonics chart: every bar always fits the width, the y range reaches the held
// maximum.
class WTHarmPlot : public wxPlotterWindow
{
public:
    explicit WTHarmPlot(wxWindow* parent);

    void AdjustToSize() override;

    wxPlotHint* hint = nullptr;
    WTHarmSource* harm = nullptr;
    // Size events so far, each of which fitted the bars to the width again. The toolkit sends
    // them also when nothing changed size (the frame laying itself out again), so a test
    // tells a zoom that such an event undid by this count, not by the plot's size.
    unsigned long sizeFits = 0;
};

} // namespace ovk
