#include "plugin/plotwidgets/model/wxPlotterCondenser.h"

#include <algorithm>

#include "plugin/plotwidgets/model/wxPlotterSource.h"

namespace {

// Values read per bulk call: large enough to pay for the call, small enough for the cache.
constexpr unsigned kChunk = 4096;

std::uint64_t BlockSize(int level)
{
    return std::uint64_t{1} << (4 * level);
}

void SetLabels(wxPlotterSource& source, wxPlotterColumn& col, std::uint64_t a, std::uint64_t last)
{
    const char* s = source.GetLabel(static_cast<unsigned>(a));
    col.firstLabel.assign(s ? s : "");
    s = source.GetLabel(static_cast<unsigned>(last));
    col.lastLabel.assign(s ? s : "");
}

void Store(wxPlotterColumn& col, const wxPlotterExtremes& e)
{
    col.empty = e.empty;
    if (!e.empty) {
        col.min = e.min;
        col.max = e.max;
    }
}

} // namespace

void wxPlotterCondenser::Clear()
{
    for (auto& l : levels) {
        l.blocks.clear();
        l.state.clear();
    }
    cachedSerial = 0;
    cachedCount = 0;
    columnsValid = false;
    tails.clear();
}

void wxPlotterCondenser::Validate(wxPlotterSource& source)
{
    if (cachedSerial != source.serial || cachedRevision != source.revision || source.count < cachedCount)
        Clear();
    cachedSerial = source.serial;
    cachedRevision = source.revision;
    cachedCount = source.count;
    // Only blocks that lie wholly inside the series are kept; a block at the growing end is
    // read raw until it is complete.
    for (int l = 1; l <= kLevels; ++l) {
        const std::size_t n = static_cast<std::size_t>(source.count / BlockSize(l));
        if (levels[l].state.size() < n) {
            levels[l].blocks.resize(n);
            levels[l].state.resize(n, 0);
        }
    }
}

void wxPlotterCondenser::ReadRaw(wxPlotterSource& source, std::uint64_t a, std::uint64_t b,
                                 wxPlotterExtremes& e)
{
    if (b - a <= kFan) {
        // The ends of a column: a block's worth at most, read on the stack.
        double small[kFan];
        const unsigned n = static_cast<unsigned>(b - a);
        if (!source.GetYRange(static_cast<unsigned>(a), n, small)) {
            for (unsigned i = 0; i < n; ++i)
                small[i] = source.GetY(static_cast<unsigned>(a + i));
        }
        // On a local copy: through the reference the extremes would go to memory each value.
        wxPlotterExtremes x = e;
        for (unsigned i = 0; i < n; ++i)
            x.Add(small[i]);
        e = x;
        valuesRead += n;
        return;
    }
    if (buffer.size() < kChunk)
        buffer.resize(kChunk);
    while (a < b) {
        const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(b - a, kChunk));
        double* buf = buffer.data();
        if (!source.GetYRange(static_cast<unsigned>(a), n, buf)) {
            for (unsigned i = 0; i < n; ++i)
                buf[i] = source.GetY(static_cast<unsigned>(a + i));
        }
        for (unsigned i = 0; i < n; ++i)
            e.Add(buf[i]);
        valuesRead += n;
        a += n;
    }
}

wxPlotterExtremes wxPlotterCondenser::GetBlock(wxPlotterSource& source, int level, std::uint64_t j)
{
    Level& l = levels[level];
    wxPlotterExtremes e;
    if (l.state[j] != 0) {
        if (l.state[j] == 2) {
            e.min = l.blocks[j].min;
            e.max = l.blocks[j].max;
            e.empty = false;
        }
        return e;
    }
    if (level == 1) {
        ReadRaw(source, j * kFan, (j + 1) * kFan, e);
    } else {
        for (std::uint64_t i = j * kFan; i < (j + 1) * kFan; ++i)
            e.Merge(GetBlock(source, level - 1, i));
    }
    l.state[j] = e.empty ? 1 : 2;
    if (!e.empty)
        l.blocks[j] = {e.min, e.max};
    return e;
}

void wxPlotterCondenser::Query(wxPlotterSource& source, int level, std::uint64_t a, std::uint64_t b,
                               wxPlotterExtremes& e)
{
    if (a >= b)
        return;
    if (level == 0) {
        ReadRaw(source, a, b, e);
        return;
    }
    const std::uint64_t s = BlockSize(level);
    const std::uint64_t as = (a + s - 1) / s * s;
    const std::uint64_t ae = b / s * s;
    if (as >= ae) {
        Query(source, level - 1, a, b, e);
        return;
    }
    Query(source, level - 1, a, as, e);
    for (std::uint64_t j = as / s; j < ae / s; ++j)
        e.Merge(GetBlock(source, level, j));
    Query(source, level - 1, ae, b, e);
}

