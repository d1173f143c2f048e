#include "controller/core/WTValueAssembler.h"

#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTMeasuringOwner.h"
#include "controller/core/WTRequestBlock.h"
#include "core/KMXDatatype.h"
#include "core/WTRecordFile.h"
#include "core/wxSHM.h"

#include <algorithm>
#include <cstring>

namespace ovk {

namespace {

bool IsIntegerType(int32_t t)
{
    // Code 4 belongs to no value any more; a block that carries it is still read as an integer.
    return t == KMX_DT_LONG || t == KMX_DT_TIME_T || t == 4 || t == KMX_DT_MSECTIME || t == KMX_DT_BITFIELD;
}

} // namespace

WTValueAssembler::WTValueAssembler(WTMeasuringOwner& owner, const std::vector<WTRequestBlock*>& blocks)
    : m_owner(owner)
{
    Reset(blocks);
}

void WTValueAssembler::Reset(const std::vector<WTRequestBlock*>& blocks)
{
    std::vector<WTRequest> requests;
    requests.reserve(blocks.size());
    for (const WTRequestBlock* b : blocks)
        requests.push_back(b->request);
    Reset(requests);
}

void WTValueAssembler::Reset(const std::vector<WTRequest>& requests)
{
    m_requests = requests;
    m_counts.clear();
    m_offsets.clear();
    m_datatypes.clear();
    m_names.clear();
    int32_t total = 0;
    m_valid = !requests.empty();
    m_clocked = false;
    for (const WTRequest& r : requests) {
        m_clocked = m_clocked || r.GetDatatype() == KMX_DT_TIME_MS;
        const int32_t n = r.GetValueCount();
        if (n < 1)
            m_valid = false;
        m_offsets.push_back(total);
        m_counts.push_back(n);
        m_datatypes.push_back(r.GetDatatype());
        m_names.push_back(r.GetName());
        total += n > 0 ? n : 0;
    }
    m_values.assign(static_cast<size_t>(total), 0.0);
    m_slot = 0;
    m_block = 0;
    m_remaining = m_counts.empty() ? 0 : m_counts.front();
    m_stamp = 0;
    {
        // The latest cycle was laid out by the old blocks, or came before the recording began:
        // a step must not append it under the new columns (a layout of the same size would
        // take it).
        std::lock_guard<std::mutex> hold(m_lock);
        m_latest.clear();
    }
    m_rowsWritten = 0;
    // The time columns of a run are computed in the zone of its start (once, not per cycle).
    WTRecordFile::ReadTimeZone();
    m_zoneSecond = -1;
}

int WTValueAssembler::AddValue(uint32_t item)
{
    if (!m_valid || m_slot >= m_values.size() || m_block >= m_counts.size())
        return ADD_OVERRUN;
    const int32_t type = m_datatypes[m_block];
    double value;
    if (type == KMX_DT_DATE_MS) {
        m_stamp = uint64_t(item) << 32;
        value = static_cast<double>(static_cast<int32_t>(item));
    } else if (type == KMX_DT_TIME_MS) {
        m_stamp += item;
        value = static_cast<double>(item);
    } else if (IsIntegerType(type)) {
        value = static_cast<double>(static_cast<int32_t>(item));
    } else {
        float f;
        std::memcpy(&f, &item, sizeof f);
        value = static_cast<double>(f);
    }
    m_values[m_slot++] = value;
    if (--m_remaining != 0)
        return ADD_MORE;
    if (++m_block >= m_counts.size()) {
        m_block = 0;
        m_remaining = m_counts.front();
        return ADD_CYCLE_DONE;
    }
    m_remaining = m_counts[m_block];
    return ADD_NEXT_BLOCK;
}

const uint32_t* WTValueAssembler::AddValues(const uint32_t* p, const uint32_t* end, int& result)
{
    result = ADD_MORE;
    while (p != end) {
        if (!m_valid || m_slot >= m_values.size() || m_block >= m_counts.size()) {
            result = ADD_OVERRUN;
            return p;
        }
        const int32_t type = m_datatypes[m_block];
        if (type == KMX_DT_DATE_MS || type == KMX_DT_TIME_MS) {
            result = AddValue(*p++); // the stamp's halves
            if (result == ADD_CYCLE_DONE)
                return p;
            continue;
        }
        size_t n = std::min(static_cast<size_t>(m_remaining), static_cast<size_t>(end - p));
        n = std::min(n, m_values.size() - m_slot);
        double* out = m_values.data() + m_slot;
        if (IsIntegerType(type)) {
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<double>(static_cast<int32_t>(p[i]));
        } else {
            for (size_t i = 0; i < n; ++i) {
                float f;
                std::memcpy(&f, p + i, sizeof f);
                out[i] = static_cast<double>(f);
            }
        }
        p += n;
        m_slot += static_cast<uint32_t>(n);
        m_remaining -= static_cast<int32_t>(n);
        if (m_remaining != 0) {
            result = ADD_MORE;
            continue; // the input ended inside the block (or the cycle is full: overrun above)
        }
        if (++m_block >= m_counts.size()) {
            m_block = 0;
            m_remaining = m_counts.front();
            result = ADD_CYCLE_DONE;
            return p;
        }
        m_remaining = m_counts[m_block];
        result = ADD_NEXT_BLOCK;
    }
    return p;
}

int WTValueAssembler::FinishFrame()
{
    m_slot = 0;
    const uint64_t ms = m_stamp / 1000;
    // m_previous is written by this thread only; the lock below is for the GUI thread's copy.
    if (ms < m_previous)
        return FINISH_CLOCK_BACK;
    m_stamp = ms;
    if (m_values.size() >= 2) {
        int32_t seconds = 0;
        int32_t msOfDay = 0;
        TimeColumns(static_cast<int64_t>(ms), seconds, msOfDay);
        m_values[0] = seconds;
        m_values[1] = msOfDay;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_previous = m_stamp;
        m_latest = m_values; // same size every cycle: no allocation after the first
    }

    const int mode = m_owner.GetMode();
    if (mode == WTCtrlMode::kInteractive) {
        wxSHM* shm = m_owner.GetSharedMemory();
        if (!shm)
            return FINISH_DONE;
        // A plug-in that is not ready for this cycle is left behind and takes the next one it
        // is ready for; one that went is left out. When the cycle may not be written now (a
        // reader left behind still copies the block it would go into), nobody gets it and the
        // run goes on with the next one.
        // The writer's waits for the plug-ins are earned by the instrument's time: a backlog
        // read in a burst after a hold-up still gives them the cycles' time to take each.
        if (!shm->BeginCycle(m_clocked ? static_cast<int64_t>(m_stamp) : -1))
            return FINISH_DONE;
        if (!shm->WriteCycle(static_cast<int64_t>(m_stamp), m_values))
            return FINISH_NO_ROOM;
        shm->EndCycle();
        return FINISH_DONE;
    }
    if (mode == WTCtrlMode::kRecording && m_recordEvery) {
        WTRecordFile* file = m_owner.GetRecordFile();
        if (!file || !file->AppendRow(static_cast<int64_t>(m_stamp), m_values) || !file->Flush())
            return FINISH_RECORD_FAILED;
        m_rowsWritten = file->GetRowCount();
        if (wxSHM* shm = m_owner.GetSharedMemory())
            shm->SetRecordCount(static_cast<uint32_t>(file->GetRowCount()));
    }
    return FINISH_DONE;
}

void WTValueAssembler::TimeColumns(int64_t ms, int32_t& seconds, int32_t& msOfDay)
{
    // The zone's offset only changes at a whole second, so within one second both columns
    // follow from the first cycle of that second: at a fast cycle the two local-time
    // conversions run once a second instead of every cycle.
    const int64_t second = ms / 1000;
    const int32_t millisecond = static_cast<int32_t>(ms % 1000);
    if (second == m_zoneSecond) {
        seconds = m_zoneSeconds;
        msOfDay = m_zoneDayMs + millisecond;
        return;
    }
    WTRecordFile::ComputeTimeColumnsInZone(ms, seconds, msOfDay);
    if (msOfDay < 0) {
        m_zoneSecond = -1; // no local time: never taken from the cache
        return;
    }
    m_zoneSecond = second;
    m_zoneSeconds = seconds;
    m_zoneDayMs = msOfDay - millisecond;
}

void WTValueAssembler::WriteLatestFrame(bool every)
{
    if (every) {
        m_recordEvery = true;
        return;
    }
    uint64_t stamp = 0;
    std::vector<double> row;
    if (!GetLatest(stamp, row))
        return;
    WTRecordFile* file = m_owner.GetRecordFile();
    if (!file || !file->AppendRow(static_cast<int64_t>(stamp), row) || !file->Flush())
        return;
    m_rowsWritten = file->GetRowCount();
    if (wxSHM* shm = m_owner.GetSharedMemory())
        shm->SetRecordCount(static_cast<uint32_t>(file->GetRowCount()));
}

bool WTValueAssembler::GetLatest(uint64_t& stamp, std::vector<double>& values) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_latest.empty())
        return false;
    stamp = m_previous;
    values = m_latest;
    return true;
}

double WTValueAssembler::GetValueOf(const WTRequest& request) const
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i] == request)
            return GetValue(static_cast<size_t>(m_offsets[i]));
    return 0.0;
}

double WTValueAssembler::GetValueByName(const wxString& name) const
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return GetValue(static_cast<size_t>(m_offsets[i]));
    return 0.0;
}

} // namespace ovk
