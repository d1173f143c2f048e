#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/plotwidgets/model/wxPlotterColumn.h"
#include "plugin/plotwidgets/model/wxPlotterCondenser.h"
#include "plugin/plotwidgets/model/wxPlotterPixelSpans.h"
#include "plugin/plotwidgets/model/wxPlotterSource.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A series in memory; optionally append-only (cacheable) and with a bulk read.
class VectorSource : public wxPlotterSource
{
public:
    VectorSource(std::vector<double> v, bool appendOnly, bool bulk)
        : values(std::move(v)), appendOnly_(appendOnly), bulk_(bulk)
    {
        count = static_cast<std::uint32_t>(values.size());
    }
    double GetY(unsigned int i) override
    {
        ++singleReads;
        return values.at(i);
    }
    const char* GetLabel(unsigned int i) override
    {
        label = "#" + std::to_string(i);
        return label.c_str();
    }
    bool GetYRange(unsigned int first, unsigned int n, double* out) override
    {
        if (!bulk_)
            return false;
        ++bulkReads;
        for (unsigned i = 0; i < n; ++i)
            out[i] = values.at(first + i);
        return true;
    }
    bool IsAppendOnly() const override { return appendOnly_; }

    std::vector<double> values;
    std::string label;
    unsigned long singleReads = 0;
    unsigned long bulkReads = 0;

private:
    bool appendOnly_;
    bool bulk_;
};

struct RefColumn
{
    bool empty = true;
    double min = 0, max = 0;
    std::string first, last;
};

// The plain one-pass rule, written out.
std::vector<RefColumn> Reference(const std::vector<double>& v, std::uint64_t first, unsigned n, unsigned k)
{
    std::vector<RefColumn> out;
    std::uint64_t i = first;
    while (i < v.size() && out.size() < n) {
        RefColumn c;
        c.first = "#" + std::to_string(i);
        for (unsigned j = 0; j < k && i < v.size(); ++j, ++i) {
            if (std::isnan(v[i]))
                continue;
            if (c.empty) {
                c.min = c.max = v[i];
                c.empty = false;
            } else {
                if (v[i] > c.max)
                    c.max = v[i];
                if (v[i] < c.min)
                    c.min = v[i];
            }
        }
        c.last = "#" + std::to_string(i - 1);
        out.push_back(c);
    }
    return out;
}

std::vector<double> Series(const std::string& kind, unsigned n)
{
    std::vector<double> v(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (unsigned i = 0; i < n; ++i) {
        if (kind == "ramp")
            v[i] = i * 0.5 - 100;
        else if (kind == "constant")
            v[i] = 50.0;
        else if (kind == "spikes")
            v[i] = (i % 997 == 13) ? 1e6 : ((i % 1231 == 5) ? -1e6 : u(rng));
        else if (kind == "gaps")
            v[i] = ((i / 40) % 3 == 1) ? NaN : std::sin(i * 0.01);
        else if (kind == "signedzero")
            v[i] = (i % 2) ? 0.0 : -0.0;
    }
    return v;
}

void ExpectSame(const std::vector<RefColumn>& ref, const std::vector<wxPlotterColumn>& cols, unsigned used,
                const std::string& what)
{
    ASSERT_EQ(ref.size(), used) << what;
    for (unsigned c = 0; c < used; ++c) {
        SCOPED_TRACE(what + " column " + std::to_string(c));
        ASSERT_EQ(ref[c].empty, cols[c].empty);
        EXPECT_EQ(ref[c].first, cols[c].firstLabel);
        EXPECT_EQ(ref[c].last, cols[c].lastLabel);
        if (!ref[c].empty) {
            // Bitwise: the sign of a zero must come from the same value as in the plain pass.
            EXPECT_EQ(std::signbit(ref[c].min), std::signbit(cols[c].min));
            EXPECT_EQ(std::signbit(ref[c].max), std::signbit(cols[c].max));
            EXPECT_EQ(ref[c].min, cols[c].min);
            EXPECT_EQ(ref[c].max, cols[c].max);
        }
    }
}

} // namespace

