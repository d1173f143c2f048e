/*
 * Stores stamped records of doubles in chunks, in memory or in mapped regions of a file, and lets
 * one thread add records while another reads. Offer leaves a record in the inbox; Settle moves the
 * inbox through AppendLocked into the last chunk, called by Offer when the store's lock is free
 * and otherwise at the start of the next Locked operation. Reads go from Find to Slots, whose
 * pointer is good only under the lock. Where both locks are held, m_lock is taken before
 * m_inboxLock. Log texts collect in a Notice and go out after unlocking.
 */
#include "plugin/framework/WTPlugFifoSrc.h"

#include <wx/log.h>
#include <wx/translation.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace ovk {

namespace {

// The slot holds the stamp's 64 bits, not its numeric value: a conversion to double would lose
// digits above 2^53.
int64_t StampOf(const double* slot)
{
    int64_t stamp;
    std::memcpy(&stamp, slot, sizeof stamp);
    return stamp;
}

// Files of processes that died before they could unlink theirs go once per directory and run.
void RemoveStaleOnce(const std::vector<std::string>& dirs)
{
    static std::mutex lock;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& d : dirs)
        if (done.insert(d).second)
            WTPlugFifoSrcFile::RemoveStale(d);
}

std::string Reason(const wxString& format, const std::string& detail)
{
    return wxString::Format(format, wxString::FromUTF8(detail)).utf8_string();
}

} // namespace

class WTPlugFifoSrc::Locked
{
public:
    explicit Locked(const WTPlugFifoSrc& source) : m_source(source), m_lock(source.m_lock)
    {
        m_source.Settle(m_notice);
    }
    // Unlocks by hand, because the unique_lock member would let go only after this body and Tell
    // would then log under the lock.
    ~Locked()
    {
        m_lock.unlock();
        Tell(m_notice);
    }
    Notice& GetNotice() { return m_notice; }

private:
    const WTPlugFifoSrc& m_source;
    std::unique_lock<std::mutex> m_lock;
    Notice m_notice;
};

WTPlugFifoSrc::WTPlugFifoSrc(WTValueList& values, Options options)
    : WTPlugSrc(values)
    , m_options(std::move(options))
{
    // Filled in before the clean-up, so that it covers the same directories AddChunk later hands
    // to Create.
    if (m_options.directories.empty())
        m_options.directories = WTPlugFifoSrcFile::DefaultDirectories();
    RemoveStaleOnce(m_options.directories);
}

WTPlugFifoSrc::~WTPlugFifoSrc()
{
    // A chunk holds its mapping as a raw pointer, so the mappings must be undone here.
    ReleaseChunks();
}

const WTPlugFifoSrc::Chunk* WTPlugFifoSrc::Find(int record) const
{
    if (record < 0 || record >= m_count || m_chunks.empty())
        return nullptr;
    // Windows read mostly the newest records: look at the last chunk first.
    const Chunk& last = m_chunks.back();
    if (record >= last.first)
        return &last;
    // Finds the first chunk that starts after the record and steps back one. With chunks starting
    // at 0, 100 and 250, record 120 finds 250 and returns 100. The first chunk starts at 0, so
    // there is a chunk to step back to.
    const auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), record,
                                     [](int r, const Chunk& c) { return r < c.first; });
    return &*(it - 1);
}

const double* WTPlugFifoSrc::Data(const Chunk& c) const
{
    if (!c.inFile)
        return c.memory.get();
    if (!c.mapped) {
        c.mapped = m_file.Map(c.offset, c.bytes);
        if (!c.mapped)
            return nullptr;
        // The index comes from the address, so `c` must be an element of m_chunks, not a copy.
        const size_t index = size_t(&c - m_chunks.data());
        m_mappedOrder.push_back(index);
        m_mappedBytes += c.bytes;
        TrimMapped(index);
    }
    return c.mapped;
}

// The result lasts until the next call at most: that call may overwrite m_copy or unmap another
// chunk through TrimMapped.
const double* WTPlugFifoSrc::Slots(const Chunk& c, int record, int end) const
{
    const size_t stride = 1 + size_t(c.valueCount);
    const size_t bytes = sizeof(double) * stride * size_t(end - record);
    // With 3 values a record takes 32 bytes, so up to 128 records of an unmapped chunk are copied;
    // a longer span maps the chunk.
    if (!c.inFile || c.mapped || bytes > kCopyBytes) {
        const double* data = Data(c);
        return data ? At(c, data, record) : nullptr;
    }
    m_copy.resize(stride * size_t(end - record));
    const uint64_t at = c.offset + sizeof(double) * stride * size_t(record - c.first);
    return m_file.Read(at, bytes, m_copy.data()) ? m_copy.data() : nullptr;
}

