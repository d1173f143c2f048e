#include "core/wxSHMBase.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace ovk {

static_assert(std::endian::native == std::endian::little,
              "the block's words and doubles are stored in host order, which must be little-endian");

namespace {

uint32_t LoadWord(const void* p)
{
    return std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(const_cast<void*>(p)))
        .load(std::memory_order_acquire);
}

void StoreWord(void* p, uint32_t v)
{
    std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(p)).store(v, std::memory_order_release);
}

std::atomic_ref<int64_t> StampAt(const uint8_t* p)
{
    return std::atomic_ref<int64_t>(*reinterpret_cast<int64_t*>(const_cast<uint8_t*>(p)));
}

} // namespace

wxSHMBase::wxSHMBase(bool owner)
    : m_owner(owner)
{
}

wxSHMBase::~wxSHMBase() = default;

void wxSHMBase::AttachBlocks()
{
    if (!m_base)
        return;
    m_currentOffset = reinterpret_cast<int32_t*>(m_base);
    m_nextOffset = reinterpret_cast<int32_t*>(m_base + 4);
}

bool wxSHMBase::InitBlocks(int n)
{
    if (!m_owner || !m_base || !CycleFits(n, m_size))
        return false;
    AttachBlocks();
    m_writeCurrent = 8;
    m_writeNext = static_cast<uint32_t>(16 + 8 * static_cast<int64_t>(n));
    m_cycleValues = n;
    // Neither block holds a cycle of the new layout yet: a reader that reads one anyway (woken
    // by the run before) finds it marked as being written, not the last run's values.
    StampAt(m_base + m_writeCurrent).store(kStampBeingWritten, std::memory_order_relaxed);
    StampAt(m_base + m_writeNext).store(kStampBeingWritten, std::memory_order_release);
    StoreWord(m_nextOffset, m_writeNext);
    StoreWord(m_currentOffset, m_writeCurrent);
    return true;
}

void wxSHMBase::AttachRecordCounter()
{
    if (!m_base)
        return;
    m_recordCounter = reinterpret_cast<uint32_t*>(m_base);
    m_lastCount = 0;
}

void wxSHMBase::SetRecordCount(uint32_t rows)
{
    if (m_owner && m_recordCounter)
        StoreWord(m_recordCounter, rows);
}

int wxSHMBase::PollRecordCount()
{
    if (!m_recordCounter)
        return 0;
    // The counter is an unsigned row count that may pass 2^31 during a long recording: the
    // difference is taken modulo 2^32, which is exact for any step below 2^31 rows.
    const uint32_t n = LoadWord(m_recordCounter);
    const uint32_t d = n - static_cast<uint32_t>(m_lastCount);
    m_lastCount = static_cast<int32_t>(n);
    return static_cast<int>(static_cast<int32_t>(d));
}

uint32_t wxSHMBase::GetCurrentOffset() const
{
    return m_base ? LoadWord(m_base) : 0;
}

uint32_t wxSHMBase::GetNextOffset() const
{
    return m_base ? LoadWord(m_base + 4) : 0;
}

uint32_t wxSHMBase::GetRecordCount() const
{
    return m_base ? LoadWord(m_base) : 0;
}

bool wxSHMBase::WriteCycle(int64_t stamp, std::span<const double> values)
{
    // The writer's offsets live in its own memory and are only published in the block: what
    // the block says is never read back to decide where to write. A cycle longer than the
    // laid-out one would run into the other cycle block, which a reader may be copying.
    if (!m_owner || !m_base || !m_nextOffset || !m_currentOffset || m_cycleValues < 0 ||
        values.size() > size_t(m_cycleValues))
        return false;
    const uint32_t next = m_writeNext;
    const uint64_t end = uint64_t(next) + 8 + 8 * uint64_t(values.size());
    if (next < 8 || end > uint64_t(m_size))
        return false;
    // The stamp goes last, and while the values are written it says so: a reader left
    // behind that copies this block after all sees that its copy is torn (ReadCycle).
    StampAt(m_base + next).store(kStampBeingWritten, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    if (!values.empty())
        std::memcpy(m_base + next + 8, values.data(), 8 * values.size());
    StampAt(m_base + next).store(stamp, std::memory_order_release);
    m_writeNext = m_writeCurrent;
    m_writeCurrent = next;
    StoreWord(m_nextOffset, m_writeNext);
    StoreWord(m_currentOffset, m_writeCurrent);
    return true;
}

bool wxSHMBase::ReadCycle(std::span<const wxSHMRange> ranges, int64_t& stamp,
                          std::span<double> out, size_t* copied, bool* torn) const
{
    if (copied)
        *copied = 0;
    if (torn)
        *torn = false;
    if (!m_base)
        return false;
    const uint64_t off = LoadWord(m_base);
    const uint64_t size = uint64_t(m_size);
    if (off + 8 > size)
        return false;
    uint64_t total = 0;
    for (const wxSHMRange& r : ranges) {
        if (r.offset < 0 || r.count < 0)
            return false;
        const uint64_t end = off + 8 + 8 * (uint64_t(r.offset) + uint64_t(r.count));
        if (end > size)
            return false;
        total += uint64_t(r.count);
    }
    if (total > out.size())
        return false;
    stamp = StampAt(m_base + off).load(std::memory_order_acquire);
    size_t d = 0;
    for (const wxSHMRange& r : ranges) {
        if (r.count > 0)
            std::memcpy(out.data() + d, m_base + off + 8 + 8 * uint64_t(r.offset),
                        8 * size_t(r.count));
        d += size_t(r.count);
    }
    // The writer goes on without a reader that was held up inside its copy for long: such a
    // copy may mix two cycles, and then the stamp is not the one it began with.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (stamp == kStampBeingWritten || StampAt(m_base + off).load(std::memory_order_relaxed) != stamp) {
        if (torn)
            *torn = true;
        return false;
    }
    if (copied)
        *copied = d;
    return true;
}

bool wxSHMBase::GetIpcPrefix(std::string& prefix, std::string* error)
{
    const char* env = std::getenv("WATTORA_IPC_PREFIX");
    prefix = env ? env : "";
    if (!prefix.empty() && prefix[0] == '/')
        prefix.erase(0, 1);
    // The objects live in one flat name space: a slash inside the name is not a directory but
    // an invalid name, and dropping it would put two different prefixes on the same objects.
    if (prefix.find('/') != std::string::npos) {
        if (error)
            *error = std::string("WATTORA_IPC_PREFIX \"") + env +
                     "\" is not usable: it may hold a slash only as its first character";
        prefix.clear();
        return false;
    }
    return true;
}

std::string wxSHMBase::MakeIpcName(const char* name)
{
    std::string base = name ? name : "";
    if (!base.empty() && base[0] == '/')
        base.erase(0, 1);
    std::string prefix;
    if (!GetIpcPrefix(prefix))
        return std::string();
    return "/" + prefix + base;
}

} // namespace ovk
