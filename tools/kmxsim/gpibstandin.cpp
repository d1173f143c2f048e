// A stand-in for an NI-488.2 library (same call names and status conventions) that routes
// reads and writes to simulator cores attached as listeners at chosen board and addresses.
// Built for tests only; it knows nothing of the real driver.
#include "tools/kmxsim/KMXSimGpibHooks.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// The status word is built from these bits. kERR marks a failed call and kTIMO joins it when a
// transfer stalls; kCMPL marks a finished call, with kEND added when a read's last byte is a
// newline.
constexpr int kERR = 0x8000;
constexpr int kTIMO = 0x4000;
constexpr int kEND = 0x2000;
constexpr int kCMPL = 0x0100;
constexpr int kEDVR = 0;
constexpr int kENOL = 2;
constexpr int kEARG = 4;
constexpr int kEABO = 6;
// Ends the address list given to FindLstn, so a caller's list needs it unless the limit is reached
// first.
constexpr unsigned short kNoAddr = 0xffff;

// What a descriptor stands for. It holds the address rather than the listener, which is looked up
// again at each transfer, so a simulator attached or detached after ibdev counts from the next
// call on.
struct Device
{
    int board;
    int pad;
    // Negative means no time limit; ibrd turns that into a finite wait.
    int timeoutMs;
};

// Guards both maps and g_nextUd. The hooks are called after it is released, so a read that waits
// for its answer does not hold up calls on other threads.
std::mutex g_mutex;
std::map<std::pair<int, int>, KMXSimGpibHooks> g_listeners;
std::map<int, Device> g_devices;
// Counts up and is not wound back by ibonl, so a closed descriptor does not come to mean a device
// opened later.
int g_nextUd = 1;

// Kept per thread, so the ThreadIb functions must be called on the thread that made the transfer;
// calls on other threads cannot overwrite its results.
thread_local int t_ibsta = 0;
thread_local int t_iberr = 0;
thread_local long t_ibcntl = 0;

// The code is an index into the table: 11 gives 1000 ms, 0 gives -1 for no limit, and a code
// outside 0 to 17 falls back to 100 ms.
int TimeoutMs(int code)
{
    static const int table[] = {-1, 1, 1, 1, 1, 1, 3, 10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};
    return code >= 0 && code < 18 ? table[code] : 100;
}

// Sets all three results, so no byte count from an earlier call survives a failure. It returns the
// status word for callers to pass on; ibdev drops it and returns -1 instead.
int Fail(int err)
{
    t_iberr = err;
    t_ibsta = kERR;
    t_ibcntl = 0;
    return t_ibsta;
}

// Copies the device and its hooks out under the lock, so the caller can use them without holding
// it. The hooks are filled in only when listening comes back true.
bool Find(int ud, Device& device, KMXSimGpibHooks& hooks, bool& listening)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto d = g_devices.find(ud);
    if (d == g_devices.end())
        return false;
    device = d->second;
    auto l = g_listeners.find({device.board, device.pad});
    listening = l != g_listeners.end();
    if (listening)
        hooks = l->second;
    return true;
}

// The listener behind a descriptor; false (status set) for an unknown descriptor or, when
// one is required, an address nobody listens at.
bool Listener(int ud, bool required, Device& device, KMXSimGpibHooks& hooks, bool& listening)
{
    if (!Find(ud, device, hooks, listening)) {
        Fail(kEDVR);
        return false;
    }
    // ibloc passes false here, so returning an address without a listener to local control still
    // succeeds.
    if (required && !listening) {
        Fail(kENOL);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int kmxsim_gpib_attach(int board, int pad, const KMXSimGpibHooks* hooks)
{
    if (!hooks || pad < 0 || pad > 30)
        return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The hooks are copied, so the caller's structure need not outlive the call. Attaching again
    // at the same address replaces the earlier listener.
    g_listeners[{board, pad}] = *hooks;
    return 0;
}

__attribute__((visibility("default"))) void kmxsim_gpib_detach(int board, int pad)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_listeners.erase({board, pad});
}

__attribute__((visibility("default"))) int ThreadIbsta() { return t_ibsta; }
__attribute__((visibility("default"))) int ThreadIberr() { return t_iberr; }
__attribute__((visibility("default"))) int ThreadIbcnt() { return static_cast<int>(t_ibcntl); }
__attribute__((visibility("default"))) long ThreadIbcntl() { return t_ibcntl; }

__attribute__((visibility("default"))) int ibdev(int board, int pad, int sad, int timo, int eot, int eos)
{
    if (board < 0 || board > 1)
        return Fail(kEDVR), -1;
    if (pad < 0 || pad > 30)
        return Fail(kEARG), -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    // No listener is looked for at this point: opening an empty address succeeds, and the first
    // read or write there reports kENOL.
    int ud = g_nextUd++;
    g_devices[ud] = Device{board, pad, TimeoutMs(timo)};
    t_ibsta = kCMPL;
    t_iberr = 0;
    t_ibcntl = 0;
    return ud;
}

__attribute__((visibility("default"))) int ibonl(int ud, int online)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only 0 closes the descriptor, after which transfers on it fail with kEDVR; another value
    // leaves it open.
    if (online == 0)
        g_devices.erase(ud);
    t_ibsta = kCMPL;
    return t_ibsta;
}

