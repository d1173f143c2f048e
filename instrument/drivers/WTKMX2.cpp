/*
 * Answers filter, rate and memory questions for the KMX2 by sending short queries and interpreting
 * the numbers that come back, mostly through the shared kmx6family functions. The group getters
 * read the filter index with "FILT?" and pass it to the two index lookups here. The sampling calls
 * hand over the driver itself, so the shared code talks to this instrument.
 */
#include "instrument/drivers/WTKMX2.h"

#include "instrument/drivers/KMX6Family.h"

#include <set>

namespace ovk {

double WTKMX2::GetGroupFilterCutoff(int)
{
    // One filter for the whole instrument: the group is not sent.
    int index = 0;
    // QueryInt leaves index untouched when it fails; -1 keeps that apart from an answered index 0.
    if (QueryInt("FILT?", index) != 0)
        index = -1;
    return FilterCutoff(index);
}

double WTKMX2::GetGroupSampleRate(int)
{
    int index = 0;
    if (QueryInt("FILT?", index) != 0)
        index = -1;
    return FilterSampleRate(index);
}

double WTKMX2::FilterCutoff(int index) const
{
    return kmx6family::FilterCutoff(index);
}

double WTKMX2::FilterSampleRate(int index) const
{
    return kmx6family::FilterSampleRate(index, true);
}

int WTKMX2::FilterIndexForFrequency(float frequency) const
{
    return kmx6family::FilterIndexForFrequency(frequency);
}

bool WTKMX2::IsSampleRateSupported(float rate)
{
    // The float nearest to the limit, 99378.8828125, lies just below the double constant, so it
    // still passes this strict test.
    return rate < MaxSampleRate();
}

bool WTKMX2::HasMemoryFor(long samples, const std::vector<WTWaveRequest>& waves)
{
    int memory = 0;
    if (QueryInt("GMEM?", memory) != 0)
        return false;
    // Each known sample type takes one share of the memory; unknown types together one more.
    std::set<int> types;
    for (const WTWaveRequest& w : waves)
        types.insert(w.GetTypeCode());
    // An empty request list counts as one share, which also keeps the division below from dividing
    // by zero.
    const long k = std::max<long>(1, static_cast<long>(types.size()));
    // A memory of 1000000 with three type codes leaves 333333 per share: 196000 samples need
    // 333200 and fit, 196100 need 333370 and do not.
    return static_cast<double>(memory / k) > static_cast<double>(samples) * 1.7;
}

bool WTKMX2::SetSampledValues(const std::vector<WTWaveRequest>& waves)
{
    return kmx6family::SetSampledValues(*this, waves);
}

bool WTKMX2::SetupSampling(float rate, float duration)
{
    return kmx6family::SetupSampling(*this, rate, duration, 1);
}

bool WTKMX2::SetSamplingActive(bool on)
{
    return kmx6family::SetSamplingActive(*this, on);
}

int WTKMX2::GetSamplingState()
{
    return kmx6family::GetSamplingState(*this);
}

} // namespace ovk
