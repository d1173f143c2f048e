#include "controller/core/WTContinuation.h"

#include "controller/core/WTPluginHostOwner.h"

namespace ovk {

const WTContinuationRow WTContinuationTable[7] = {
    {WTContinuationCase::FinishRecording,
     [](int mode, int32_t) { return mode == WTMode::Recording || mode == WTMode::Sampling; }},
    {WTContinuationCase::StartRecording,
     [](int, int32_t flags) { return (flags & WTFlag::RecordPending) != 0; }},
    {WTContinuationCase::StartViewing,
     [](int, int32_t flags) { return (flags & WTFlag::ViewPending) != 0; }},
    {WTContinuationCase::LeaveViewing, [](int mode, int32_t) { return mode == WTMode::ViewRecord; }},
    {WTContinuationCase::LeaveExclusive, [](int mode, int32_t) { return mode == WTMode::Exclusive; }},
    {WTContinuationCase::StartExclusive,
     [](int, int32_t flags) { return (flags & WTFlag::ExclusivePending) != 0; }},
    {WTContinuationCase::OpenValueDialog,
     [](int, int32_t flags) { return (flags & WTFlag::DialogPending) != 0; }},
};

WTContinuationCase WTSelectContinuation(int mode, int32_t flags)
{
    for (const WTContinuationRow& row : WTContinuationTable)
        if (row.applies(mode, flags))
            return row.which;
    return WTContinuationCase::None;
}

} // namespace ovk
