#pragma once

#include "core/WTWaveRequest.h"

#include <vector>

namespace ovk {

class WTKMXBase;

// What the KMX6 and the KMX2 share: one filter table (their sampling frequencies differ at
// three indices), the recorded sample types, and the planning of the sampling memory.
namespace kmx6family {

double FilterCutoff(int index);
// kmx2: false for the KMX6's sampling frequencies, true for the KMX2's.
double FilterSampleRate(int index, bool kmx2);
int FilterIndexForFrequency(float frequency);
// "SSAM" mask: current 8, voltage 16, power 32.
int SampledValuesMask(const std::vector<WTWaveRequest>& waves);
bool SetSampledValues(WTKMXBase& device, const std::vector<WTWaveRequest>& waves);
// sharesPerType: how many memory shares one recorded sample type takes (3 on the KMX6,
// 1 on the KMX2).
bool SetupSampling(WTKMXBase& device, float rate, float duration, int sharesPerType);
bool SetSamplingActive(WTKMXBase& device, bool on);
int GetSamplingState(WTKMXBase& device);

// The cycle time and multiplier the sampling set-up sends, without the instrument: false
// when the duration cannot be held at the rate.
struct SamplingPlan
{
    float cycle = 0.0f;
    int multiplier = 0;
};
bool PlanSampling(float maxRate, float rate, float duration, long samplesPerType, SamplingPlan& plan);

} // namespace kmx6family
} // namespace ovk
