#pragma once

#include "instrument/drivers/WTKMXBase.h"

namespace ovk {

// Four channels, two filter groups; the sampling state read with "FRZ?", the recorded sample
// types chosen with "SSAM". SetSamplingActive sends "START"/"STOP", which this family runs as
// its interval measurement: the sampling memory is frozen and restarted with "FRZ" alone.
class WTKMX6 : public WTKMXBase
{
public:
    explicit WTKMX6(const DeviceData& description) : WTKMXBase(description) {}

    unsigned GetFilterGroupCount() const override { return 2; }
    double GetGroupFilterCutoff(int group) override;
    double GetGroupSampleRate(int group) override;
    double FilterCutoff(int index) const override;
    double FilterSampleRate(int index) const override;
    int FilterIndexForFrequency(float frequency) const override;
    int ChannelFilterGroup(int channel) override;
    bool IsSampleRateSupported(float rate) override;
    bool HasMemoryFor(long, const std::vector<WTWaveRequest>&) override { return false; }
    bool SetSampledValues(const std::vector<WTWaveRequest>& waves) override;
    double MaxSampleRate() override { return 49342.105469; }
    bool SetupSampling(float rate, float duration) override;
    bool SetSamplingActive(bool on) override;
    int GetSamplingState() override;
};

} // namespace ovk
