#pragma once

#include <vector>

namespace fft {

// Band-limited interpolation through a Kaiser-windowed sinc: maps a measured sample sequence
// onto n points spread evenly over a span of L input samples. The coefficients are tabulated
// once for `steps` fractional positions per input interval, so each output costs one
// 2 x zeroCrossings tap dot product.
class SincResampler
{
public:
    // Throws FFTError when the window cannot be built or the arguments make no table.
    SincResampler(int steps, int zeroCrossings, double attenuation);

    SincResampler(const SincResampler&) = delete;
    SincResampler& operator=(const SincResampler&) = delete;

    // Writes exactly n outputs: out[j] is the input's band-limited value at the fractional
    // index zeroCrossings + j x L / n, with L = rate / df when df >= 0, else count. The input
    // must hold count + 2 x zeroCrossings samples (the first zeroCrossings serve as history,
    // as many again lie beyond the span). Returns 0, or -1 without writing when a read would
    // fall outside that input or the span is not a positive finite number.
    int Resample(const float* in, unsigned count, double rate, float* out, int n, double df) const;

    int GetSteps() const { return m_steps; }
    int GetTaps() const { return m_taps; }
    double GetAttenuation() const { return m_attenuation; }
    // Row-major, (steps + 1) x taps coefficients.
    const std::vector<float>& GetTable() const { return m_table; }

    // The Kaiser parameter for a stop-band attenuation in dB (the usual empirical formula).
    static double BetaForAttenuation(double attenuation);

private:
    void BuildTable();

    int m_steps;
    int m_taps;
    double m_attenuation;
    std::vector<float> m_table;
    // The same coefficients widened to double once, for the products of Resample.
    std::vector<double> m_wide;
};

} // namespace fft
