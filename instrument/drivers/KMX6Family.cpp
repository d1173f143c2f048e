/*
 * Looks up filters, selects the recorded sample types and turns a wanted sampling rate and
 * duration into the cycle time and multiplier sent to the instrument. SetupSampling reads the
 * memory size and the active sample types back from the device, works out the samples left for
 * each type and lets PlanSampling decide. SetSampledValues therefore has to come before
 * SetupSampling, because the number of active types divides the memory.
 */
#include "instrument/drivers/KMX6Family.h"

#include "instrument/drivers/WTKMXBase.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ovk::kmx6family {

namespace {

constexpr int kFilterCount = 13;
// The three tables run in parallel, and filter indices start at 1, so entry [index - 1] belongs to
// the same filter in each.
constexpr double kCutoff[kFilterCount] = {10000, 2000, 9200, 60,  18000, 6000, 2800,
                                          1400,  700,  350,  175, 87.5,  30};
constexpr double kRateKMX6[kFilterCount] = {50000, 3500, 16600, 200, 24000,   12500, 6250,
                                            3125,  1562.5, 750, 390.625, 195, 150};
constexpr double kRateKMX2[kFilterCount] = {50000, 10000, 16600, 200, 25000,   12500,   6250,
                                            3125,  1562.5, 750,  390.625, 195.313, 150};

constexpr int kMaxCycleSteps = 1200;
constexpr int kMaxMultiplier = 999;
constexpr float kCycleStep = 0.05f;

} // namespace

double FilterCutoff(int index)
{
    return index >= 1 && index <= kFilterCount ? kCutoff[index - 1] : 0.0;
}

double FilterSampleRate(int index, bool kmx2)
{
    if (index < 1 || index > kFilterCount)
        return 0.0;
    return kmx2 ? kRateKMX2[index - 1] : kRateKMX6[index - 1];
}

int FilterIndexForFrequency(float frequency)
{
    // The table is not sorted by frequency: take the narrowest filter that still passes the
    // frequency, 0 when even the widest does not.
    int chosen = 0;
    // For 3000 the choice moves from index 1 (10000) to 3 (9200) and ends at 6 (6000), since 2800
    // is already too low.
    for (int i = 1; i <= kFilterCount; ++i) {
        const float cutoff = static_cast<float>(kCutoff[i - 1]);
        if (cutoff >= frequency && (chosen == 0 || cutoff < static_cast<float>(kCutoff[chosen - 1])))
            chosen = i;
    }
    return chosen;
}

int SampledValuesMask(const std::vector<WTWaveRequest>& waves)
{
    int mask = 0;
    for (const WTWaveRequest& w : waves) {
        if (w.type == 'i')
            mask |= 8;
        else if (w.type == 'u')
            mask |= 16;
        else if (w.type == 'p')
            mask |= 32;
    }
    return mask;
}

bool SetSampledValues(WTKMXBase& device, const std::vector<WTWaveRequest>& waves)
{
    return device.SendCommand(wxString::Format("SSAM %i", SampledValuesMask(waves))) >= 0;
}

bool PlanSampling(float maxRate, float rate, float duration, long samplesPerType, SamplingPlan& plan)
{
    // Every divisor here comes from the user or the instrument.
    if (!(rate > 0.0f) || !std::isfinite(rate) || !std::isfinite(duration) || samplesPerType <= 0 ||
        !(maxRate > 0.0f))
        return false;
    // D is the largest decimation that keeps the wanted rate, and T is the decimation needed per
    // second of recording. With a maximum of 50000, a rate of 5000 and 50000 samples, D is 10 and
    // T is 1, so 4 s fit (M = 4) but 12 s are refused.
    const int D = std::max(1, static_cast<int>(std::floor(maxRate / rate)));
    const float T = maxRate / static_cast<float>(samplesPerType);
    const float M = std::ceil(T * duration);
    if (M > static_cast<float>(D))
        return false;

    auto need = [T](int n, float c) { return std::ceil(static_cast<float>(n) * c * T) + 1.0f; };
    const float Df = static_cast<float>(D);

    // The first cycle whose multiples can exceed the duration, and the smallest multiple.
    int i = 0, n = 0;
    // For 100 s, steps 1 and 2 reach only 49.95 s and 99.9 s with multiplier 999. Step 3 (0.15 s)
    // passes the duration at 667, giving i = 3 and n = 667.
    for (int step = 1; step <= kMaxCycleSteps && n == 0; ++step) {
        const float c = static_cast<float>(step) * kCycleStep;
        for (int m = 1; m <= kMaxMultiplier; ++m) {
            if (static_cast<float>(m) * c > duration) {
                i = step;
                n = m;
                break;
            }
        }
    }
    // Reached from 59940 s upwards, which is 999 times the longest cycle of 60 s.
    if (n == 0) {
        plan.cycle = kMaxCycleSteps * kCycleStep;
        plan.multiplier = 1000;
        return true;
    }
    float c = static_cast<float>(i) * kCycleStep;
    if (need(n, c) > Df) {
        if (i > 1)
            c = static_cast<float>(i - 1) * kCycleStep;
        plan.cycle = c;
        plan.multiplier = n;
        return true;
    }
    // The largest multiplier whose decimation still gives the wanted rate; when every one
    // fits, a longer cycle is tried.
    for (;;) {
        // With D = 10, T = 1 and a cycle of 0.05 s, multiplier 181 is the first to need 11, so 180
        // is taken. The result never drops to 0: one cycle fits on entry, and a cycle one step
        // longer is far shorter than the 999 cycles that fitted before.
        for (int m = 1; m <= kMaxMultiplier; ++m) {
            if (need(m, c) > Df) {
                plan.cycle = c;
                plan.multiplier = m - 1;
                return true;
            }
        }
        if (++i > kMaxCycleSteps) {
            plan.cycle = kMaxCycleSteps * kCycleStep;
            plan.multiplier = 1000;
            return true;
        }
        c = static_cast<float>(i) * kCycleStep;
    }
}

bool SetupSampling(WTKMXBase& device, float rate, float duration, int sharesPerType)
{
    int memory = 0, mask = 0;
    if (device.QueryInt("GMEM?", memory) != 0 || device.QueryInt("SSAM?", mask) != 0)
        return false;
    // At least one type is assumed, which keeps the divisor from becoming zero through an empty
    // mask. Mask 24 has two bits, so with 3 shares per type the memory is divided by 6. A size of
    // 0 or less leaves S at 0, which PlanSampling refuses.
    const int k = std::max(1, std::popcount(static_cast<unsigned>(mask)));
    const long S = memory > 0 ? memory / (static_cast<long>(sharesPerType) * k) : 0;
    SamplingPlan plan;
    if (!PlanSampling(static_cast<float>(device.MaxSampleRate()), rate, duration, S, plan))
        return false;
    if (device.SendCommand(wxString::Format("CYCL %f", static_cast<double>(plan.cycle))) < 0)
        return false;
    return device.SendCommand(wxString::Format("GMUL %i", plan.multiplier)) >= 0;
}

bool SetSamplingActive(WTKMXBase& device, bool on)
{
    // The instrument's interval commands; they leave the sampling memory as it is.
    return device.SendCommand(on ? "START" : "STOP") >= 0;
}

int GetSamplingState(WTKMXBase& device)
{
    int frozen = 0;
    // Returns -1 for a failed query, 2 when the instrument answers 1, and 1 for any other answer.
    if (device.QueryInt("FRZ?", frozen) != 0)
        return -1;
    return frozen == 1 ? 2 : 1;
}

} // namespace ovk::kmx6family
