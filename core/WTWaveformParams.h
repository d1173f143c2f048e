#pragma once

#include "core/WTHarmRequest.h"
#include "core/WTTransientParams.h"

#include <array>
#include <cstdint>
#include <vector>

class TiXmlElement;

namespace ovk {

// The settings under which a waveform capture was taken and the harmonic values its analysis
// computes; stored as "waveformparams" in the header of every sampled-waveform and harmonics
// recording.
class WTWaveformParams
{
public:
    WTWaveformParams() = default;

    // Adds "waveformparams" to the parent (the header's "head").
    void WriteXml(TiXmlElement* parent) const;
    // Reads the parent's first "waveformparams"; false at the first missing or unreadable
    // attribute or list (the members read before keep their new values).
    bool ReadXml(const TiXmlElement* parent);

    // The time between two rows of a sampled-waveform recording in milliseconds.
    double GetSampleIntervalMs() const { return recordrate > 0 ? 1000.0 / recordrate : 0.0; }

    std::vector<uint32_t> physicalchannels;
    std::vector<uint32_t> linkedchannels;
    int32_t memorysize = 0;
    // One per power channel; NaN when the instrument measured none.
    std::vector<float> basefrequencies;
    int32_t syncchannel = 1;
    std::vector<int32_t> groupfilters;
    float recordrate = 0;
    float timebase = 0;
    int32_t memorystart = 0;
    int32_t triggertime = 0;
    int32_t memorystop = 0;
    std::vector<WTHarmRequest> spectrumrequests;
    float fundamentalfrequency = 0;
    int32_t maximumharmonic = 0;
    int32_t numberofinterharmonics = 0;
    // Carried with every copy but stored in no header.
    std::array<int32_t, 3> spare{};
    WTTransientParams transient;
};

} // namespace ovk
