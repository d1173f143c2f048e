#pragma once

#include <string>

// One pixel column of the plot area: the extremes of the values that fell into it.
struct wxPlotterColumn
{
    // GetLabel of the first and of the last index that fell into the column.
    std::string firstLabel;
    std::string lastLabel;
    int maxPixel = 0;
    int minPixel = 0;
    double max = 0.0;
    double min = 0.0;
    // No non-NaN value fell into the column; the four fields before are stale then.
    bool empty = true;
};
