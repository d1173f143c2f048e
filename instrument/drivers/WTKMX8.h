#pragma once

#include "instrument/drivers/WTKMXBase.h"

namespace ovk {

// The largest model: up to eight channels in two wiring groups of four, four filter groups,
// sampling controlled by "TCTL"/"TSTA?" and a time base set with "GBAS".
class WTKMX8 : public WTKMXBase
{
public:
    explicit WTKMX8(const DeviceData& description) : WTKMXBase(description) {}

    unsigned GetFilterGroupCount() const override { return 4; }
    double GetGroupFilterCutoff(int group) override;
    double GetGroupSampleRate(int group) override;
    double FilterCutoff(int index) const override;
    double FilterSampleRate(int index) const override;
    int FilterIndexForFrequency(float frequency) const override;
    int ChannelFilterGroup(int channel) override;
    bool IsSampleRateSupported(float rate) override { return rate <= kTopRate; }
    bool HasMemoryFor(long, const std::vector<WTWaveRequest>&) override { return false; }
    bool SetSampledValues(const std::vector<WTWaveRequest>&) override { return true; }
    double MaxSampleRate() override;
    bool SetupSampling(float rate, float duration) override;
    bool SetSamplingActive(bool on) override;
    int GetSamplingState() override;

    // The filter groups that exist with the current wiring.
    bool GetFilterGroups(std::vector<int>& groups);

    static constexpr float kTopRate = 3000000.0f;
    static constexpr float kCycleSeconds = 0.05f;
    // The read-backs of the time base only catch a grossly wrong answer.
    static constexpr float kReadBackTolerance = 10000000.0f;

private:
    int GroupFilterIndex(int group);
};

} // namespace ovk
