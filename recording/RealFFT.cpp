/*
 * Turns a sample record into a spectrum and reads amplitudes and phases out of it. RealFFT::Init
 * has to succeed first: it takes the shared resampler, the plan and both work buffers. Transform
 * then fills the input buffer, by resampling or copying, and runs the plan into the caller's
 * memory or the object's own output, from which CopyLines takes ranges. Magnitudes and Phases keep
 * no state and work on a spectrum in the same packed layout.
 */
#include "recording/RealFFT.h"

#include "recording/FFTError.h"
#include "recording/SincResampler.h"

#include <cmath>
#include <limits>
#include <new>

namespace fft {

namespace {

// The resampler every transform uses: 1024 fractional steps, 10 zero crossings, 120 dB.
constexpr int kResamplerSteps = 1024;
constexpr int kResamplerZeroCrossings = 10;
constexpr double kResamplerAttenuation = 120.0;

// Exactly the float constants the amplitudes and phases have always been computed with.
const float kSqrt2 = 1.41421354f;      // bits 0x3FB504F3
const float kRadToDeg = 57.29578f;     // bits 0x42652EE1

// Built on first use; a failure throws out of Init and the next Init tries again.
const SincResampler& SharedResampler()
{
    static const SincResampler resampler(kResamplerSteps, kResamplerZeroCrossings, kResamplerAttenuation);
    return resampler;
}

} // namespace

RealFFT::~RealFFT()
{
    Release();
}

void RealFFT::Init(int order)
{
    Release();
    m_resampler = &SharedResampler();
    const int status = m_transform.Init(order);
    if (status != layer::kOk)
    {
        Release();
        throw FFTError(layer::StatusText(status), status);
    }
    try
    {
        m_input = layer::Floats(static_cast<std::size_t>(1) << order);
        m_output = layer::Floats((static_cast<std::size_t>(1) << order) + 2);
    }
    catch (const std::bad_alloc&)
    {
        Release();
        throw;
    }
    // Set last, so a failed Init leaves size 0 and empty buffers, and Transform then answers
    // kNullPointer.
    m_size = 1 << order;
}

int RealFFT::Transform(const float* samples, int count, double rate, float* destination, double df)
{
    if (m_input.empty() || !samples)
        return layer::kNullPointer;
    // The two paths start at different samples: a count of N copies from samples[0] and ignores
    // rate and df, while the resampler puts its first output at samples[10], after ten samples of
    // history.
    if (count != m_size)
    {
        if (count < 0 || m_resampler->Resample(samples, static_cast<unsigned>(count), rate,
                                               m_input.data(), m_size, df) != 0)
            return layer::kBadArgument;
    }
    else
    {
        const int status = layer::Copy(samples, m_input.data(), m_size);
        if (status != layer::kOk)
            return status;
    }
    return m_transform.Execute(m_input.data(), destination ? destination : m_output.data());
}

int RealFFT::CopyLines(int first, int count, float* destination) const
{
    // Before Init this gives 1, so the empty test is still needed. The sum below is widened so
    // that a large first plus count cannot overflow.
    const long long available = m_size / 2 + 1;
    if (m_output.empty() || first < 0 || count < 0 || static_cast<long long>(first) + count > available)
        return -1;
    return layer::Copy(m_output.data() + 2 * static_cast<long long>(first), destination, 2 * count);
}

void RealFFT::Release()
{
    m_output.Reset();
    m_resampler = nullptr;
    m_input.Reset();
    m_transform = layer::ForwardReal();
    m_size = 0;
}

int Magnitudes(const float* lines, int first, int count, float* out)
{
    if (count <= 0)
        return 0;
    int k = 0;
    if (first == 0)
    {
        out[0] = static_cast<float>(static_cast<long double>(lines[0]) / kSqrt2);
        k = 1;
    }
    for (; k < count; ++k)
    {
        const long double re = lines[2 * (first + k)];
        const long double im = lines[2 * (first + k) + 1];
        out[k] = static_cast<float>(kSqrt2 * std::sqrt(re * re + im * im));
    }
    return 0;
}

int Phases(const float* lines, int first, int count, float* out, int mode)
{
    if (count <= 0)
        return 0;
    int k = 0;
    if (first == 0)
    {
        out[0] = std::numeric_limits<float>::quiet_NaN();
        k = 1;
    }
    if (k == count)
        return 0;
    int status = layer::Phase(lines + 2 * (first + k), out + k, count - k);
    if (status != layer::kOk)
        return status;
    if (mode == 1)
        status = layer::MulC(out + k, count - k, kRadToDeg);
    return status;
}

} // namespace fft
