#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/plotwidgets/model/wxPlotterColumn.h"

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
//
// For such a source it also keeps the columns it handed out last. The next Fill with the same
// column width and a first index not before the last one takes each column from the cache:
// a column that starts where a cached one started only reads the values appended since; one
// whose start moved by a few values (follow slides the view by what was appended) drops them
// and reads as many new ones, unless a dropped value was one of the column's extremes, in
// which case that column alone is condensed again. Such a column (on a rising or falling
// series that is every column, every time) keeps the extremes of each suffix of its first
// few values, so the next slides take them from there. A redraw after an append so costs a
// few reads per column, however long the series. Anything else (another width, a step back, a
// jump past the cached view, narrow columns that slide, a changed or shrunk source) condenses
// afresh.
//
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

    // Forgets every cached block and column.
    void Clear();

    // Raw values read so far (for tests and the benchmark).
    std::uint64_t valuesRead = 0;
    // Reuse of the last columns; off only to measure what it saves.
    bool columnCache = true;

private:
    static constexpr int kLevels = 7;      // blocks of 16^1 .. 16^7 values
    static constexpr unsigned kFan = 16;
    // Columns of fewer values are read plainly.
    static constexpr unsigned kCachedFrom = 128;
    // A cached column whose start moved by more values than this is condensed afresh.
    static constexpr unsigned kMaxSlide = 32;
    // Suffixes a column keeps once a slide dropped one of its extremes.
    static constexpr unsigned kTail = 32;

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
    wxPlotterExtremes Extremes(wxPlotterSource& source, std::uint64_t a, std::uint64_t b);
    unsigned int FillPlain(wxPlotterSource& source, std::uint64_t first, unsigned int n, unsigned int k,
                           wxPlotterColumn* columns);
    unsigned int FillBlocks(wxPlotterSource& source, std::uint64_t first, unsigned int n, unsigned int k,
                            wxPlotterColumn* columns);
    unsigned int FillFromColumns(wxPlotterSource& source, std::uint64_t first, unsigned int n, unsigned int k);
    // Column c of the cache from its cached predecessor, or afresh.
    void DeriveColumn(wxPlotterSource& source, unsigned c, std::uint64_t a, std::uint64_t b);

    // For a column [a, b) whose start slides: suffix[i] holds the extremes of [from + i, to),
    // rest those of [to, end); both stay true while the values stay (append-only).
    struct Tail
    {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::uint64_t end = 0;
        wxPlotterExtremes rest;
        wxPlotterExtremes suffix[kTail];
    };
    // The extremes of [a, b) (b - a > kTail) through the column's tail, made when missing.
    wxPlotterExtremes FromTail(wxPlotterSource& source, std::unique_ptr<Tail>& tail, std::uint64_t a,
                               std::uint64_t b);

    std::uint64_t cachedSerial = 0;
    std::uint32_t cachedRevision = 0;
    std::uint32_t cachedCount = 0;
    Level levels[kLevels + 1];  // index 0 unused
    std::vector<double> buffer;

    // The columns last handed out: column c holds [first + c*k, min(first + (c+1)*k, count)).
    std::vector<wxPlotterColumn> cachedColumns;
    std::vector<std::unique_ptr<Tail>> tails;  // beside cachedColumns, made only where needed
    unsigned cachedUsed = 0;
    unsigned cachedK = 0;
    std::uint64_t cachedFirst = 0;
    std::uint32_t cachedColumnsCount = 0;
    bool columnsValid = false;
};
