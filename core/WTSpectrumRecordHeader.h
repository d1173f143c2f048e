#pragma once

#include "core/WTHarmRequest.h"
#include "core/WTSampleRecordHeader.h"

namespace ovk {

// The header of a harmonics recording (".wth"): one column per harmonic value.
class WTSpectrumRecordHeader : public WTSampleRecordHeader<WTHarmRequest>
{
public:
    using WTSampleRecordHeader::WTSampleRecordHeader;

    // The first harmonic request whose own request has the same value name and channel.
    int GetColumnOf(const WTRequest& request) const override;
};

} // namespace ovk
