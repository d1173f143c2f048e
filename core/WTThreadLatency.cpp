#include "core/WTThreadLatency.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ovk {

namespace {

// The kernel's sched_attr, first version (48 bytes); the C library has no declaration of it.
struct SchedAttr
{
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

// The shortest slice the fair scheduler grants (0.1 ms): a thread that asks for it is let in
// ahead of longer slices when it wakes.
constexpr uint64_t kShortSliceNs = 100000;

} // namespace

bool WTAskPromptWakeUp()
{
#if defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
    SchedAttr attr;
    std::memset(&attr, 0, sizeof attr);
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0)
        return false;
    // Only the normal policies have a slice; a real-time thread stays as it was set.
    constexpr uint32_t kSchedOther = 0;
    constexpr uint32_t kSchedBatch = 3;
    if (attr.policy != kSchedOther && attr.policy != kSchedBatch)
        return false;
    attr.size = sizeof attr;
    attr.flags = 0;
    attr.runtime = kShortSliceNs;
    attr.deadline = 0;
    attr.period = 0;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0)
        return false;
    std::memset(&attr, 0, sizeof attr);
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0 &&
           attr.runtime == kShortSliceNs;
#else
    return false;
#endif
}

} // namespace ovk