// Every series kind, column width and start, through the plain path and the cached path, with
// and without bulk read, equals the one-pass reference.
TEST(PlotCondenser, MatchesOnePassForEverySeriesAndWidth)
{
    const unsigned width = 97;
    for (const std::string kind : {"ramp", "constant", "spikes", "gaps", "signedzero"}) {
        const auto values = Series(kind, 50000);
        for (unsigned k : {1u, 3u, 16u, 17u, 255u, 256u, 300u, 4099u}) {
            for (std::uint64_t first : {0ull, 1ull, 15ull, 4097ull, 49990ull}) {
                const auto ref = Reference(values, first, width, k);
                for (int mode = 0; mode < 3; ++mode) {
                    VectorSource src(values, mode != 0, mode == 2);
                    wxPlotterCondenser condenser;
                    std::vector<wxPlotterColumn> cols(width);
                    // Twice: the second read comes from the filled cache.
                    for (int pass = 0; pass < 2; ++pass) {
                        const unsigned used = condenser.Fill(src, first, width, k, cols.data());
                        ExpectSame(ref, cols, used,
                                   kind + " k=" + std::to_string(k) + " first=" + std::to_string(first) +
                                       " mode=" + std::to_string(mode) + " pass=" + std::to_string(pass));
                        if (HasFatalFailure())
                            return;
                    }
                }
            }
        }
    }
}

TEST(PlotCondenser, UsesBulkReadWhenOffered)
{
    VectorSource src(Series("ramp", 10000), false, true);
    wxPlotterCondenser condenser;
    std::vector<wxPlotterColumn> cols(100);
    condenser.Fill(src, 0, 100, 100, cols.data());
    EXPECT_EQ(0u, src.singleReads);
    EXPECT_GT(src.bulkReads, 0u);
}

// A plain source is read once per value in view, never beyond the last column: a source
// may count what it is asked (the harmonics chart holds the largest value it returned).
TEST(PlotCondenser, PlainSourceReadsExactlyTheValuesInView)
{
    VectorSource src(Series("ramp", 1000), false, false);
    wxPlotterCondenser condenser;
    std::vector<wxPlotterColumn> cols(10);
    EXPECT_EQ(10u, condenser.Fill(src, 5, 10, 7, cols.data()));
    EXPECT_EQ(70u, src.singleReads);
    condenser.Fill(src, 5, 10, 7, cols.data());
    EXPECT_EQ(140u, src.singleReads);
}

// Growing the series and moving the view reads only a bounded number of values, whatever the
// series length; the result stays exact.
TEST(PlotCondenser, RepeatedReadsOfAGrowingSeriesStayCheap)
{
    auto values = Series("spikes", 2000000);
    VectorSource src(values, true, true);
    src.count = 1000000;
    wxPlotterCondenser condenser;
    const unsigned width = 1000, k = 1000;
    std::vector<wxPlotterColumn> cols(width);
    condenser.Fill(src, 0, width, k, cols.data());
    EXPECT_GE(condenser.valuesRead, 1000000u);
    for (unsigned step = 1; step <= 20; ++step) {
        src.count += 1;  // one new value; follow moves the view by one
        const std::uint64_t first = src.count - std::uint64_t{width} * k;
        const std::uint64_t before = condenser.valuesRead;
        const unsigned used = condenser.Fill(src, first, width, k, cols.data());
        EXPECT_LT(condenser.valuesRead - before, 40000u);
        std::vector<double> prefix(values.begin(), values.begin() + src.count);
        ExpectSame(Reference(prefix, first, width, k), cols, used, "step " + std::to_string(step));
    }
}

// Values that changed in place are seen after Changed(), and a shrinking count drops the cache.
TEST(PlotCondenser, ChangedSourceIsReadAgain)
{
    VectorSource src(Series("ramp", 4096), true, false);
    wxPlotterCondenser condenser;
    std::vector<wxPlotterColumn> cols(4);
    condenser.Fill(src, 0, 4, 1024, cols.data());
    EXPECT_EQ(-100.0, cols[0].min);
    for (auto& v : src.values)
        v = 3.0;
    src.Changed();
    condenser.Fill(src, 0, 4, 1024, cols.data());
    EXPECT_EQ(3.0, cols[0].min);

    for (auto& v : src.values)
        v = 4.0;
    src.count = 2048;  // a cleared and refilled queue
    condenser.Fill(src, 0, 4, 1024, cols.data());
    EXPECT_EQ(4.0, cols[0].min);
    EXPECT_EQ(4.0, cols[1].max);
}

TEST(PlotCondenser, AllNaNColumnIsEmptyAndOneNumberIsKept)
{
    VectorSource src({NaN, NaN, NaN, 2.0, NaN, NaN}, false, false);
    wxPlotterCondenser condenser;
    std::vector<wxPlotterColumn> cols(3);
    ASSERT_EQ(2u, condenser.Fill(src, 0, 3, 3, cols.data()));
    EXPECT_TRUE(cols[0].empty);
    EXPECT_FALSE(cols[1].empty);
    EXPECT_EQ(2.0, cols[1].min);
    EXPECT_EQ(2.0, cols[1].max);
    EXPECT_EQ("#5", cols[1].lastLabel);
}

