#include "recording/FFTLayer.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

namespace fft::layer {

namespace {

// FFTW's planner keeps global state: every plan creation goes through this lock. Plans are
// never destroyed, so a plan handed out stays valid for the life of the process; there is at
// most one per order.
std::mutex g_plannerLock;
std::array<fftwf_plan, kMaxOrder + 1> g_plans{};

// data[k] *= factor. Blocks of a fixed length let the compiler use whole vector registers
// at the optimisation level the project builds with; the products are the same. The pass is
// the one cost the layer adds to FFTW's, so it also comes in a 256-bit version that the
// loader picks where the processor has it (FFTW picks its own kernels the same way).
// Not under the thread sanitizer: the loader runs the version picker before the sanitizer's
// runtime is up, and the program dies before main.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define WT_SCALE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WT_SCALE_CLONES
#endif
WT_SCALE_CLONES
void Scale(float* data, std::size_t count, float factor)
{
    constexpr std::size_t kBlock = 16;
    std::size_t k = 0;
    for (; k + kBlock <= count; k += kBlock)
        for (std::size_t j = 0; j < kBlock; ++j)
            data[k + j] *= factor;
    for (; k < count; ++k)
        data[k] *= factor;
}

} // namespace

const char* StatusText(int status)
{
    switch (status)
    {
    case kOk: return "No error";
    case kNullPointer: return "Null pointer";
    case kBadSize: return "Vector length is not positive";
    case kBadOrder: return "FFT order is out of range";
    case kNoMemory: return "Not enough memory";
    case kPlanFailed: return "The FFT plan could not be made";
    case kBadArgument: return "Argument out of range";
    default: return "Unknown FFT status";
    }
}

float* AllocFloats(std::size_t count)
{
    return static_cast<float*>(fftwf_malloc(count * sizeof(float)));
}

void FreeFloats(float* p)
{
    if (p)
        fftwf_free(p);
}

namespace {

// The buffers given back, by count. A handful per count covers an analyser's input, output,
// samples and partner column; beyond the byte limit a given-back buffer is freed instead.
constexpr std::size_t kStoredPerCount = 6;

struct Store
{
    std::mutex lock;
    std::vector<std::pair<std::size_t, float*>> kept;
    std::size_t bytes = 0;
};

// Never destroyed: a buffer may be given back by a static object's destructor at exit.
Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

} // namespace

Floats::Floats(std::size_t count)
{
    if (count == 0)
        return;
    Store& store = TheStore();
    {
        std::lock_guard<std::mutex> hold(store.lock);
        for (auto it = store.kept.rbegin(); it != store.kept.rend(); ++it)
        {
            if (it->first != count)
                continue;
            m_data = it->second;
            m_size = count;
            store.bytes -= count * sizeof(float);
            store.kept.erase(std::next(it).base());
            return;
        }
    }
    m_data = AllocFloats(count);
    if (!m_data)
        throw std::bad_alloc();
    m_size = count;
}

void Floats::Reset()
{
    if (!m_data)
        return;
    float* p = m_data;
    const std::size_t count = m_size;
    m_data = nullptr;
    m_size = 0;
    Store& store = TheStore();
    std::unique_lock<std::mutex> hold(store.lock);
    const std::size_t bytes = count * sizeof(float);
    const auto same = std::count_if(store.kept.begin(), store.kept.end(),
                                    [count](const auto& k) { return k.first == count; });
    if (static_cast<std::size_t>(same) >= kStoredPerCount || store.bytes + bytes > kStoreLimitBytes)
    {
        hold.unlock();
        FreeFloats(p);
        return;
    }
    try
    {
        store.kept.emplace_back(count, p);
        store.bytes += bytes;
    }
    catch (const std::bad_alloc&)
    {
        hold.unlock();
        FreeFloats(p);
    }
}

std::size_t Floats::StoredBytes()
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    return store.bytes;
}