wxPlotterExtremes wxPlotterCondenser::Extremes(wxPlotterSource& source, std::uint64_t a, std::uint64_t b)
{
    wxPlotterExtremes e;
    int level = 0;
    while (level < kLevels && BlockSize(level + 1) <= b - a)
        ++level;
    Query(source, level, a, b, e);
    return e;
}

wxPlotterExtremes wxPlotterCondenser::Range(wxPlotterSource& source, std::uint64_t a, std::uint64_t b)
{
    wxPlotterExtremes e;
    b = std::min<std::uint64_t>(b, source.count);
    if (a >= b)
        return e;
    if (!source.IsAppendOnly()) {
        ReadRaw(source, a, b, e);
        return e;
    }
    Validate(source);
    return Extremes(source, a, b);
}

unsigned int wxPlotterCondenser::FillPlain(wxPlotterSource& source, std::uint64_t first, unsigned int n,
                                           unsigned int k, wxPlotterColumn* columns)
{
    const std::uint64_t count = source.count;
    if (buffer.size() < kChunk)
        buffer.resize(kChunk);
    unsigned used = 0;
    std::uint64_t i = first;
    // The values in view are read in chunks and handed out column by column.
    std::uint64_t bufStart = i, bufEnd = i;
    wxPlotterExtremes e;
    std::uint64_t colStart = i;
    while (i < count && used < n) {
        const std::uint64_t colEnd = std::min<std::uint64_t>(colStart + k, count);
        while (i < colEnd) {
            if (i >= bufEnd) {
                // Never past the last column in view: a source may count what it was asked.
                const std::uint64_t viewEnd =
                    std::min<std::uint64_t>(count, colStart + static_cast<std::uint64_t>(n - used) * k);
                const std::uint64_t want = std::min<std::uint64_t>(viewEnd - i, kChunk);
                const unsigned m = static_cast<unsigned>(std::max<std::uint64_t>(want, 1));
                double* buf = buffer.data();
                if (!source.GetYRange(static_cast<unsigned>(i), m, buf)) {
                    for (unsigned x = 0; x < m; ++x)
                        buf[x] = source.GetY(static_cast<unsigned>(i + x));
                }
                valuesRead += m;
                bufStart = i;
                bufEnd = i + m;
            }
            const std::uint64_t stop = std::min(colEnd, bufEnd);
            const double* buf = buffer.data() + (i - bufStart);
            for (std::uint64_t x = i; x < stop; ++x)
                e.Add(*buf++);
            i = stop;
        }
        wxPlotterColumn& col = columns[used++];
        Store(col, e);
        SetLabels(source, col, colStart, colEnd - 1);
        e = wxPlotterExtremes();
        colStart = colEnd;
    }
    return used;
}

unsigned int wxPlotterCondenser::FillBlocks(wxPlotterSource& source, std::uint64_t first, unsigned int n,
                                            unsigned int k, wxPlotterColumn* columns)
{
    const std::uint64_t count = source.count;
    unsigned used = 0;
    for (std::uint64_t a = first; a < count && used < n; a += k) {
        const std::uint64_t b = std::min<std::uint64_t>(a + k, count);
        wxPlotterColumn& col = columns[used++];
        Store(col, Extremes(source, a, b));
        SetLabels(source, col, a, b - 1);
    }
    return used;
}

void wxPlotterCondenser::DeriveColumn(wxPlotterSource& source, unsigned c, std::uint64_t a, std::uint64_t b)
{
    wxPlotterColumn& col = cachedColumns[c];
    const std::uint64_t d = a - cachedFirst;
    const std::uint64_t j = d / cachedK;
    const std::uint64_t r = d % cachedK;
    if (j >= cachedUsed || r > kMaxSlide) {
        Store(col, Extremes(source, a, b));
        SetLabels(source, col, a, b - 1);
        tails[c].reset();
        return;
    }
    // The cached column j held [oa, ob); j >= c, so it has not been overwritten yet.
    const std::uint64_t oa = cachedFirst + j * cachedK;
    const std::uint64_t ob = std::min<std::uint64_t>(oa + cachedK, cachedColumnsCount);
    wxPlotterColumn& old = cachedColumns[j];
    wxPlotterExtremes e;
    e.empty = old.empty;
    e.min = old.min;
    e.max = old.max;
    if (r == 0) {
        // Same start: only values appended since are new.
        if (j != c) {
            col = std::move(old);
            tails[c] = std::move(tails[j]);
        }
        if (ob < b) {
            e.Merge(Extremes(source, ob, b));
            Store(col, e);
            const char* s = source.GetLabel(static_cast<unsigned>(b - 1));
            col.lastLabel.assign(s ? s : "");
        }
        return;
    }
    // The start moved by r values. While none of them was an extreme of the column (ties
    // included, so that the sign of a zero comes from the same value), the rest keeps the
    // column's extremes, taken from the same values as in one pass over it.
    double dropped[kMaxSlide];
    const unsigned nd = static_cast<unsigned>(std::min<std::uint64_t>(r, ob > oa ? ob - oa : 0));
    bool fresh = ob <= a && !old.empty;
    if (!old.empty && !fresh) {
        if (!source.GetYRange(static_cast<unsigned>(oa), nd, dropped)) {
            for (unsigned i = 0; i < nd; ++i)
                dropped[i] = source.GetY(static_cast<unsigned>(oa + i));
        }
        valuesRead += nd;
        for (unsigned i = 0; i < nd && !fresh; ++i)
            fresh = dropped[i] == e.min || dropped[i] == e.max;
    }
    std::unique_ptr<Tail> tail = std::move(tails[j]);
    if (fresh) {
        e = b - a > kTail ? FromTail(source, tail, a, b) : Extremes(source, a, b);
    } else {
        const std::uint64_t from = std::max(ob, a);
        if (from < b)
            e.Merge(Extremes(source, from, b));
    }
    tails[c] = std::move(tail);
    Store(col, e);
    SetLabels(source, col, a, b - 1);
}