void WTPlugFifoSrc::Unmap(const Chunk& c) const
{
    if (!c.mapped)
        return;
    WTPlugFifoSrcFile::Unmap(c.mapped, c.bytes);
    c.mapped = nullptr;
    m_mappedBytes -= c.bytes;
}

// AppendLocked writes through the newest chunk's mapping without a null check, so that mapping has
// to stay.
void WTPlugFifoSrc::TrimMapped(size_t keep) const
{
    const size_t newest = m_chunks.size() - 1;
    // `tries` limits the loop to one look at each entry; without it, kept entries going round the
    // queue could loop forever. At the default limit 64 mappings of 256 KiB fit, and the next one
    // pushes out the oldest.
    for (size_t tries = m_mappedOrder.size(); tries > 0 && m_mappedBytes > m_options.mappedBytes; --tries) {
        const size_t i = m_mappedOrder.front();
        m_mappedOrder.pop_front();
        if (i == newest || i == keep)
            m_mappedOrder.push_back(i);
        else
            Unmap(m_chunks[i]);
    }
}

// Leaves m_count and the file as they are; Clear resets those itself.
void WTPlugFifoSrc::ReleaseChunks()
{
    for (const Chunk& c : m_chunks)
        Unmap(c);
    m_chunks.clear();
    m_mappedOrder.clear();
    m_mappedBytes = 0;
    m_memoryBytes = 0;
}

// Keeps the first reason until an append succeeds or Clear runs. AppendLocked takes a non-empty
// text as the sign that the store was failing already.
void WTPlugFifoSrc::Report(const std::string& why)
{
    if (m_storeError.empty())
        m_storeError = why;
}

bool WTPlugFifoSrc::AddChunk(int count)
{
    Chunk c;
    c.first = m_count;
    c.valueCount = count;
    const size_t stride = 1 + size_t(count);
    // 3 values make 32 bytes a record and 8192 records a chunk. 10000 values make 80008 bytes, of
    // which only 3 would fit, so the minimum of 16 applies and the chunk outgrows kChunkBytes.
    c.capacity = static_cast<int>(std::max(kMinChunkRecords, kChunkBytes / (sizeof(double) * stride)));
    const size_t bytes = sizeof(double) * stride * size_t(c.capacity);
    if (m_memoryBytes + bytes <= m_options.memoryBytes) {
        c.memory.reset(new double[size_t(c.capacity) * stride]);
        m_memoryBytes += bytes;
        m_chunks.push_back(std::move(c));
        return true;
    }
    if (!m_file.IsOpen() && !m_file.Create(m_options.directories)) {
        Report(Reason(_("cannot make the store file (%s)"), m_file.GetError()));
        return false;
    }
    size_t reserved = 0;
    if (!m_file.Reserve(bytes, c.offset, reserved)) {
        Report(Reason(_("the store file cannot grow (%s)"), m_file.GetError()));
        return false;
    }
    c.inFile = true;
    // The rounded size, not `bytes`, since Unmap must release the whole mapped length.
    c.bytes = reserved;
    c.mapped = m_file.Map(c.offset, reserved);
    if (!c.mapped) {
        Report(Reason(_("the store file cannot be mapped (%s)"), m_file.GetError()));
        return false;
    }
    // Joins m_chunks before the trim, because TrimMapped takes the last element as the newest
    // chunk.
    m_chunks.push_back(std::move(c));
    m_mappedOrder.push_back(m_chunks.size() - 1);
    m_mappedBytes += reserved;
    TrimMapped(m_chunks.size() - 1);
    return true;
}

// `out` needs room for GetValueCount(record) doubles; it stays untouched when the result is false.
bool WTPlugFifoSrc::GetRecord(int record, double* out)
{
    Locked lock(*this);
    const Chunk* c = Find(record);
    const double* slot = c ? Slots(*c, record, record + 1) : nullptr;
    if (!slot)
        return false;
    // `out` may be null for a record without values, as the data of an empty vector can be, and
    // memcpy must not get a null pointer.
    if (c->valueCount > 0)
        std::memcpy(out, slot + 1, sizeof(double) * size_t(c->valueCount));
    return true;
}

