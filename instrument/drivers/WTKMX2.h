/*
 * Declares the KMX2 driver, whose single filter group lets it answer the group count and the group
 * of a channel without asking the instrument, while the filter in use, the memory and the sampling
 * state are queried live.
 */
#pragma once

#include "instrument/drivers/WTKMXBase.h"

namespace ovk {

// One channel and one filter group; otherwise driven like the KMX6.
class WTKMX2 : public WTKMXBase
{
public:
    explicit WTKMX2(const DeviceData& description) : WTKMXBase(description) {}

    unsigned GetFilterGroupCount() const override { return 1; }
    double GetGroupFilterCutoff(int group) override;
    double GetGroupSampleRate(int group) override;
    double FilterCutoff(int index) const override;
    double FilterSampleRate(int index) const override;
    int FilterIndexForFrequency(float frequency) const override;
    // Must stay below GetFilterGroupCount: with a count of 1, group 0 is the one valid answer for
    // every channel.
    int ChannelFilterGroup(int) override { return 0; }
    bool IsSampleRateSupported(float rate) override;
    bool HasMemoryFor(long samples, const std::vector<WTWaveRequest>& waves) override;
    bool SetSampledValues(const std::vector<WTWaveRequest>& waves) override;
    double MaxSampleRate() override { return 99378.882813; }
    bool SetupSampling(float rate, float duration) override;
    bool SetSamplingActive(bool on) override;
    int GetSamplingState() override;
};

} // namespace ovk
