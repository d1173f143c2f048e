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
};

} // namespace ovk
