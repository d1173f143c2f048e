#pragma once

#include "core/WTHarmRequest.h"
#include "core/WTWaveRequest.h"
#include "core/WTWaveformParams.h"

#include <wx/string.h>

#include <vector>

namespace ovk {

class WTKMXBase;

// What the user chose for a sampling run with harmonic analysis.
struct WTSamplingChoice
{
    float fundamental = 0;  // Hz
    int maximumHarmonic = 0;
    int interharmonics = 0;
    std::vector<WTWaveRequest> waves;
    std::vector<WTHarmRequest> harmonics; // the frequency request first
};

// The rate, filter and duration a choice needs, before the instrument is asked anything.
struct WTSamplingPlan
{
    enum Refusal
    {
        kNone,
        kNoWaves,          // nothing to sample
        kBadFrequency,     // a fundamental that is not a positive finite number
        kBadCounts,        // harmonic or interharmonic counts outside their ranges
        kTooMuchMemory,    // more samples than the instrument's memory or the analysis hold
        kRateTooHigh,      // the driver cannot sample that fast
        kRateNotSet,       // the driver could not program the rate and duration
        kNoAnswer,         // the instrument did not report the rate it uses
        kInstrumentLost    // the instrument's line hung up: nothing can be programmed
    };
    Refusal refusal = kNone;
    float requiredRate = 0; // maximum harmonic x 2 f0
    float rate = 0;         // the rate programmed: twice the filter's sampling frequency
    int filterIndex = 0;    // 0: no filter passes the rate's half (aliasing may occur)
    wxString filterCommand; // "FILT i;FILT i,1;..." over the filter groups
    float duration = 0;     // (interharmonics + 1) periods of f0, in seconds
    long estimatedSamples = 0;

    // The message the user sees for a refusal (translated); empty for none.
    wxString GetMessage() const;
};

// The sampling set-up that the dialog's start button runs, without the window.
class WTSamplingSetup
{
public:
    // Largest number of samples one analysis transforms: 2^25 points of the transform and the
    // buffers around them stay within a few hundred megabytes.
    static constexpr long kMaxAnalysisSamples = 1L << 25;
    static constexpr int kMaxHarmonic = 100000;
    static constexpr int kMaxInterharmonics = 10000;

    // The rate, filter, command and duration for a choice on this driver (its filter
    // tables and group count only: nothing goes to the instrument). memorySize is the
    // instrument's sampling memory ("GMEM?"), 0 when unknown.
    static WTSamplingPlan Plan(const WTKMXBase& driver, float fundamental, int maximumHarmonic,
                               int interharmonics, long memorySize);

    // Everything the start button does: refuses a choice that cannot be sampled before any
    // instrument traffic, programs the sampled values, the filters and the sampling, reads
    // back the rate in use, and fills the parameter block with the analysis settings and that
    // rate. samples: ceil(rate in use x duration) + 20, set only on success. An instrument
    // whose line hung up (before or during the traffic) is refused as lost.
    static WTSamplingPlan Program(WTKMXBase& driver, const WTSamplingChoice& choice, WTWaveformParams& params,
                                  int& samples);

private:
    // The instrument traffic of Program for a plan that was not refused.
    static WTSamplingPlan ProgramDriver(WTKMXBase& driver, const WTSamplingChoice& choice, WTSamplingPlan plan,
                                        WTWaveformParams& params, int& samples);
};

} // namespace ovk
