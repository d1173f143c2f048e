#include "tools/kmxsim/KMXSimPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ovk {

namespace {

struct Harmonic
{
    int order;
    double ratio;        // RMS over the fundamental's
    double phaseDegrees; // its phase angle
};

// A supply a little flattened at its crest (3rd, 5th, 7th) and a load drawing the current of
// a capacitor-input rectifier behind a choke: THDu about 3 %, THDi about 22 %.
constexpr Harmonic kVoltageHarmonics[] = {{3, 0.012, 15.0}, {5, 0.025, 200.0}, {7, 0.010, 100.0},
                                          {9, 0.004, 40.0}, {11, 0.006, 250.0}, {13, 0.003, 160.0}};
constexpr Harmonic kCurrentHarmonics[] = {{3, 0.18, 190.0}, {5, 0.09, 20.0},   {7, 0.045, 210.0},
                                          {9, 0.025, 30.0}, {11, 0.015, 220.0}, {13, 0.010, 40.0},
                                          {15, 0.006, 230.0}, {17, 0.004, 50.0}, {19, 0.003, 240.0}};
// What every other order holds: the noise floor of a real measurement, not an exact zero.
constexpr double kFloorVoltage = 2e-4; // V
constexpr double kFloorCurrent = 5e-5; // A
constexpr double kDcVoltage = 0.02;    // V
constexpr double kDcCurrent = 0.001;   // A

// A number in [-1, 1] fixed by its arguments (splitmix64 of them).
double Noise(int channel, long cycle, int what)
{
    uint64_t z = uint64_t(channel) * 0x9E3779B97F4A7C15ull ^ uint64_t(cycle) * 0xBF58476D1CE4E5B9ull ^
                 uint64_t(what) * 0x94D049BB133111EBull;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) / double(1ull << 52) - 1.0;
}

constexpr double kDegree = M_PI / 180.0;

double SumOfSquares(const double* v, int from)
{
    double s = 0;
    for (int h = from; h < KMXSimPhysics::kOrders; ++h)
        s += v[h] * v[h];
    return s;
}

double ActivePower(const KMXSimPhysics::Spectrum& s)
{
    double p = s.u[0] * s.i[0];
    for (int h = 1; h < KMXSimPhysics::kOrders; ++h)
        p += s.u[h] * s.i[h] * std::cos((s.uPhase[h] - s.iPhase[h]) * kDegree);
    return p;
}