double WTPlugFifoSrc::GetValue(int record, int index)
{
    Locked lock(*this);
    const Chunk* c = Find(record);
    if (!c || index < 0 || index >= c->valueCount)
        return std::numeric_limits<double>::quiet_NaN();
    const double* slot = Slots(*c, record, record + 1);
    // Slot 0 is the stamp, so value `index` sits one further.
    return slot ? slot[1 + index] : std::numeric_limits<double>::quiet_NaN();
}

// Goes chunk by chunk, so the lookup is done once per span. With a chunk of records 0 to 99 and
// another after it, first 90 and n 20 fill out[0..9] in one turn and out[10..19] in the next.
// Records outside the store, and chunks without this index, give NaN.
void WTPlugFifoSrc::GetValues(int first, int n, int index, double* out)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Locked lock(*this);
    int i = 0;
    while (i < n) {
        const int record = first + i;
        const Chunk* c = record >= 0 ? Find(record) : nullptr;
        if (!c) {
            out[i++] = kNaN;
            continue;
        }
        const int end = std::min(c->first + c->used, first + n);
        const double* slot = index >= 0 && index < c->valueCount ? Slots(*c, record, end) : nullptr;
        if (!slot) {
            for (; first + i < end; ++i)
                out[i] = kNaN;
            continue;
        }
        const size_t stride = 1 + size_t(c->valueCount);
        const double* at = slot + 1 + index;
        for (; first + i < end; ++i, at += stride)
            out[i] = *at;
    }
}

int WTPlugFifoSrc::GetCount() const
{
    Locked lock(*this);
    return m_count;
}

int WTPlugFifoSrc::GetValueCount(int record) const
{
    Locked lock(*this);
    const Chunk* c = Find(record);
    return c ? c->valueCount : 0;
}

// An unknown or unreadable record gives 0, which a caller can't tell from a real stamp of 0.
int64_t WTPlugFifoSrc::GetStamp(int record) const
{
    Locked lock(*this);
    const Chunk* c = Find(record);
    const double* slot = c ? Slots(*c, record, record + 1) : nullptr;
    return slot ? StampOf(slot) : 0;
}

int WTPlugFifoSrc::AppendLocked(int64_t stamp, const double* values, int count, Notice& notice)
{
    count = std::max(count, 0);
    // Records are counted in an int, as every window addresses them.
    if (m_count == std::numeric_limits<int>::max())
        return -1;
    // Read before AddChunk, whose Report would set the text. Only the change from keeping to
    // failing is announced, not each dropped record.
    const bool wasFailing = !m_storeError.empty();
    // Each chunk has one value count, so a change of count starts a new chunk even when the last
    // has room: counts 3, 3, 5 put the third record in a chunk with first = 2.
    const bool room = (!m_chunks.empty() && m_chunks.back().valueCount == count &&
                       m_chunks.back().used < m_chunks.back().capacity) ||
                      AddChunk(count);
    int index = -1;
    if (!room) {
        if (!wasFailing && notice.failed.empty())
            notice.failed = m_storeError;
    } else {
        if (wasFailing) {
            notice.recovered = m_storeError;
            m_storeError.clear();
        }
        Chunk& c = m_chunks.back();
        double* slot = const_cast<double*>(Data(c)) + size_t(c.used) * (1 + size_t(count));
        std::memcpy(slot, &stamp, sizeof stamp);
        if (count > 0)
            std::memcpy(slot + 1, values, sizeof(double) * size_t(count));
        // `used` and m_count rise together; Find and GetValues rely on chunks covering the records
        // without gaps.
        ++c.used;
        index = m_count++;
        if (wasFailing)
            notice.index = index;
    }
    if (!room && notice.at == 0)
        notice.at = m_count;
    return index;
}

void WTPlugFifoSrc::Tell(const Notice& notice)
{
    // The log takes its own locks: it is written outside the store's.
    if (!notice.failed.empty())
        wxLogWarning(_("The live values cannot be kept beyond %d records: %s. The values received "
                       "so far stay; new cycles are dropped until there is room again."),
                     notice.at, wxString::FromUTF8(notice.failed));
    if (!notice.recovered.empty())
        wxLogMessage(_("The live values are kept again from record %d on (before: %s); the cycles "
                       "received in between are missing."),
                     notice.index, wxString::FromUTF8(notice.recovered));
}

