#pragma once

#include "plugin/framework/WTPlugSrc.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ovk {

// The live values: every cycle the reader thread took from the shared memory since the source
// was made or last cleared (the plot shows the whole run). Records are kept flat, in chunks of
// one value count each: a record costs its stamp and its doubles (8 + 8n bytes) and a chunk
// a few bytes more, so a long run stays near the size of its values.
//
// The reader thread appends; the GUI thread reads. Every operation takes the lock itself.
class WTPlugFifoSrc : public WTPlugSrc
{
public:
    // The storage one chunk holds (at least kMinChunkRecords records).
    static constexpr size_t kChunkBytes = 256 * 1024;
    static constexpr size_t kMinChunkRecords = 16;

    explicit WTPlugFifoSrc(WTValueList& values) : WTPlugSrc(values) {}

    bool GetRecord(int record, double* out) override;
    double GetValue(int record, int index) override;
    int GetCount() const override;
    int GetValueCount(int record) const override;
    int64_t GetStamp(int record) const override;
    wxString GetName() const override { return "SHARED_MEMORY"; }

    // Appends one record of `count` values; returns its index (-1, nothing kept, once the
    // source holds as many records as an int counts).
    int Append(int64_t stamp, const double* values, int count);
    void Clear();

    // Bytes held by the records and chunks (for the memory figure of long runs).
    size_t GetStorageBytes() const;

private:
    struct Chunk
    {
        int first = 0;      // index of the chunk's first record
        int valueCount = 0; // values per record
        int capacity = 0;   // records it has room for
        int used = 0;
        std::unique_ptr<double[]> data; // per record: the stamp's bits, then the values

        const double* At(int record) const
        {
            return data.get() + static_cast<size_t>(record - first) * (1 + size_t(valueCount));
        }
    };

    // The chunk that holds `record`, or null; the lock is held.
    const Chunk* Find(int record) const;

    mutable std::mutex m_lock;
    std::vector<Chunk> m_chunks;
    int m_count = 0;
};

} // namespace ovk
