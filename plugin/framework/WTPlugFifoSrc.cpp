#include "plugin/framework/WTPlugFifoSrc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ovk {

namespace {

int64_t StampOf(const double* slot)
{
    int64_t stamp;
    std::memcpy(&stamp, slot, sizeof stamp);
    return stamp;
}

} // namespace

const WTPlugFifoSrc::Chunk* WTPlugFifoSrc::Find(int record) const
{
    if (record < 0 || record >= m_count || m_chunks.empty())
        return nullptr;
    // Windows read mostly the newest records: look at the last chunk first.
    const Chunk& last = m_chunks.back();
    if (record >= last.first)
        return &last;
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), record,
                                     [](int r, const Chunk& c) { return r < c.first; });
    return &*(it - 1);
}

bool WTPlugFifoSrc::GetRecord(int record, double* out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Chunk* c = Find(record);
    if (!c)
        return false;
    if (c->valueCount > 0)
        std::memcpy(out, c->At(record) + 1, sizeof(double) * size_t(c->valueCount));
    return true;
}

double WTPlugFifoSrc::GetValue(int record, int index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Chunk* c = Find(record);
    if (!c || index < 0 || index >= c->valueCount)
        return std::numeric_limits<double>::quiet_NaN();
    return c->At(record)[1 + index];
}

int WTPlugFifoSrc::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

int WTPlugFifoSrc::GetValueCount(int record) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Chunk* c = Find(record);
    return c ? c->valueCount : 0;
}

int64_t WTPlugFifoSrc::GetStamp(int record) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Chunk* c = Find(record);
    return c ? StampOf(c->At(record)) : 0;
}

int WTPlugFifoSrc::Append(int64_t stamp, const double* values, int count)
{
    count = std::max(count, 0);
    std::lock_guard<std::mutex> lock(m_lock);
    // Records are counted in an int, as every window addresses them.
    if (m_count == std::numeric_limits<int>::max())
        return -1;
    if (m_chunks.empty() || m_chunks.back().valueCount != count ||
        m_chunks.back().used == m_chunks.back().capacity) {
        Chunk c;
        c.first = m_count;
        c.valueCount = count;
        const size_t stride = sizeof(double) * (1 + size_t(count));
        c.capacity = static_cast<int>(std::max(kMinChunkRecords, kChunkBytes / stride));
        c.data.reset(new double[size_t(c.capacity) * (1 + size_t(count))]);
        m_chunks.push_back(std::move(c));
    }
    Chunk& c = m_chunks.back();
    double* slot = c.data.get() + size_t(c.used) * (1 + size_t(count));
    std::memcpy(slot, &stamp, sizeof stamp);
    if (count > 0)
        std::memcpy(slot + 1, values, sizeof(double) * size_t(count));
    ++c.used;
    return m_count++;
}

void WTPlugFifoSrc::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_chunks.clear();
    m_count = 0;
}

size_t WTPlugFifoSrc::GetStorageBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    size_t bytes = m_chunks.capacity() * sizeof(Chunk);
    for (const Chunk& c : m_chunks)
        bytes += size_t(c.capacity) * (1 + size_t(c.valueCount)) * sizeof(double);
    return bytes;
}

} // namespace ovk
