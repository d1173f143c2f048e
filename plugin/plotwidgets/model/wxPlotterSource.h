#pragma once

#include <cstdint>

// The series a plot window shows: values against a zero-based index. Owned by the
// application; the window only reads it.
class wxPlotterSource
{
public:
    wxPlotterSource();
    wxPlotterSource(const wxPlotterSource& other);
    wxPlotterSource& operator=(const wxPlotterSource& other);

    // NaN marks a missing value.
    virtual double GetY(unsigned int index) = 0;
    // A text naming the index; the window copies it at once, so a static buffer will do.
    virtual const char* GetLabel(unsigned int index) = 0;
    virtual ~wxPlotterSource();

    // Bulk read of out[0..n) = GetY(first) .. GetY(first + n - 1). A source that can read a
    // range cheaper than value by value overrides this and returns true; the default returns
    // false and the window falls back to GetY.
    virtual bool GetYRange(unsigned int first, unsigned int n, double* out);

    // True when a value, once counted, keeps its value and its label until Changed() is
    // called: the window may then keep the extremes of blocks and the columns it has read and
    // skip reading them again. Sources whose values change in place (or whose GetY must see
    // every value in view on every read) keep the default.
    virtual bool IsAppendOnly() const;

    // Tells windows that cache extremes that values already counted have changed (another
    // recording, a cleared queue). A shrinking count drops the cache by itself.
    void Changed() { ++revision; }

    // Number of values; the owner sets it before asking the window to re-read.
    std::uint32_t count = 0;
    // Bumped by Changed().
    std::uint32_t revision = 0;
    // Unique per source object for the life of the program: a cache never mistakes a new
    // source at the address of a deleted one for the old one.
    std::uint64_t serial;
};
