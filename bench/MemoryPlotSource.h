#pragma once

// A plot source over doubles in memory: what the plot widget's condensation costs without
// any value source behind it.

#include <algorithm>
#include <random>
#include <vector>

#include "plugin/plotwidgets/model/wxPlotterSource.h"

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

// n measured values and `spare` more to append: noise around 230 V (the column cache's
// ordinary case), the same in every run.
inline const std::vector<double>& NoiseValues(std::size_t n, std::size_t spare)
{
    static std::vector<double> v;
    if (v.size() < n + spare) {
        std::mt19937_64 rng(42);
        std::normal_distribution<double> d(230.0, 5.0);
        v.resize(n + spare);
        for (auto& x : v)
            x = d(rng);
    }
    return v;
}

} // namespace benchplot