int ForwardReal::Init(int order)
{
    if (order < 0 || order > kMaxOrder)
        return kBadOrder;
    const int n = 1 << order;
    std::lock_guard<std::mutex> lock(g_plannerLock);
    if (!g_plans[order])
    {
        // FFTW_ESTIMATE neither reads nor writes the arrays, so scratch buffers of the right
        // alignment are all the planner needs.
        float* in = AllocFloats(n);
        float* out = AllocFloats(static_cast<std::size_t>(n) + 2);
        if (!in || !out)
        {
            FreeFloats(in);
            FreeFloats(out);
            return kNoMemory;
        }
        g_plans[order] = fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<fftwf_complex*>(out),
                                               FFTW_ESTIMATE);
        FreeFloats(in);
        FreeFloats(out);
        if (!g_plans[order])
            return kPlanFailed;
    }
    m_plan = g_plans[order];
    m_size = n;
    return kOk;
}

int ForwardReal::Execute(const float* in, float* out) const
{
    if (!m_plan)
        return kBadOrder;
    if (!in || !out)
        return kNullPointer;
    auto plan = static_cast<fftwf_plan>(m_plan);
    const std::size_t n = static_cast<std::size_t>(m_size);
    const int align = fftwf_alignment_of(const_cast<float*>(in));
    const bool aligned = align == fftwf_alignment_of(out) && align == 0;
    if (aligned)
    {
        fftwf_execute_dft_r2c(plan, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
    }
    else
    {
        // A caller's own buffer: run the plan on aligned copies rather than refuse it.
        try
        {
            Floats ain(n), aout(n + 2);
            std::memcpy(ain.data(), in, n * sizeof(float));
            fftwf_execute_dft_r2c(plan, ain.data(), reinterpret_cast<fftwf_complex*>(aout.data()));
            std::memcpy(out, aout.data(), (n + 2) * sizeof(float));
        }
        catch (const std::bad_alloc&)
        {
            return kNoMemory;
        }
    }
    // FFTW leaves the transform unnormalised; N is a power of two, so the product by 1/N is
    // exact and equals the division.
    const float scale = 1.0f / static_cast<float>(m_size);
    Scale(out, n + 2, scale);
    out[1] = 0.0f;
    out[n + 1] = 0.0f;
    return kOk;
}

int Phase(const float* lines, float* out, int count)
{
    if (!lines || !out)
        return kNullPointer;
    if (count <= 0)
        return kBadSize;
    for (int k = 0; k < count; ++k)
        out[k] = std::atan2(lines[2 * k + 1], lines[2 * k]);
    return kOk;
}

double BesselI0(double x)
{
    // Power series sum (x/2)^(2k) / (k!)^2; converges quickly for the window's arguments
    // (beta up to a few tens) and stays accurate to double rounding.
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 500; ++k)
    {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

int WindowKaiser(float* data, int len, float alpha)
{
    if (!data)
        return kNullPointer;
    if (len <= 0)
        return kBadSize;
    if (!(alpha >= 0.0f) || !std::isfinite(alpha))
        return kBadArgument;
    if (len == 1)
        return kOk;
    const double half = (len - 1) / 2.0;
    const double a = alpha;
    const double norm = BesselI0(a * half);
    for (int n = 0; n < len; ++n)
    {
        const double d = n - half;
        const double r = std::max(0.0, half * half - d * d);
        data[n] = static_cast<float>(data[n] * (BesselI0(a * std::sqrt(r)) / norm));
    }
    return kOk;
}

int MulC(float* data, int count, float factor)
{
    if (!data)
        return kNullPointer;
    if (count <= 0)
        return kBadSize;
    Scale(data, static_cast<std::size_t>(count), factor);
    return kOk;
}

int Copy(const float* src, float* dst, int count)
{
    if (!src || !dst)
        return kNullPointer;
    if (count <= 0)
        return kBadSize;
    std::memmove(dst, src, static_cast<std::size_t>(count) * sizeof(float));
    return kOk;
}

int Set(float value, float* dst, int count)
{
    if (!dst)
        return kNullPointer;
    if (count <= 0)
        return kBadSize;
    for (int k = 0; k < count; ++k)
        dst[k] = value;
    return kOk;
}

} // namespace fft::layer