__attribute__((visibility("default"))) int ibtmo(int ud, int timo)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto d = g_devices.find(ud);
    if (d == g_devices.end())
        return Fail(kEDVR);
    d->second.timeoutMs = TimeoutMs(timo);
    t_ibsta = kCMPL;
    return t_ibsta;
}

__attribute__((visibility("default"))) int ibwrt(int ud, const void* data, long count)
{
    Device device;
    KMXSimGpibHooks hooks;
    bool listening = false;
    if (!Listener(ud, true, device, hooks, listening))
        return t_ibsta;
    const long taken = hooks.write(hooks.context, static_cast<const char*>(data), count);
    // Stored before the check, so a partial write still tells how far it got: with 10 bytes
    // offered and 4 taken, the count is 4 beside kERR and kTIMO.
    t_ibcntl = taken;
    if (taken < count) {
        // A listener that stops taking bytes: the board's time-out, reported at once.
        t_iberr = kEABO;
        t_ibsta = kERR | kTIMO;
        return t_ibsta;
    }
    t_ibsta = kCMPL;
    t_iberr = 0;
    return t_ibsta;
}

__attribute__((visibility("default"))) int ibrd(int ud, void* data, long count)
{
    Device device;
    KMXSimGpibHooks hooks;
    bool listening = false;
    if (!Listener(ud, true, device, hooks, listening))
        return t_ibsta;
    long n = hooks.read(hooks.context, static_cast<char*>(data), count, device.timeoutMs < 0 ? 1000000 : device.timeoutMs);
    // Nothing read counts as a time-out. Past this check n is at least 1, which the look at the
    // last byte below relies on.
    if (n <= 0) {
        t_iberr = kEABO;
        t_ibsta = kERR | kTIMO;
        t_ibcntl = 0;
        return t_ibsta;
    }
    t_iberr = 0;
    t_ibcntl = n;
    // A buffer filled before the line's end gives kCMPL without kEND, which tells the caller that
    // more of the answer may follow.
    t_ibsta = kCMPL | (static_cast<char*>(data)[n - 1] == '\n' ? kEND : 0);
    return t_ibsta;
}

__attribute__((visibility("default"))) int ibclr(int ud)
{
    Device device;
    KMXSimGpibHooks hooks;
    bool listening = false;
    if (!Listener(ud, true, device, hooks, listening))
        return t_ibsta;
    hooks.clear(hooks.context);
    t_ibsta = kCMPL;
    return t_ibsta;
}

__attribute__((visibility("default"))) int ibloc(int ud)
{
    Device device;
    KMXSimGpibHooks hooks;
    bool listening = false;
    if (!Listener(ud, false, device, hooks, listening))
        return t_ibsta;
    if (listening)
        hooks.local(hooks.context);
    t_ibsta = kCMPL;
    return t_ibsta;
}

__attribute__((visibility("default"))) void SendIFC(int board)
{
    if (board < 0 || board > 1) {
        Fail(kEDVR);
        return;
    }
    t_ibsta = kCMPL;
    t_iberr = 0;
}

__attribute__((visibility("default"))) void FindLstn(int board, const unsigned short* pads, unsigned short* results,
                                                     int limit)
{
    if (board < 0 || board > 1 || !pads || !results) {
        Fail(kEDVR);
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    long found = 0;
    for (int i = 0; pads[i] != kNoAddr && found < limit; ++i) {
        // Only the low byte is looked up, but the caller's whole entry is returned: 0x6105 is
        // found by a listener at 5 and comes back as 0x6105. The results get no end mark; their
        // number is in the byte count.
        if (g_listeners.count({board, static_cast<int>(pads[i] & 0xff)}))
            results[found++] = pads[i];
    }
    t_ibsta = kCMPL;
    t_iberr = 0;
    t_ibcntl = found;
}

} // extern "C"
