#pragma once

#include "recording/export/WTExportBase.h"

namespace ovk {

// Export of a harmonics recording (".wth"). Its stamps are consecutive line numbers, so the
// time-stamp cell, formed as for values recordings, counts lines from the first one.
class WTExportSpectrum : public WTExportBase
{
public:
    WTExportSpectrum() = default;

protected:
    void FormatTimestamp(std::string& cell) override { FormatStampSinceFirst(cell); }
};

} // namespace ovk
