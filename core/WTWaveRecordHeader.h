#pragma once

#include "core/WTSampleRecordHeader.h"
#include "core/WTWaveRequest.h"

namespace ovk {

// The header of a sampled-waveform recording (".wts"): one column per sampled channel.
class WTWaveRecordHeader : public WTSampleRecordHeader<WTWaveRequest>
{
public:
    using WTSampleRecordHeader::WTSampleRecordHeader;

    // The first wave request whose name ("u2") equals the request's display name.
    int GetColumnOf(const WTRequest& request) const override;
};

} // namespace ovk