// The largest magnitude of one period of the waveform the spectrum makes.
double Peak(const double* amplitude, const double* phase)
{
    constexpr int kPoints = 720;
    double peak = 0;
    for (int k = 0; k < kPoints; ++k) {
        const double wt = 2.0 * M_PI * k / kPoints;
        double v = amplitude[0];
        for (int h = 1; h < KMXSimPhysics::kOrders; ++h)
            if (amplitude[h] > 10 * kFloorVoltage)
                v += std::sqrt(2.0) * amplitude[h] * std::sin(h * wt + phase[h] * kDegree);
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

// The limits of EN 61000-3-2 class A per order, in amperes.
double CeLimit(int h)
{
    if (h < 2)
        return 0.0;
    if (h % 2 == 1) {
        switch (h) {
        case 3: return 2.30;
        case 5: return 1.14;
        case 7: return 0.77;
        case 9: return 0.40;
        case 11: return 0.33;
        case 13: return 0.21;
        default: return 0.15 * 15.0 / h;
        }
    }
    switch (h) {
    case 2: return 1.08;
    case 4: return 0.43;
    case 6: return 0.30;
    default: return 0.23 * 8.0 / h;
    }
}

} // namespace

KMXSimPhysics::Spectrum KMXSimPhysics::Make(int channel, long cycle)
{
    const int c = std::max(channel, 1);
    Spectrum s{};
    // The supply is one for all channels; each channel's load draws a little more than the one
    // before it. The noise: 0.1 % on the voltage, 0.5 % on the load, 0.2 degrees of phase.
    const double u1 = kVoltage * (1.0 + 0.001 * Noise(0, cycle, 1));
    const double i1 = kCurrent * (1.0 + 0.125 * (c - 1)) * (1.0 + 0.005 * Noise(c, cycle, 2));
    const double phi = kPhaseDegrees + 0.2 * Noise(c, cycle, 3);
    s.frequency = kFrequency + 0.01 * Noise(0, cycle, 4);
    s.u[0] = kDcVoltage;
    s.i[0] = kDcCurrent;
    s.u[1] = u1;
    s.i[1] = i1;
    s.uPhase[1] = 0.0;
    s.iPhase[1] = -phi;
    for (int h = 2; h < kOrders; ++h) {
        s.u[h] = kFloorVoltage;
        s.i[h] = kFloorCurrent;
        s.uPhase[h] = 0.0;
        s.iPhase[h] = 0.0;
    }
    for (const Harmonic& h : kVoltageHarmonics) {
        s.u[h.order] = u1 * h.ratio;
        s.uPhase[h.order] = h.phaseDegrees;
    }
    for (const Harmonic& h : kCurrentHarmonics) {
        s.i[h.order] = i1 * h.ratio * (1.0 + 0.01 * Noise(c, cycle, 10 + h.order));
        s.iPhase[h.order] = std::remainder(h.phaseDegrees - h.order * phi, 360.0);
    }
    return s;
}

bool KMXSimPhysics::Value(const std::string& name, int channel, long cycle, long element, double cycleSeconds,
                          double& out)
{
    const Spectrum s = Make(channel, cycle);
    const double urms = std::sqrt(SumOfSquares(s.u, 0));
    const double irms = std::sqrt(SumOfSquares(s.i, 0));
    const double p = ActivePower(s);
    const double apparent = urms * irms;
    // Positive for the lagging current, and P^2 + Q^2 = S^2 exactly.
    const double q = std::sqrt(std::max(0.0, apparent * apparent - p * p));
    const bool inList = element >= 0 && element < kOrders;
    const int h = inList ? int(element) : 0;
    if (name == "UTRMS")
        out = urms;
    else if (name == "ITRMS")
        out = irms;
    else if (name == "UDC")
        out = s.u[0];
    else if (name == "IDC")
        out = s.i[0];
    else if (name == "UPK")
        out = Peak(s.u, s.uPhase);
    else if (name == "IPK")
        out = Peak(s.i, s.iPhase);
    else if (name == "P")
        out = p;
    else if (name == "Q")
        out = q;
    else if (name == "S")
        out = apparent;
    else if (name == "PF")
        out = p / apparent;
    else if (name == "PHI")
        out = s.uPhase[1] - s.iPhase[1];
    else if (name == "FREQ")
        out = s.frequency;
    else if (name == "EP")
        out = p * double(cycle + 1) * cycleSeconds / 3600.0;
    else if (name == "EQ")
        out = q * double(cycle + 1) * cycleSeconds / 3600.0;
    else if (name == "THDU")
        out = 100.0 * std::sqrt(SumOfSquares(s.u, 2)) / s.u[1];
    else if (name == "THDI")
        out = 100.0 * std::sqrt(SumOfSquares(s.i, 2)) / s.i[1];
    else if ((name == "UHAM" || name == "IHAM" || name == "UHPH" || name == "IHPH") && inList)
        out = name == "UHAM" ? s.u[h] : name == "IHAM" ? s.i[h] : name == "UHPH" ? s.uPhase[h] : s.iPhase[h];
    else if (name == "CEHI" && inList)
        out = s.i[h];
    else if (name == "CELM" && inList)
        out = CeLimit(h);
    else if (name == "PST")
        out = 0.35 + 0.02 * Noise(channel, cycle, 5);
    else if (name == "PLT")
        out = 0.30;
    else if (name == "DMAX")
        out = 0.4 + 0.05 * Noise(channel, cycle, 6);
    else if (name == "OVL")
        out = 0.0;
    else
        return false;
    return true;
}

} // namespace ovk