void WTPlugFifoSrc::Settle(Notice& notice) const
{
    {
        std::lock_guard<std::mutex> inbox(m_inboxLock);
        if (m_inbox.empty())
            return;
        // The settling buffers were left empty by the previous call, so the swap empties the inbox
        // and the slow appending runs without its lock.
        m_settling.swap(m_inbox);
        m_settlingValues.swap(m_inboxValues);
    }
    // A source is never made const: the const reads only promise not to change what a reader
    // sees, and the records handed over are already part of that.
    auto* self = const_cast<WTPlugFifoSrc*>(this);
    size_t at = 0;
    for (const Pending& p : m_settling) {
        self->AppendLocked(p.stamp, m_settlingValues.data() + at, p.count, notice);
        // Advances even when the record was dropped, or the following ones would read the wrong
        // values. Counts 2 and 3 start at 0 and 2.
        at += size_t(p.count);
    }
    m_settling.clear();
    m_settlingValues.clear();
}

int WTPlugFifoSrc::Append(int64_t stamp, const double* values, int count)
{
    Locked lock(*this);
    return AppendLocked(stamp, values, count, lock.GetNotice());
}

// `from` must be another source: its reads run while this lock is held, and the mutex is not
// recursive. The number of records is taken once at the start.
int WTPlugFifoSrc::AppendAll(WTPlugSrc& from)
{
    const int records = from.GetCount();
    std::vector<double> row;
    Locked lock(*this);
    int appended = 0;
    for (int r = 0; r < records; ++r) {
        row.resize(size_t(std::max(from.GetValueCount(r), 0)));
        if (!from.GetRecord(r, row.data()))
            break;
        if (AppendLocked(from.GetStamp(r), row.data(), int(row.size()), lock.GetNotice()) < 0)
            break;
        ++appended;
    }
    return appended;
}

void WTPlugFifoSrc::Offer(int64_t stamp, const double* values, int count)
{
    count = std::max(count, 0);
    {
        std::lock_guard<std::mutex> inbox(m_inboxLock);
        m_inbox.push_back({stamp, count});
        m_inboxValues.insert(m_inboxValues.end(), values, values + count);
    }
    // Tried only after the inbox lock is released, since Settle takes that lock again. Locked
    // would not do here, as its constructor waits.
    std::unique_lock<std::mutex> store(m_lock, std::try_to_lock);
    if (!store.owns_lock())
        return; // a window reads: it settles the record itself, or the next offer does
    Notice notice;
    Settle(notice);
    store.unlock();
    Tell(notice);
}

void WTPlugFifoSrc::Clear()
{
    // A plain lock instead of Locked: waiting records are to be discarded, not settled.
    std::lock_guard<std::mutex> lock(m_lock);
    {
        std::lock_guard<std::mutex> inbox(m_inboxLock);
        m_inbox.clear();
        m_inboxValues.clear();
    }
    // Before the file shrinks, because touching a mapped page beyond the file's end raises SIGBUS.
    ReleaseChunks();
    m_file.Reset();
    m_count = 0;
    m_storeError.clear();
}

size_t WTPlugFifoSrc::GetStorageBytes() const
{
    Locked lock(*this);
    size_t bytes = m_chunks.capacity() * sizeof(Chunk);
    for (const Chunk& c : m_chunks)
        bytes += c.inFile ? c.bytes : size_t(c.capacity) * (1 + size_t(c.valueCount)) * sizeof(double);
    return bytes;
}

uint64_t WTPlugFifoSrc::GetFileBytes() const
{
    Locked lock(*this);
    return m_file.GetUsed();
}

size_t WTPlugFifoSrc::GetResidentBytes() const
{
    Locked lock(*this);
    // Mappings count in full, whether or not their pages are loaded.
    return m_chunks.capacity() * sizeof(Chunk) + m_memoryBytes + m_mappedBytes;
}

std::string WTPlugFifoSrc::GetStoreError() const
{
    Locked lock(*this);
    // The returned copy is made before `lock` is destroyed, so it is still read under the lock.
    return m_storeError;
}

} // namespace ovk
