#pragma once

#include "plugin/plotwidgets/model/wxPlotterSource.h"

#include <vector>

namespace ovk {

class WTRequest;

// The bars of the harmonics chart: live, the values of the newest record (one bar per
// value); from a harmonics recording, value 0 of every row. Magnitudes are shown; an exact 0
// sits on the base line of the logarithmic axis; the largest magnitude read is held.
class WTHarmSource : public wxPlotterSource
{
public:
    static constexpr double kBase = 1e-6;

    double GetY(unsigned int index) override;
    const char* GetLabel(unsigned int index) override;
    bool GetYRange(unsigned int first, unsigned int n, double* out) override;

    // Takes the mode, bar count and newest record of the application's current source. Live
    // (and from a values recording) the bars are the orders of the first request, when it is
    // one the chart can show; otherwise there are none.
    void Update();

    // Whether the chart shows orders of the application's first request now: a harmonics
    // recording's rows, or live (and from a values recording) a list value's orders. Read
    // from the application's source and request list as they are, not as of the last Update.
    static bool ShowsOrders();

    // A value the chart can show as harmonics: a range of a list value's orders. A plain
    // value, a variable of the instrument's script among them, would be one bar over the
    // whole chart.
    static bool ShowsAsHarmonics(const WTRequest& request);

    bool fileMode = false;
    double maxHold = kBase;
    unsigned int lastRecord = 0;

private:
    double Shown(double v);
    std::vector<double> m_record;
};

} // namespace ovk
