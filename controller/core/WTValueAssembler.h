#pragma once

// Turns the instrument's 32-bit items into cycles of doubles, stamps each cycle and publishes
// it: into the shared-memory double buffer with the per-plug-in semaphore hand-over while
// measuring interactively, as a row of the recording file while recording. It keeps a locked
// copy of the latest cycle for the GUI thread (step recording) and answers the value lookups
// of the recording triggers.
//
// AddValue, FinishFrame and the lookups run on the acquisition thread; Reset on the GUI
// thread while no acquisition thread runs; WriteLatestFrame on the GUI thread.

#include "core/WTRequest.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ovk {

class WTMeasuringOwner;
class WTRequestBlock;

class WTValueAssembler
{
public:
    // AddValue results.
    enum AddResult
    {
        ADD_OVERRUN = 0, // no place for the item: the cycle layout is broken, the run must end
        ADD_MORE = 1,    // more values of this block follow
        ADD_NEXT_BLOCK = 2,
        ADD_CYCLE_DONE = 3
    };
    // FinishFrame results.
    enum FinishResult
    {
        FINISH_DONE = 1,
        FINISH_RECORD_FAILED = 4,
        FINISH_CLOCK_BACK = 5,
        FINISH_NO_ROOM = 7 // the cycle does not fit the laid-out double buffer
    };

    WTValueAssembler(WTMeasuringOwner& owner, const std::vector<WTRequestBlock*>& blocks);

    // Whether the assembler can turn an item of this data type into a number. Texts, dates
    // and lists of strings never arrive as 4-byte items.
    static bool CanDecode(int datatype) { return datatype >= 0 && datatype <= 8; }

    void Reset(const std::vector<WTRequestBlock*>& blocks);
    void Reset(const std::vector<WTRequest>& requests);

    int AddValue(uint32_t item);
    // AddValue for a run of items, stopping right after the item that completes a cycle:
    // returns where it stopped, `result` is what AddValue would have given for the last item
    // taken. The items of one block are converted in one loop.
    const uint32_t* AddValues(const uint32_t* first, const uint32_t* end, int& result);
    int FinishFrame();
    void WriteLatestFrame(bool every);
    bool IsRecordingEvery() const { return m_recordEvery.load(); }
    // The recording's row count after the last row this assembler wrote; the file's own count
    // belongs to the acquisition thread while it appends.
    int64_t GetRowsWritten() const { return m_rowsWritten.load(); }
    void SetRecordEvery(bool every) { m_recordEvery = every; }

    double GetValue(size_t index) const { return index < m_values.size() ? m_values[index] : 0.0; }
    double GetValueOf(const WTRequest& request) const;
    double GetValueByName(const wxString& name) const;

    // The cycle being assembled (after FinishFrame: the last complete one) and its stamp.
    const std::vector<double>& GetValues() const { return m_values; }
    uint64_t GetStamp() const { return m_stamp; }
    // Copies of the latest complete cycle under the lock; false before the first one.
    bool GetLatest(uint64_t& stamp, std::vector<double>& values) const;
    size_t GetBlockCount() const { return m_counts.size(); }

private:
    // The two time columns of a cycle's stamp (milliseconds since 1970) in the run's zone.
    void TimeColumns(int64_t ms, int32_t& seconds, int32_t& msOfDay);

    WTMeasuringOwner& m_owner;
    uint32_t m_block = 0;
    int32_t m_remaining = 0;
    uint32_t m_slot = 0;
    bool m_valid = false; // every block has a count of at least 1
    std::vector<int32_t> m_counts;
    std::vector<int32_t> m_offsets;
    std::vector<int32_t> m_datatypes;
    std::vector<WTRequest> m_requests;
    std::vector<wxString> m_names;
    std::vector<double> m_values;
    std::vector<double> m_latest;
    uint64_t m_stamp = 0;
    uint64_t m_previous = 0;
    bool m_clocked = false; // the cycles carry the instrument's time (their stamps move on)
    // The second whose time columns TimeColumns last computed (-1: none), and its results.
    int64_t m_zoneSecond = -1;
    int32_t m_zoneSeconds = 0;
    int32_t m_zoneDayMs = 0;
    mutable std::mutex m_lock;
    std::atomic<bool> m_recordEvery{false};
    std::atomic<int64_t> m_rowsWritten{0};
};

} // namespace ovk
