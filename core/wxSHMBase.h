#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ovk {

// One range of a plug-in's layout: `count` doubles starting `offset` doubles after the
// cycle's stamp.
struct wxSHMRange
{
    int32_t offset = 0;
    int32_t count = 0;
};

// The mapped view of the live-value block and the words inside it. The block is written by
// exactly one process (the controller); everything a reader takes from it (the current
// offset, its layout's ranges) is checked against the mapped size before a byte is copied,
// because a plug-in must survive a controller that is being torn down or a stale layout.
class wxSHMBase
{
public:
    static constexpr int32_t kBlockSize = 0x40000;

    explicit wxSHMBase(bool owner);
    virtual ~wxSHMBase();

    wxSHMBase(const wxSHMBase&) = delete;
    wxSHMBase& operator=(const wxSHMBase&) = delete;

    // current -> base + 0, next -> base + 4.
    void AttachBlocks();
    // Lays out the double buffer for n values per cycle; false (nothing written) when the
    // two cycle blocks would not fit the block or the caller does not own it.
    bool InitBlocks(int n);
    // The one rule for the size of a cycle: the two offset words, then two blocks of a stamp
    // and n values each, must fit `size` bytes.
    static constexpr bool CycleFits(int64_t values, int64_t size = kBlockSize)
    {
        return values >= 0 && 24 + 16 * values <= size;
    }
    // The row-count word of a live recording at base + 0; last count := 0.
    void AttachRecordCounter();
    void SetRecordCount(uint32_t rows);
    // Rows added since the previous poll (reading side).
    int PollRecordCount();

    // Writer: puts one cycle at the offset `next` names and swaps the two words, so that
    // readers released afterwards see it as current. False when the cycle is longer than
    // InitBlocks laid out or does not fit.
    bool WriteCycle(int64_t stamp, std::span<const double> values);

    // Reader: the stamp and this reader's ranges of the latest cycle, end to end into `out`.
    // Copies nothing and returns false when the current word or any range points outside
    // the block or the ranges hold more values than `out`. `copied` gets the value count.
    // False with `torn` set when the writer wrote the block while it was copied (the copy is
    // not one cycle).
    bool ReadCycle(std::span<const wxSHMRange> ranges, int64_t& stamp, std::span<double> out,
                   size_t* copied = nullptr, bool* torn = nullptr) const;
    // The stamp of a cycle block while the writer writes its values.
    static constexpr int64_t kStampBeingWritten = INT64_MIN;

    uint32_t GetCurrentOffset() const;
    uint32_t GetNextOffset() const;
    uint32_t GetRecordCount() const;

    int32_t GetSize() const { return m_size; }
    const void* GetBase() const { return m_base; }
    bool IsMapped() const { return m_mapped; }
    bool IsOwner() const { return m_owner; }
    int32_t GetPairCounter() const { return m_pairCounter; }

    // "/NAME" with the optional WATTORA_IPC_PREFIX put right after the slash, so that tests
    // running side by side never meet. Empty when the prefix is not usable (see GetIpcPrefix).
    static std::string MakeIpcName(const char* name);
    // The prefix without a leading slash. False, with an empty prefix and the reason in
    // `error`, when it holds a slash anywhere else.
    static bool GetIpcPrefix(std::string& prefix, std::string* error = nullptr);

protected:
    int32_t m_size = 0;
    uint8_t* m_base = nullptr;
    bool m_mapped = false;
    bool m_owner = false;
    uint32_t* m_recordCounter = nullptr;
    int32_t m_lastCount = 0;
    int32_t* m_nextOffset = nullptr;
    int32_t* m_currentOffset = nullptr;
    int32_t m_pairCounter = 0;
    // The writer's own copy of the two offsets and the cycle length InitBlocks laid out.
    uint32_t m_writeCurrent = 0;
    uint32_t m_writeNext = 0;
    int32_t m_cycleValues = -1;
};

} // namespace ovk