// A growing series read again after each append, as a live plot does: with follow the view
// slides by what was appended, without it the last column fills and new ones appear. The
// columns taken from the column cache equal a fresh condensation and the one-pass rule.
TEST(PlotCondenser, ColumnCacheAfterAppendEqualsFreshCondensation)
{
    const unsigned width = 40;
    // Appended between two reads: single values, a few, more than a column slides by.
    const unsigned steps[] = {1, 1, 2, 1, 5, 1, 17, 1, 33, 1, 3, 250, 1, 1, 4100, 1, 2};
    for (const std::string kind : {"gaps", "signedzero", "spikes", "ramp"}) {
        const auto values = Series(kind, 60000);
        for (unsigned k : {1u, 3u, 16u, 17u, 300u, 1024u}) {
            for (bool follow : {true, false}) {
                VectorSource src(values, true, kind != "spikes");
                // With follow the view is full and slides; without, its last columns fill.
                src.count = follow ? width * k + 7 : 10 * k + 7;
                wxPlotterCondenser condenser;
                std::vector<wxPlotterColumn> cols(width), fresh(width);
                std::uint64_t first = 5;
                for (unsigned step : steps) {
                    src.count = std::min<std::uint32_t>(src.count + step, static_cast<std::uint32_t>(values.size()));
                    if (follow) {
                        const std::uint64_t fit = std::uint64_t{width} * k;
                        first = fit >= src.count ? 0 : src.count - fit;
                    }
                    const std::string what = kind + " k=" + std::to_string(k) + (follow ? " follow" : "") +
                                             " count=" + std::to_string(src.count);
                    const unsigned used = condenser.Fill(src, first, width, k, cols.data());
                    std::vector<double> prefix(values.begin(), values.begin() + src.count);
                    ExpectSame(Reference(prefix, first, width, k), cols, used, what);
                    wxPlotterCondenser other;
                    const unsigned freshUsed = other.Fill(src, first, width, k, fresh.data());
                    ASSERT_EQ(freshUsed, used) << what;
                    for (unsigned c = 0; c < used; ++c) {
                        ASSERT_EQ(fresh[c].empty, cols[c].empty) << what << " column " << c;
                        if (!cols[c].empty) {
                            EXPECT_EQ(std::signbit(fresh[c].max), std::signbit(cols[c].max)) << what;
                            EXPECT_EQ(std::signbit(fresh[c].min), std::signbit(cols[c].min)) << what;
                        }
                    }
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// With follow each append slides every column by one value: the cache reads about two values
// per column, not the column's width, and the same at any series length. On a ramp every
// slide drops a column's minimum; the column's suffixes keep that cheap on average.
TEST(PlotCondenser, ColumnCacheReadsAFewValuesPerColumnAfterAppend)
{
    const unsigned width = 1000, steps = 64;
    for (const std::string kind : {"spikes", "ramp"}) {
        for (unsigned k : {100u, 1000u, 10000u}) {
            auto values = Series(kind, width * k + 100);
            VectorSource src(values, true, true);
            src.count = width * k;
            wxPlotterCondenser condenser;
            std::vector<wxPlotterColumn> cols(width);
            condenser.Fill(src, 0, width, k, cols.data());
            std::uint64_t most = 0;
            const std::uint64_t start = condenser.valuesRead;
            for (unsigned step = 1; step <= steps; ++step) {
                src.count += 1;
                const std::uint64_t before = condenser.valuesRead;
                condenser.Fill(src, src.count - std::uint64_t{width} * k, width, k, cols.data());
                most = std::max<std::uint64_t>(most, condenser.valuesRead - before);
            }
            const std::uint64_t average = (condenser.valuesRead - start) / steps;
            if (kind == "spikes") {
                EXPECT_LT(most, 3u * width + 2000u) << "k=" << k;
            }
            EXPECT_LT(average, 6u * width) << kind << " k=" << k;
        }
    }
}

// A different width, a step back or a shrunk source is not taken from the cache.
TEST(PlotCondenser, ColumnCacheIsDroppedWhenTheViewOrSourceChanges)
{
    auto values = Series("gaps", 20000);
    VectorSource src(values, true, true);
    src.count = 10000;
    wxPlotterCondenser condenser;
    std::vector<wxPlotterColumn> cols(50);
    auto check = [&](std::uint64_t first, unsigned k, const std::string& what) {
        const unsigned used = condenser.Fill(src, first, 50, k, cols.data());
        std::vector<double> prefix(src.values.begin(), src.values.begin() + src.count);
        ExpectSame(Reference(prefix, first, 50, k), cols, used, what);
    };
    check(100, 150, "first");
    check(90, 150, "step back");
    check(90, 151, "other width");
    src.count = 9000;
    check(95, 151, "shrunk");
    for (auto& v : src.values)
        v = -v;
    src.Changed();
    check(95, 151, "changed");
    src.count = 9500;
    check(96, 151, "grown after change");
}

// ---- the rows a one-pixel line covers per pixel column

namespace {

// Columns from (min, max) pairs; NaN makes an empty column.
std::vector<wxPlotterColumn> Columns(const std::vector<std::pair<double, double>>& ranges)
{
    std::vector<wxPlotterColumn> out(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        out[i].empty = std::isnan(ranges[i].first);
        if (!out[i].empty) {
            out[i].minPixel = static_cast<int>(ranges[i].first);
            out[i].maxPixel = static_cast<int>(ranges[i].second);
        }
    }
    return out;
}

std::string Text(const std::vector<wxPlotterPixelSpans::Span>& spans)
{
    std::string out;
    for (const auto& s : spans)
        out += std::to_string(s.x) + "+" + std::to_string(s.width) + ":" + std::to_string(s.lo) + ".." +
               std::to_string(s.hi) + " ";
    return out;
}

} // namespace

TEST(PlotPixelSpans, CoverEachColumnsRangeAndTheStepsBetween)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> columns;
        int step;
        std::string spans;
    };
    const std::vector<Case> cases = {
        {"a single value is one pixel", {{5, 5}}, 1, "10+1:5..5 "},
        {"a column's own range", {{-3, 7}}, 1, "10+1:-3..7 "},
        {"a step of one pixel splits at half way", {{0, 0}, {10, 10}}, 1, "10+1:0..4 11+1:5..10 "},
        {"the step starts at the minimum and ends at the maximum", {{0, 4}, {-6, 2}}, 1, "10+1:0..4 11+1:-6..2 "},
        {"a diagonal stays one pixel wide", {{0, 0}, {1, 1}, {2, 2}, {1, 1}}, 1,
         "10+1:0..0 11+1:1..1 12+1:2..2 13+1:1..1 "},
        {"a wide step passes every pixel column between", {{0, 0}, {8, 8}}, 4,
         "10+1:0..0 11+1:1..2 12+1:3..4 13+1:5..6 14+1:7..8 "},
        {"a flat line is one span", {{3, 3}, {3, 3}, {3, 3}}, 2, "10+5:3..3 "},
        {"an empty column breaks the line", {{0, 0}, {NaN, NaN}, {0, 9}}, 1, "10+1:0..0 12+1:0..9 "},
        {"far-off values are kept to the clip rows", {{-1e9, 1e9}, {0, 0}}, 1, "10+1:-50..50 11+1:-50..0 "},
        {"nothing to draw", {{NaN, NaN}}, 1, ""},
    };
    wxPlotterPixelSpans spans;
    for (const Case& c : cases) {
        const auto columns = Columns(c.columns);
        spans.Build(columns.data(), static_cast<unsigned>(columns.size()), 10, c.step, -50, 50);
        EXPECT_EQ(c.spans, Text(spans.Spans())) << c.what;
    }
}

// A noisy series at every spacing: the line never breaks between two filled columns (each
// pixel column's rows meet or touch the next one's), and each column's own range is covered.
TEST(PlotPixelSpans, ALineThroughNoiseHasNoGaps)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-300, 300);
    for (int step : {1, 2, 3, 7}) {
        std::vector<std::pair<double, double>> ranges;
        for (int i = 0; i < 200; ++i) {
            const int a = value(random), b = value(random);
            ranges.emplace_back(std::min(a, b), i % 3 ? std::max(a, b) : std::min(a, b));
        }
        const auto columns = Columns(ranges);
        wxPlotterPixelSpans spans;
        spans.Build(columns.data(), static_cast<unsigned>(columns.size()), 0, step, -1000, 1000);
        std::vector<std::pair<int, int>> rows;
        for (const auto& s : spans.Spans())
            for (int k = 0; k < s.width; ++k)
                rows.emplace_back(s.lo, s.hi);
        ASSERT_EQ(rows.size(), std::size_t(199 * step + 1)) << "every pixel column drawn, step " << step;
        for (std::size_t x = 1; x < rows.size(); ++x)
            EXPECT_TRUE(rows[x].first <= rows[x - 1].second + 1 && rows[x - 1].first <= rows[x].second + 1)
                << "step " << step << " between pixel columns " << x - 1 << " and " << x;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto& r = rows[c * std::size_t(step)];
            EXPECT_TRUE(r.first <= columns[c].minPixel && columns[c].maxPixel <= r.second) << step << " " << c;
        }
    }
}
