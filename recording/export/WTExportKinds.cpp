// The choice of a values recording's range by time, and the time-stamp cell of sampled
// waveforms (the two stamp-based kinds share the base's cell).
#include "recording/export/WTExportContOn.h"
#include "recording/export/WTExportWave.h"

#include "core/WTWaveRecordHeader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ovk {

namespace {

std::int64_t TimeMs(const wxDateTime& t)
{
    return t.GetValue().GetValue();
}

} // namespace

unsigned WTExportContOn::SetTimeRange(const wxDateTime& from, const wxDateTime& to)
{
    m_rowsLeftOut = 0;
    const int rows = m_record.GetRowCount();
    if (rows <= 0)
        return 0;
    const unsigned last = static_cast<unsigned>(rows - 1);
    const std::int64_t fromMs = TimeMs(from);
    const std::int64_t toMs = TimeMs(to);
    unsigned start = 0;
    while (start < last && TimeMs(m_record.GetRowTime(static_cast<int>(start))) < fromMs)
        ++start;
    m_startIdx = start;
    if (toMs < fromMs)
    {
        m_endIdx = m_startIdx;
        return 1;
    }
    unsigned end = start;
    while (end < last && TimeMs(m_record.GetRowTime(static_cast<int>(end))) <= toMs)
        ++end;
    m_endIdx = end;
    // Where the date and time columns do not rise (a clock step, a repaired file), rows
    // after the range may still lie between the chosen times: they are counted, so that the
    // export says it left them out instead of ending short as if complete.
    for (unsigned row = end + 1; row <= last && row > end; ++row) {
        const std::int64_t at = TimeMs(m_record.GetRowTime(static_cast<int>(row)));
        if (at >= fromMs && at <= toMs && m_rowsLeftOut++ == 0)
            m_firstRowLeftOut = row;
    }
    return m_endIdx - m_startIdx + 1;
}

int WTExportWave::Run(const TiXmlElement& settings, WTExportProgress& progress)
{
    const auto* header = dynamic_cast<const WTWaveRecordHeader*>(m_record.GetHeader());
    m_msPerSample = header ? 1000.0 / header->GetWaveformParams().recordrate : 0.0;
    return WTExportBase::Run(settings, progress);
}

bool WTExportWave::CheckRecord()
{
    // Without a usable rate there is no time to write; refusing says so, where "inf" cells
    // would not.
    const bool wantsTime = std::find(m_selected.begin(), m_selected.end(), -1) != m_selected.end();
    if (wantsTime && !(std::isfinite(m_msPerSample) && m_msPerSample > 0.0))
    {
        m_error = "The recording has no valid sampling rate for the time-stamp column";
        return false;
    }
    return true;
}

void WTExportWave::FormatTimestamp(std::string& cell)
{
    const double ms = static_cast<double>(m_currentRow - m_startIdx) * m_msPerSample;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::fixed, 6);
    cell.assign(buf, r.ptr);
    std::replace(cell.begin(), cell.end(), '.', m_decimalSeparator);
}

} // namespace ovk
