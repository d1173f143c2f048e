#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TiXmlElement;

namespace ovk {

// The instrument's transient-trigger settings of a waveform capture.
class WTTransientParams
{
public:
    WTTransientParams() = default;

    // Adds "transientparams" to the "waveformparams" element.
    void WriteXml(TiXmlElement* waveformParams) const;
    // True without change when there is no "transientparams" child.
    bool ReadXml(const TiXmlElement* waveformParams);

    bool operator==(const WTTransientParams& other) const = default;

    std::vector<int32_t> andconditions;
    std::vector<int32_t> orconditions;
    std::vector<float> limita;
    std::vector<float> limitb;
    std::vector<float> transientduration;
    std::vector<float> dt;
    std::vector<float> dy;
    std::vector<float> overx;
    std::vector<int32_t> signalsources;
    int32_t transientchannels = 0;
    int32_t eventfunction = 0;
    float pretrigger = 0;
    float recordingduration = 0;
    // Carried with every copy but stored in no header.
    std::array<int32_t, 2> spare{};
};

} // namespace ovk
