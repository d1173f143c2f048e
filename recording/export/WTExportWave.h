#pragma once

#include "recording/export/WTExportBase.h"

namespace ovk {

// Export of a sampled-waveform recording (".wts"): the time-stamp cell is the time since the
// first exported row, from the recording's sampling rate, "%.6f" milliseconds with the
// chosen decimal separator.
class WTExportWave : public WTExportBase
{
public:
    WTExportWave() = default;

    int Run(const TiXmlElement& settings, WTExportProgress& progress) override;
    double GetMillisecondsPerSample() const { return m_msPerSample; }

protected:
    bool CheckRecord() override;
    void FormatTimestamp(std::string& cell) override;

private:
    double m_msPerSample = 0;
};

} // namespace ovk
