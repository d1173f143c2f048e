/*
 * Works out the recording rate, filter and duration a harmonic analysis needs, then programs the
 * instrument with them. Program is the entry: it calls Plan, which only computes and queries the
 * driver, and goes on to ProgramDriver only when the plan is accepted and the instrument still
 * answers. The WTSamplingPlan passes through all three, and its refusal tells the caller where it
 * stopped; GetMessage turns that into text for the user.
 */
#include "recording/WTSamplingSetup.h"

#include "instrument/drivers/WTKMXBase.h"

#include <wx/intl.h>

#include <cmath>

namespace ovk {

wxString WTSamplingPlan::GetMessage() const
{
    switch (refusal) {
    case kNone:
        return wxString();
    case kNoWaves:
        return _("You must select at least one sampling value type.");
    case kBadFrequency:
        return _("The fundamental frequency must be a positive number of Hz.");
    case kBadCounts:
        return _("The number of harmonics or interharmonics is out of range.");
    case kTooMuchMemory:
        return _("The recording would need more sampling values than the memory holds.\nPlease reduce number "
                 "of harmonics or interharmonics.");
    case kRateTooHigh:
        return _("The required recording rate is too high.\nPlease reduce the number of harmonics or the "
                 "fundamental frequency.");
    case kRateNotSet:
        return _("The required recording rate could not be set!\nPlease reduce number of harmonics or "
                 "interharmonics.");
    case kNoAnswer:
        return _("The instrument did not report its recording rate.");
    case kInstrumentLost:
        return _("The connection to the instrument was lost: no sampling values can be recorded.\nPlease "
                 "connect the instrument again.");
    }
    return wxString();
}

WTSamplingPlan WTSamplingSetup::Plan(const WTKMXBase& driver, float fundamental, int maximumHarmonic,
                                     int interharmonics, long memorySize)
{
    WTSamplingPlan plan;
    // Every later step divides by f0; NaN comes from a channel without a measured frequency.
    if (!std::isfinite(fundamental) || !(fundamental > 0)) {
        plan.refusal = WTSamplingPlan::kBadFrequency;
        return plan;
    }
    if (maximumHarmonic < 1 || maximumHarmonic > kMaxHarmonic || interharmonics < 0 ||
        interharmonics > kMaxInterharmonics) {
        plan.refusal = WTSamplingPlan::kBadCounts;
        return plan;
    }
    // Twice the highest harmonic's frequency: 40 harmonics of 50 Hz need 4000 samples per second.
    plan.requiredRate = float(double(maximumHarmonic) * double(2.0f * fundamental));
    plan.rate = plan.requiredRate;
    // The filter is chosen for half the rate, here 2000 Hz. Index 0 keeps the required rate; any
    // other index replaces it with twice that filter's sample rate.
    plan.filterIndex = driver.FilterIndexForFrequency(plan.rate * 0.5f);
    if (plan.filterIndex != 0)
        plan.rate = float(2.0 * driver.FilterSampleRate(plan.filterIndex));
    // The first command names no group, and the loop adds one for each group from 1 up: index 3
    // with three groups gives "FILT 3;FILT 3,1;FILT 3,2".
    plan.filterCommand = wxString::Format("FILT %u", unsigned(plan.filterIndex));
    for (unsigned g = 1; g < driver.GetFilterGroupCount(); ++g)
        plan.filterCommand += wxString::Format(";FILT %u,%u", unsigned(plan.filterIndex), g);
    const float period = 1.0f / fundamental;
    plan.duration = float(interharmonics + 1) * period;
    // The spin fields allow choices whose samples no memory holds: 100000 harmonics with
    // 10000 interharmonics need 2 x 10^9 values per channel.
    const double samples = std::ceil(double(float(plan.rate * plan.duration))) + 20;
    // Clamped because converting a double beyond the range of long is undefined. At 4000 per
    // second for 0.2 s the estimate is 800 + 20 = 820; the 20 matches the extra samples
    // RealFFT::Transform needs readable after its count.
    plan.estimatedSamples = samples > double(LONG_MAX / 2) ? LONG_MAX / 2 : long(samples);
    // A memorySize of zero or less sets no limit of its own, leaving kMaxAnalysisSamples as the
    // only bound. A plan refused here still carries its rate, duration and estimate.
    if (samples > double(kMaxAnalysisSamples) || (memorySize > 0 && samples > double(memorySize)))
        plan.refusal = WTSamplingPlan::kTooMuchMemory;
    return plan;
}

WTSamplingPlan WTSamplingSetup::Program(WTKMXBase& driver, const WTSamplingChoice& choice, WTWaveformParams& params,
                                        int& samples)
{
    WTSamplingPlan plan;
    if (choice.waves.empty()) {
        plan.refusal = WTSamplingPlan::kNoWaves;
        return plan;
    }
    // Comes before any command is sent, so a refused choice leaves the instrument, params and
    // samples as they were.
    plan = Plan(driver, choice.fundamental, choice.maximumHarmonic, choice.interharmonics, params.memorysize);
    if (plan.refusal != WTSamplingPlan::kNone)
        return plan;
    // A pulled instrument fails every step below: the user is told it is gone, not that the
    // harmonics are too many.
    if (driver.IsHungUp()) {
        plan.refusal = WTSamplingPlan::kInstrumentLost;
        return plan;
    }
    const WTSamplingPlan programmed = ProgramDriver(driver, choice, plan, params, samples);
    // Asked again because an instrument pulled during programming shows up as a failed rate or a
    // missing answer. Only the refusal is replaced; the planned values stay.
    if (programmed.refusal != WTSamplingPlan::kNone && driver.IsHungUp()) {
        WTSamplingPlan lost = programmed;
        lost.refusal = WTSamplingPlan::kInstrumentLost;
        return lost;
    }
    return programmed;
}

WTSamplingPlan WTSamplingSetup::ProgramDriver(WTKMXBase& driver, const WTSamplingChoice& choice,
                                              WTSamplingPlan plan, WTWaveformParams& params, int& samples)
{
    driver.SetSampledValues(choice.waves);
    // These fields are written before the steps that can be refused, whereas recordrate and
    // samples change only on success.
    params.fundamentalfrequency = choice.fundamental;
    params.maximumharmonic = choice.maximumHarmonic;
    params.numberofinterharmonics = choice.interharmonics;
    params.spectrumrequests = choice.harmonics;
    if (!driver.IsSampleRateSupported(plan.requiredRate)) {
        plan.refusal = WTSamplingPlan::kRateTooHigh;
        return plan;
    }
    driver.SendCommand(plan.filterCommand);
    // Only waits until the filters are set; completion is a text answer in either format.
    wxString done;
    driver.Query("*OPC?", done);
    // Uses the rate adjusted to the filter, while the support check above tested the required one.
    if (!driver.SetupSampling(plan.rate, plan.duration)) {
        plan.refusal = WTSamplingPlan::kRateNotSet;
        return plan;
    }
    float inUse = 0;
    if (driver.QueryFloat("GFRQ?", inUse) < 0) {
        plan.refusal = WTSamplingPlan::kNoAnswer;
        return plan;
    }
    params.recordrate = inUse;
    // Counted from the rate the instrument reports, so it can differ from estimatedSamples: 4096
    // per second over 0.2 s gives 819.2, rounded up to 820, plus 20 is 840.
    samples = int(std::ceil(float(inUse * plan.duration))) + 20;
    return plan;
}

} // namespace ovk
