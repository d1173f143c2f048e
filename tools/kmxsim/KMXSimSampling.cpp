// The signals on the simulated instrument's inputs: which channels carry the known
// waveforms and what the frequency measurement says of each.
#include "tools/kmxsim/KMXSimCore.h"

#include <algorithm>
#include <limits>

namespace ovk {

void KMXSimCore::SetSilentChannels(std::vector<int> channels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sampling.silent = std::move(channels);
}

bool KMXSimCore::IsSilentLocked(int channel) const
{
    return std::find(m_sampling.silent.begin(), m_sampling.silent.end(), channel) != m_sampling.silent.end();
}

double KMXSimCore::WaveValueLocked(int kind, int channel, long index, double rate) const
{
    return IsSilentLocked(channel) ? 0.0 : KMXSimWave::Value(kind, channel, index, rate);
}

KMXSimCore::Item KMXSimCore::FrequencyLocked(int channel) const
{
    // An input without signal has no frequency to measure.
    return Float(IsSilentLocked(channel) ? std::numeric_limits<float>::quiet_NaN()
                                         : static_cast<float>(KMXSimWave::kFrequency));
}

} // namespace ovk
