/*
 * Serves the plug-in's values from a recording through m_map, which holds a recording column, or
 * -1 for NaN, for each value index. Single values and whole records go through a one-row buffer
 * filled by LoadRow; GetValues reads a column straight from the file. The row count bounds every
 * access and can grow from another thread through AddRows. MapColumns must run again when the
 * value list changes, because GetRecord writes as many doubles as the map holds while
 * GetValueCount reports the list's length.
 */
#include "plugin/framework/WTPlugRecSrc.h"

#include "core/WTRecordFile.h"
#include "plugin/framework/WTValueList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

WTPlugRecSrc::WTPlugRecSrc(WTValueList& values)
    : WTPlugSrc(values)
{
}

WTPlugRecSrc::~WTPlugRecSrc() = default;

bool WTPlugRecSrc::Open(const wxString& path)
{
    // Opened in a local object first, so a failed open leaves an earlier recording, its rows and
    // its map as they were.
    auto file = std::make_unique<WTRecordFile>();
    if (!file->Open(path))
        return false;
    m_file = std::move(file);
    // This overwrites the count, so rows added before Open are lost unless the file already
    // reports them.
    m_rows.store(std::max(m_file->GetRowCount(), 0), std::memory_order_release);
    m_row.assign(size_t(std::max(m_file->GetColumnCount(), 0)), kNaN);
    m_rowInBuffer = -1;
    MapColumns();
    return true;
}

void WTPlugRecSrc::MapColumns()
{
    m_map.clear();
    m_rowInBuffer = -1;
    if (!m_file)
        return;
    const std::vector<WTRequest>& recorded = m_file->GetRequests();
    const int columns = m_file->GetColumnCount();
    for (const WTRequest& r : m_values.GetRequests()) {
        const int c = r.GetValueCount();
        int first = 0;
        const WTRequest* match = nullptr;
        for (const WTRequest& q : recorded) {
            const bool plain = r.GetMinList() < 0;
            if (plain ? (q == r) : q.Overlaps(r)) {
                match = &q;
                break;
            }
            // Counts the columns of the recorded requests passed over, so first ends as the
            // match's first column.
            first += q.GetValueCount();
        }
        for (int k = 0; k < c; ++k) {
            int64_t column = 0;
            // If the match starts at column 1 and covers list elements 10 to 19, a value asking
            // for 12 to 14 gets columns 3, 4 and 5.
            if (match && r.GetMinList() >= 0)
                column = int64_t(first) + r.GetMinList() + k - match->GetMinList();
            else if (match)
                column = first;
            m_map.push_back(column >= 0 && column < columns ? int(column) : -1);
        }
    }
}

bool WTPlugRecSrc::LoadRow(int record)
{
    if (!m_file || record < 0 || record >= GetRowCount())
        return false;
    if (record == m_rowInBuffer)
        return true;
    // A recording without columns has nothing to read, and its rows still count as loaded.
    if (m_row.empty()) {
        m_rowInBuffer = record;
        return true;
    }
    if (!m_file->ReadRow(record, m_row.data())) {
        // The failed read may have overwritten part of the buffer, so the row held before must not
        // be served again.
        m_rowInBuffer = -1;
        return false;
    }
    // Rows below the published count are complete on disk and never change again.
    m_rowInBuffer = record;
    return true;
}

bool WTPlugRecSrc::GetRecord(int record, double* out)
{
    if (!LoadRow(record))
        return false;
    for (size_t i = 0; i < m_map.size(); ++i)
        out[i] = m_map[i] >= 0 ? m_row[size_t(m_map[i])] : kNaN;
    return true;
}

double WTPlugRecSrc::GetValue(int record, int index)
{
    // The map is looked at before LoadRow, so a value without a column costs no file access.
    if (index < 0 || size_t(index) >= m_map.size() || m_map[size_t(index)] < 0 || !LoadRow(record))
        return kNaN;
    return m_row[size_t(m_map[size_t(index)])];
}

void WTPlugRecSrc::GetValues(int first, int n, int index, double* out)
{
    if (n <= 0)
        return;
    const int column = GetColumnOf(index);
    // from and end cut the request to existing rows, in 64 bits so that first + n cannot overflow.
    // For first = -2, n = 5 and two rows they are 0 and 2: the values land in out[2] and out[3],
    // and out[0], out[1] and out[4] become NaN.
    const int64_t from = std::min<int64_t>(std::max(first, 0), int64_t(first) + n);
    const int64_t end = std::min<int64_t>(int64_t(first) + n, GetRowCount());
    int read = 0;
    if (m_file && column >= 0 && end > from)
        read = std::max(m_file->ReadColumn(column, int(from), int(end - from), out + (from - first)), 0);
    // What was not read reads as missing (the values are all written once, a plot's view
    // is read in many short pieces).
    std::fill(out, out + (from - first), kNaN);
    std::fill(out + (from - first) + read, out + n, kNaN);
}

int WTPlugRecSrc::GetCount() const
{
    return m_values.IsEmpty() ? 0 : GetRowCount();
}

int WTPlugRecSrc::GetValueCount(int) const
{
    return GetColumnCount();
}

int64_t WTPlugRecSrc::GetStamp(int record) const
{
    if (!m_file || record < 0 || record >= GetRowCount())
        return 0;
    return m_file->GetStamp(record);
}

int WTPlugRecSrc::GetText(int record, int column, wxString& out)
{
    out.clear();
    // The column here is the recording's own and does not go through m_map.
    if (m_file && record >= 0 && record < GetRowCount() && column >= 0 &&
        column < m_file->GetColumnCount())
        out = m_file->GetText(record, column);
    return 0;
}

wxString WTPlugRecSrc::GetName() const
{
    return m_file ? m_file->GetPath() : wxString();
}

void WTPlugRecSrc::AddRows(int n)
{
    if (n <= 0)
        return;
    // A failed exchange reloads rows, so the sum is formed again from the current count. It stops
    // at INT32_MAX instead of overflowing.
    int rows = m_rows.load(std::memory_order_relaxed);
    while (!m_rows.compare_exchange_weak(rows, rows > INT32_MAX - n ? INT32_MAX : rows + n,
                                         std::memory_order_acq_rel)) {
    }
}

int WTPlugRecSrc::GetColumnOf(int index) const
{
    return index >= 0 && size_t(index) < m_map.size() ? m_map[size_t(index)] : -1;
}

} // namespace ovk
