#pragma once

#include <cstddef>
#include <utility>

// The few signal-processing primitives the harmonic analysis rests on, on FFTW single
// precision: a forward real transform into the packed ("CCS") spectrum scaled by 1/N, the
// phase of complex lines, a Kaiser window, and fill/copy/scale of float vectors. Every
// operation returns a status (0 = success, negative = refused) instead of throwing, so the
// helpers above decide what a failure means.
namespace fft::layer {

enum Status : int
{
    kOk = 0,
    kNullPointer = -1,
    kBadSize = -2,
    kBadOrder = -3,
    kNoMemory = -4,
    kPlanFailed = -5,
    kBadArgument = -6,
};

// A readable English text for a status; never null, static storage.
const char* StatusText(int status);

// The largest transform order accepted (2^27 points, 512 MiB of input).
inline constexpr int kMaxOrder = 27;

// Memory aligned the way the transform wants it. Buffers handed to ForwardReal must come
// from here (FFTW's vectorised kernels depend on the alignment the plan was made with).
float* AllocFloats(std::size_t count);
void FreeFloats(float* p);

// An aligned buffer of count floats that goes back to a process-wide store when released and
// is handed out again to the next request of the same count, so that an analysis of the same
// size as the last one neither allocates nor touches fresh pages (the first touch of a
// 4 MiB buffer costs a thousand page faults). Its contents are whatever the last user left.
// The store keeps a few buffers of each count and a bounded total; any thread may take and
// give back.
class Floats
{
public:
    Floats() = default;
    // Throws std::bad_alloc when no buffer can be had.
    explicit Floats(std::size_t count);
    ~Floats() { Reset(); }
    Floats(Floats&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }
    Floats& operator=(Floats&& other) noexcept
    {
        if (this != &other) {
            Reset();
            swap(other);
        }
        return *this;
    }
    Floats(const Floats&) = delete;
    Floats& operator=(const Floats&) = delete;

    float* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void swap(Floats& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }
    // Gives the buffer back to the store.
    void Reset();

    // The store's upper bound on what it keeps, and what it keeps now (bytes).
    static constexpr std::size_t kStoreLimitBytes = std::size_t{96} << 20;
    static std::size_t StoredBytes();

private:
    float* m_data = nullptr;
    std::size_t m_size = 0;
};

// A forward real transform of N = 2^order points. The plan behind it is made once per size
// for the whole process and kept; making plans is serialised because FFTW's planner is not
// thread-safe, while running a plan is, so transforms of one size may run on any thread.
class ForwardReal
{
public:
    ForwardReal() = default;

    // Prepares the plan for this order; the status says why one could not be made.
    int Init(int order);
    bool IsReady() const { return m_plan != nullptr; }
    int GetSize() const { return m_size; }

    // in: N floats, out: N + 2 floats (N/2 + 1 lines, real part at 2k, imaginary at 2k + 1,
    // the imaginary parts of line 0 and line N/2 zero), divided by N. in is left unchanged.
    // Both buffers should come from AllocFloats; others work, through a copy.
    int Execute(const float* in, float* out) const;

private:
    void* m_plan = nullptr;
    int m_size = 0;
};

// out[k] = atan2(im_k, re_k) in radians for count interleaved complex lines.
int Phase(const float* lines, float* out, int count);
// Multiplies data[n] by the Kaiser window of length len with parameter alpha, that is
// I0(alpha * sqrt(((len-1)/2)^2 - (n - (len-1)/2)^2)) / I0(alpha * (len-1)/2).
int WindowKaiser(float* data, int len, float alpha);
int MulC(float* data, int count, float factor);
int Copy(const float* src, float* dst, int count);
int Set(float value, float* dst, int count);

// The modified Bessel function of the first kind, order 0 (the window's kernel).
double BesselI0(double x);

} // namespace fft::layer