wxPlotterExtremes wxPlotterCondenser::FromTail(wxPlotterSource& source, std::unique_ptr<Tail>& tail,
                                               std::uint64_t a, std::uint64_t b)
{
    if (tail && tail->from <= a && a < tail->to && tail->end <= b) {
        if (tail->end < b) {
            tail->rest.Merge(Extremes(source, tail->end, b));
            tail->end = b;
        }
    } else {
        if (!tail)
            tail = std::make_unique<Tail>();
        double v[kTail];
        if (!source.GetYRange(static_cast<unsigned>(a), kTail, v)) {
            for (unsigned i = 0; i < kTail; ++i)
                v[i] = source.GetY(static_cast<unsigned>(a + i));
        }
        valuesRead += kTail;
        // From the back, each value put before the extremes of those after it.
        wxPlotterExtremes after;
        for (unsigned i = kTail; i-- > 0;) {
            wxPlotterExtremes x;
            x.Add(v[i]);
            x.Merge(after);
            after = x;
            tail->suffix[i] = x;
        }
        tail->from = a;
        tail->to = a + kTail;
        tail->rest = Extremes(source, a + kTail, b);
        tail->end = b;
    }
    wxPlotterExtremes e = tail->suffix[a - tail->from];
    e.Merge(tail->rest);
    return e;
}

unsigned int wxPlotterCondenser::FillFromColumns(wxPlotterSource& source, std::uint64_t first, unsigned int n,
                                                 unsigned int k)
{
    const std::uint64_t count = source.count;
    if (cachedColumns.size() < n)
        cachedColumns.resize(n);
    if (tails.size() < n)
        tails.resize(n);
    unsigned used = 0;
    for (std::uint64_t a = first; a < count && used < n; a += k, ++used)
        DeriveColumn(source, used, a, std::min<std::uint64_t>(a + k, count));
    return used;
}

unsigned int wxPlotterCondenser::Fill(wxPlotterSource& source, std::uint64_t first, unsigned int n,
                                      unsigned int k, wxPlotterColumn* columns)
{
    const std::uint64_t count = source.count;
    if (k == 0 || first >= count || n == 0)
        return 0;
    // For narrow columns one pass over the values in view (a few hundred thousand at most)
    // costs less than the look-ups at both ends of every column.
    if (!source.IsAppendOnly()) {
        columnsValid = false;
        return FillPlain(source, first, n, k, columns);
    }
    Validate(source);
    if (!columnCache) {
        columnsValid = false;
        return k < kCachedFrom ? FillPlain(source, first, n, k, columns) : FillBlocks(source, first, n, k, columns);
    }
    unsigned used = 0;
    // Only a view that still overlaps the cached one can take columns from it. Narrow columns
    // that slide are read again in one pass: a handful of values each, cheaper than the reads
    // at both ends.
    if (columnsValid && k == cachedK && first >= cachedFirst && count >= cachedColumnsCount &&
        first < cachedFirst + std::uint64_t{cachedUsed} * k && (k > kTail || (first - cachedFirst) % k == 0)) {
        used = FillFromColumns(source, first, n, k);
        std::copy_n(cachedColumns.begin(), used, columns);
    } else {
        used = k < kCachedFrom ? FillPlain(source, first, n, k, columns) : FillBlocks(source, first, n, k, columns);
        if (cachedColumns.size() < used)
            cachedColumns.resize(used);
        std::copy_n(columns, used, cachedColumns.begin());
        tails.clear();
        tails.resize(used);
    }
    cachedUsed = used;
    cachedK = k;
    cachedFirst = first;
    cachedColumnsCount = static_cast<std::uint32_t>(count);
    columnsValid = true;
    return used;
}
