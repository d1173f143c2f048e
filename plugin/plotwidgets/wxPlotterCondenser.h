#pragma once

#include <cstdint>
#include <vector>

#include "plugin/plotwidgets/wxPlotterColumn.h"

class wxPlotterSource;

// The extremes of a run of values; NaNs are skipped, ties keep the first value met, so the
// result equals one pass with strict comparisons in index order.
struct wxPlotterExtremes
{
    double min = 0.0;
    double max = 0.0;
    bool empty = true;

    void Add(double v)
    {
        if (v != v)
            return;
        if (empty) {
            min = max = v;
            empty = false;
            return;
        }
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
    // o must follow the values already added.
    void Merge(const wxPlotterExtremes& o)
    {
        if (o.empty)
            return;
        if (empty) {
            *this = o;
            return;
        }
        if (o.max > max)
            max = o.max;
        if (o.min < min)
            min = o.min;
    }
};

// Condenses a series into pixel columns: column c holds the values
// first + c*k .. first + (c+1)*k - 1 (cut at the source's end).
//
// For a source that promises its counted values stay (wxPlotterSource::IsAppendOnly) it keeps
// the extremes of aligned blocks of 16, 256, 4096, ... values, filled when first needed. A
// column then costs at most 15 raw values at each end plus a few dozen block look-ups, however
// many values it spans, so repeated reads of a long series (a growing recording, scrolling,
// follow) do not read the series again. Other sources are read value by value, as they ask.
// Either way the result is exactly that of the plain pass.
class wxPlotterCondenser
{
public:
    // Fills up to n columns (min, max, empty, labels; not the pixel values) and returns how
    // many it filled.
    unsigned int Fill(wxPlotterSource& source, std::uint64_t first, unsigned int n, unsigned int k,
                      wxPlotterColumn* columns);

    // The extremes of [a, b) of the source (b <= count).
    wxPlotterExtremes Range(wxPlotterSource& source, std::uint64_t a, std::uint64_t b);

    // Forgets every cached block.
    void Clear();

    // Raw values read so far (for tests and the benchmark).
    std::uint64_t valuesRead = 0;

private:
    static constexpr int kLevels = 7;      // blocks of 16^1 .. 16^7 values
    static constexpr unsigned kFan = 16;
    // Columns of fewer values are read plainly.
    static constexpr unsigned kCachedFrom = 128;

    struct Block
    {
        double min;
        double max;
    };
    struct Level
    {
        std::vector<Block> blocks;
        std::vector<std::uint8_t> state;  // 0 unknown, 1 no value, 2 min/max valid
    };

    void Validate(wxPlotterSource& source);
    void ReadRaw(wxPlotterSource& source, std::uint64_t a, std::uint64_t b, wxPlotterExtremes& e);
    void Query(wxPlotterSource& source, int level, std::uint64_t a, std::uint64_t b, wxPlotterExtremes& e);
    wxPlotterExtremes GetBlock(wxPlotterSource& source, int level, std::uint64_t j);
    unsigned int FillPlain(wxPlotterSource& source, std::uint64_t first, unsigned int n, unsigned int k,
                           wxPlotterColumn* columns);

    std::uint64_t cachedSerial = 0;
    std::uint32_t cachedRevision = 0;
    std::uint32_t cachedCount = 0;
    Level levels[kLevels + 1];  // index 0 unused
    std::vector<double> buffer;
};
