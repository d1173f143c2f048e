#pragma once

#include "plugin/plotwidgets/model/wxPlotterSource.h"

#include <functional>

namespace ovk {

class WTPlugSrc;

// Value 0 of every record of the plug-in's current source, against the record index.
// The view is read in one bulk read per range (one locked read of the live store, the
// recording's column read), never value by value.
class wxPlotSource : public wxPlotterSource
{
public:
    // `current` gives the source to read at each call (the application's, which changes
    // with every source switch); null reads as missing values.
    explicit wxPlotSource(std::function<WTPlugSrc*()> current) : m_current(std::move(current)) {}

    double GetY(unsigned int index) override;
    const char* GetLabel(unsigned int index) override;
    bool GetYRange(unsigned int first, unsigned int n, double* out) override;
    // Records of the live store and rows of a recording never change once counted; a new
    // source or a new value list calls Changed().
    bool IsAppendOnly() const override { return true; }

private:
    std::function<WTPlugSrc*()> m_current;
};

} // namespace ovk
