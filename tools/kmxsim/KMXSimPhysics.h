#pragma once

#include <string>

namespace ovk {

// The measured values of an instrument on a plausible load, the program's default: per
// channel a 230 V, 50 Hz supply with a little voltage distortion feeding a rectifier-like load
// of a few amperes, its current lagging by about 25 degrees and rich in odd harmonics. Every
// value of one cycle and channel comes from the same spectrum, so P, Q, S, the power factor,
// the RMS values, the THD and the harmonic lists agree with each other; a small noise moves
// them from cycle to cycle. Deterministic: the same cycle gives the same values.
struct KMXSimPhysics
{
    static constexpr double kFrequency = 50.0;   // Hz
    static constexpr double kVoltage = 230.0;    // V, RMS of the fundamental
    static constexpr double kCurrent = 4.0;      // A, RMS of the fundamental on channel 1
    static constexpr double kPhaseDegrees = 25.0; // the current's fundamental lags by this
    static constexpr int kOrders = 100;          // the harmonic lists' orders 0 .. 99

    // The spectrum of one channel in one cycle: RMS amplitudes and phases (degrees) per order,
    // order 0 the DC part.
    struct Spectrum
    {
        double u[kOrders];
        double i[kOrders];
        double uPhase[kOrders];
        double iPhase[kOrders];
        double frequency;
    };
    static Spectrum Make(int channel, long cycle);

    // The value of command `shortname` (upper case) for channel `channel` (0 reads as 1) in
    // cycle `cycle`, list element `element` (the order of a harmonic list); cycleSeconds
    // counts energy up. False for a command this model has no value for.
    static bool Value(const std::string& shortname, int channel, long cycle, long element, double cycleSeconds,
                      double& out);
};

} // namespace ovk
