#pragma once

#include "recording/export/WTExportBase.h"

namespace ovk {

// Export of a values recording (".wtr"): the time-stamp cell is the milliseconds since the
// recording's first row (not the first exported one).
class WTExportContOn : public WTExportBase
{
public:
    WTExportContOn() = default;

    // Chooses the row range by row times (millisecond resolution): from the first row at or
    // after `from` to the first row after `to` (or the last row). Returns the number of rows;
    // 0, range kept, for a recording without rows.
    unsigned SetTimeRange(const wxDateTime& from, const wxDateTime& to);

protected:
    void FormatTimestamp(std::string& cell) override { FormatStampSinceFirst(cell); }
};

} // namespace ovk
