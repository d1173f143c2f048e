#pragma once

// A plot source over doubles in memory: what the plot widget's condensation costs without
// any value source behind it.

#include <algorithm>
#include <vector>

#include "plugin/plotwidgets/wxPlotterSource.h"

namespace benchplot {

class MemorySource : public wxPlotterSource
{
public:
    MemorySource(const std::vector<double>& v, bool appendOnly) : values(v), appendOnly_(appendOnly) {}
    double GetY(unsigned int i) override { return values[i]; }
    const char* GetLabel(unsigned int) override { return "0"; }
    bool GetYRange(unsigned int first, unsigned int n, double* out) override
    {
        std::copy_n(values.data() + first, n, out);
        return true;
    }
    bool IsAppendOnly() const override { return appendOnly_; }

    const std::vector<double>& values;

private:
    bool appendOnly_;
};

} // namespace benchplot
