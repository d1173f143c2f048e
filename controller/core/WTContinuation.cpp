/*
 * Turns a controller mode and its flags into one case by walking a table of conditions; it reads
 * only its two arguments and changes nothing, so acting on the case is left to the caller.
 */
#include "controller/core/WTContinuation.h"

#include "controller/core/WTPluginHostOwner.h"

namespace ovk {

// Row order decides when several conditions hold: mode 5 with flag 0x100 matches both StartViewing
// and LeaveViewing, and the earlier StartViewing wins.
const WTContinuationRow WTContinuationTable[7] = {
    {WTContinuationCase::FinishRecording,
     [](int mode, int32_t) { return mode == WTCtrlMode::kRecording || mode == WTCtrlMode::kSampling; }},
    {WTContinuationCase::StartRecording,
     [](int, int32_t flags) { return (flags & WTCtrlMode::kRecordStartPending) != 0; }},
    {WTContinuationCase::StartViewing,
     [](int, int32_t flags) { return (flags & WTCtrlMode::kViewRecordPending) != 0; }},
    {WTContinuationCase::LeaveViewing, [](int mode, int32_t) { return mode == WTCtrlMode::kViewRecord; }},
    {WTContinuationCase::LeaveExclusive, [](int mode, int32_t) { return mode == WTCtrlMode::kExclusive; }},
    {WTContinuationCase::StartExclusive,
     [](int, int32_t flags) { return (flags & WTCtrlMode::kExclusivePending) != 0; }},
    {WTContinuationCase::OpenValueDialog,
     [](int, int32_t flags) { return (flags & WTCtrlMode::kValueDialogPending) != 0; }},
};

WTContinuationCase WTSelectContinuation(int mode, int32_t flags)
{
    for (const WTContinuationRow& row : WTContinuationTable)
        if (row.applies(mode, flags))
            return row.which;
    // Reached when no row applies, such as mode 1 with only flag 0x20 set.
    return WTContinuationCase::None;
}

} // namespace ovk
