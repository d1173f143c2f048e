#pragma once

#include "plugin/plotwidgets/wxPlotterSource.h"

namespace ovk {

// Value 0 of every record of the application's current source, against the record index.
// The view is read in one bulk read per range (one locked read of the live store, the
// recording's column read), never value by value.
class wxPlotSource : public wxPlotterSource
{
public:
    double GetY(unsigned int index) override;
    const char* GetLabel(unsigned int index) override;
    bool GetYRange(unsigned int first, unsigned int n, double* out) override;
    // Records of the live store and rows of a recording never change once counted; a new
    // source or a new value list calls Changed().
    bool IsAppendOnly() const override { return true; }
};

} // namespace ovk
