#pragma once

#include <cstdint>

namespace ovk {

// The cases of the continuation after the last stop acknowledgement, in the order in which
// they are tried: the first whose condition holds is carried out (the run control holds the
// action of each). One row per case, so that each is tested on its own.
enum class WTContinuationCase : char {
    None = 0,
    FinishRecording = 'A', // mode 3 or 4: save the recording, maybe view it
    StartRecording = 'B',  // flag 0x40: the plug-ins read the growing recording file
    StartViewing = 'C',    // flag 0x100: the plug-ins read the recording being viewed
    LeaveViewing = 'D',    // mode 5: back to the instrument, or idle
    LeaveExclusive = 'E',  // mode 2: back to interactive mode
    StartExclusive = 'F',  // flag 0x80: one plug-in owns the instrument
    OpenValueDialog = 'G', // flag 0x1000: the value selection dialog waited for the stop
};

struct WTContinuationRow
{
    WTContinuationCase which;
    bool (*applies)(int mode, int32_t flags);
};

extern const WTContinuationRow WTContinuationTable[7];

// The case that the continuation carries out for this mode and these flags.
WTContinuationCase WTSelectContinuation(int mode, int32_t flags);

} // namespace ovk
