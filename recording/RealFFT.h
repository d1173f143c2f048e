#pragma once

#include "recording/FFTLayer.h"

namespace fft {

class SincResampler;

// A forward real FFT of N = 2^order points with its resampler: Transform maps a measured
// sample sequence onto the N-point grid and leaves N/2 + 1 complex lines, scaled by 1/N, in
// the packed layout (line k: real part at float 2k, imaginary part at 2k + 1). All buffers are
// taken once by Init and reused by every Transform; Release gives them back to the layer's
// store for the next transform of the same size.
class RealFFT
{
public:
    RealFFT() = default;
    virtual ~RealFFT();

    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    // Throws FFTError when the transform of this size cannot be made, std::bad_alloc when a
    // buffer cannot be allocated; nothing stays allocated after a throw. A second Init first
    // releases the first one.
    void Init(int order);
    // Resamples count samples (count + 20 must be readable, see SincResampler) onto the grid
    // and transforms them into destination (N + 2 floats), or into the object's own output
    // when destination is null. A count of N transforms the samples as they are. Returns 0 or
    // the layer's negative status; never throws.
    int Transform(const float* samples, int count, double rate, float* destination, double df);
    // Copies count lines from line first of the own output into destination (2 x count
    // floats). -1 when the lines reach beyond line N/2 (nothing is copied), else the status.
    int CopyLines(int first, int count, float* destination) const;
    void Release();

    int GetSize() const { return m_size; }
    const float* GetOutput() const { return m_output.data(); }
    const SincResampler* GetResampler() const { return m_resampler; }

private:
    int m_size = 0;
    layer::Floats m_input;
    // The one resampler of the process: its table depends on nothing but the constants every
    // transform uses, so it is built once and shared (it is only read).
    const SincResampler* m_resampler = nullptr;
    layer::ForwardReal m_transform;
    layer::Floats m_output;
};

// RMS amplitudes of count lines starting at line first: line 0 (only when first is 0) is
// Re/sqrt(2) with its sign, every other line sqrt(2) x |X|. Returns 0.
int Magnitudes(const float* lines, int first, int count, float* out);
// Phases of count lines starting at line first: line 0 (only when first is 0) is a quiet
// NaN, the others atan2(Im, Re), in degrees when mode is 1, else in radians. Returns 0 or
// the first failing status.
int Phases(const float* lines, int first, int count, float* out, int mode);

} // namespace fft
