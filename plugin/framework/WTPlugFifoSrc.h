#pragma once

#include "plugin/framework/WTPlugFifoSrcFile.h"
#include "plugin/framework/WTPlugSrc.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovk {

// The live values: every cycle the reader thread took from the shared memory since the source
// was made or last cleared (the plot shows the whole run). Records are kept flat, in chunks of
// one value count each: a record costs its stamp and its doubles (8 + 8n bytes) and a chunk
// a few bytes more, so a long run stays near the size of its values.
//
// The first kMemoryBytes of chunks live in memory; the chunks after them in a file of the
// store's own (WTPlugFifoSrcFile), of which at most kMappedBytes are mapped at a time, so a
// long run's resident size stays bounded while every record stays readable. When the file
// cannot be made or cannot grow (a full disk), the store keeps what it has, drops the new
// records until there is room again, and says so once (GetStoreError, the log).
//
// The reader thread offers records (Offer); the GUI thread reads. Every operation takes the
// lock itself. A window may hold the lock for a while (a plot reads ten million values under
// it), and the reader must be back at its semaphore before the controller's next cycle: so
// the reader never waits for the store's lock. Its record goes to an inbox, whose own lock is
// held only for a copy of one record or a swap, and into the store when the store's lock is
// free; every read takes what waits in the inbox first, so a window sees each record as soon
// as the reader has it.
class WTPlugFifoSrc : public WTPlugSrc
{
public:
    // The storage one chunk holds (at least kMinChunkRecords records).
    static constexpr size_t kChunkBytes = 256 * 1024;
    static constexpr size_t kMinChunkRecords = 16;
    // Chunks held in memory before the store goes on in its file.
    static constexpr size_t kMemoryBytes = 64u << 20;
    // The file's chunks mapped at a time (the newest always among them).
    static constexpr size_t kMappedBytes = 16u << 20;
    // Reads of at most this many bytes from a chunk in the file that is not mapped copy them.
    static constexpr size_t kCopyBytes = 4096;

    struct Options
    {
        size_t memoryBytes = kMemoryBytes;
        size_t mappedBytes = kMappedBytes;
        // Where the file may go, in order; empty: WTPlugFifoSrcFile::DefaultDirectories.
        std::vector<std::string> directories;
    };

    explicit WTPlugFifoSrc(WTValueList& values) : WTPlugFifoSrc(values, Options()) {}
    WTPlugFifoSrc(WTValueList& values, Options options);
    ~WTPlugFifoSrc() override;

    bool GetRecord(int record, double* out) override;
    double GetValue(int record, int index) override;
    // Under one lock.
    void GetValues(int first, int n, int index, double* out) override;
    int GetCount() const override;
    int GetValueCount(int record) const override;
    int64_t GetStamp(int record) const override;
    wxString GetName() const override { return "SHARED_MEMORY"; }

    // Appends one record of `count` values; returns its index (-1, nothing kept, once the
    // source holds as many records as an int counts). Waits for a window that reads.
    int Append(int64_t stamp, const double* values, int count);
    // Appends every record of `from`, in order, as the records it holds; returns how many
    // (fewer when the store is full). A window keeps what it showed when its source changes
    // to the live values.
    int AppendAll(WTPlugSrc& from);
    // The reader thread's append: never waits for a window (see above).
    void Offer(int64_t stamp, const double* values, int count);
    void Clear();

    // Bytes held by the records and chunks, in memory and in the file (for the memory figure
    // of long runs).
    size_t GetStorageBytes() const;
    // Of those, the bytes in the file.
    uint64_t GetFileBytes() const;
    // Bytes of chunks in memory or mapped now: what the store adds to the resident size.
    size_t GetResidentBytes() const;
    // Why records are being dropped; empty while every record is kept.
    std::string GetStoreError() const;

private:
    friend struct WTPlugFifoSrcProbe; // tests hold the lock as a busy window would

    // What an append has to log, logged once the store's lock is given back.
    struct Notice
    {
        std::string failed, recovered;
        int at = 0, index = -1;
    };
    // The store's lock, with the inbox settled first and the notices logged after unlocking.
    class Locked;
    struct Pending
    {
        int64_t stamp;
        int count;
    };

    struct Chunk
    {
        int first = 0;      // index of the chunk's first record
        int valueCount = 0; // values per record
        int capacity = 0;   // records it has room for
        int used = 0;
        std::unique_ptr<double[]> memory; // per record: the stamp's bits, then the values
        // A chunk in the file: its region, mapped while `mapped` is set.
        bool inFile = false;
        uint64_t offset = 0;
        size_t bytes = 0;
        mutable double* mapped = nullptr;
    };

    // The chunk that holds `record`, or null; the lock is held.
    const Chunk* Find(int record) const;
    // The chunk's slots (mapped when in the file), null when they cannot be mapped.
    const double* Data(const Chunk& c) const;
    // Records [record, end) of the chunk: from memory or the mapping, or, for a few records
    // of a chunk in the file that is not mapped, copied out of the file (a plot's column
    // ends lie all over a long run: mapping a chunk for each would cost more than the copy).
    // Returns the first record's slot, or null.
    const double* Slots(const Chunk& c, int record, int end) const;
    static const double* At(const Chunk& c, const double* data, int record)
    {
        return data + static_cast<size_t>(record - c.first) * (1 + size_t(c.valueCount));
    }
    // A new chunk for records of `count` values, in memory or in the file; false when the
    // file has no room (reported once).
    bool AddChunk(int count);
    void Unmap(const Chunk& c) const;
    // Unmaps the oldest mappings beyond kMappedBytes, never the newest chunk nor `keep`.
    void TrimMapped(size_t keep) const;
    void ReleaseChunks();
    void Report(const std::string& why);
    // Append under the lock.
    int AppendLocked(int64_t stamp, const double* values, int count, Notice& notice);
    // Moves the inbox into the store; the lock is held. Records the reader has handed over
    // belong to the store already for every reader of it, so a const read settles them too.
    void Settle(Notice& notice) const;
    static void Tell(const Notice& notice);

    Options m_options;
    mutable std::mutex m_lock;
    std::vector<Chunk> m_chunks;
    int m_count = 0;
    size_t m_memoryBytes = 0;
    mutable WTPlugFifoSrcFile m_file;
    // File chunks mapped now, oldest mapping first.
    mutable std::deque<size_t> m_mappedOrder;
    mutable size_t m_mappedBytes = 0;
    mutable std::vector<double> m_copy;
    std::string m_storeError;

    // Records offered while a window held the lock, in offer order, values one after another.
    mutable std::mutex m_inboxLock;
    mutable std::vector<Pending> m_inbox;
    mutable std::vector<double> m_inboxValues;
    // The inbox being settled (under m_lock); swapped with it so both keep their capacity.
    mutable std::vector<Pending> m_settling;
    mutable std::vector<double> m_settlingValues;
};

} // namespace ovk
