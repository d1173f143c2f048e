/*
 * Drives the KMX6 with the same kmx6family functions as the KMX2, but names the filter group in
 * each "FILT?" query and works out a channel's group from the wiring. A failed filter query
 * becomes index -1 before the cutoff or rate is looked up.
 */
#include "instrument/drivers/WTKMX6.h"

#include "instrument/drivers/KMX6Family.h"

namespace ovk {

double WTKMX6::GetGroupFilterCutoff(int group)
{
    int index = 0;
    if (QueryInt(wxString::Format("FILT? %i", group), index) != 0)
        index = -1;
    return FilterCutoff(index);
}

double WTKMX6::GetGroupSampleRate(int group)
{
    int index = 0;
    if (QueryInt(wxString::Format("FILT? %i", group), index) != 0)
        index = -1;
    return FilterSampleRate(index);
}

double WTKMX6::FilterCutoff(int index) const
{
    return kmx6family::FilterCutoff(index);
}

double WTKMX6::FilterSampleRate(int index) const
{
    return kmx6family::FilterSampleRate(index, false);
}

int WTKMX6::FilterIndexForFrequency(float frequency) const
{
    return kmx6family::FilterIndexForFrequency(frequency);
}

// The wiring is read first, so a failed query gives -1 even for channels whose group does not
// depend on it. With wiring 1, channel 3 stays in group 0 while channel 4 is in group 1; wiring 2
// puts both in group 1.
int WTKMX6::ChannelFilterGroup(int channel)
{
    int w = 0;
    if (QueryInt("WIRE? 0", w) != 0)
        return -1;
    if (channel == 3)
        return (w == 2 || w == 6 || w == 7) ? 1 : 0;
    if (channel == 4)
        return w != 0 ? 1 : 0;
    return 0;
}

bool WTKMX6::IsSampleRateSupported(float rate)
{
    // The nearest float to the limit, 49342.10546875, is slightly below the double constant and
    // passes.
    return rate < MaxSampleRate();
}

bool WTKMX6::SetSampledValues(const std::vector<WTWaveRequest>& waves)
{
    return kmx6family::SetSampledValues(*this, waves);
}

bool WTKMX6::SetupSampling(float rate, float duration)
{
    return kmx6family::SetupSampling(*this, rate, duration, 3);
}

bool WTKMX6::SetSamplingActive(bool on)
{
    return kmx6family::SetSamplingActive(*this, on);
}

int WTKMX6::GetSamplingState()
{
    return kmx6family::GetSamplingState(*this);
}

} // namespace ovk
