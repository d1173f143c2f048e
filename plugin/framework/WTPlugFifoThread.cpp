#include "plugin/framework/WTPlugFifoThread.h"

#include "core/WTThreadLatency.h"
#include "core/wxSHM.h"
#include "plugin/framework/WTPlugFifoSrc.h"

#include <wx/log.h>

namespace ovk {

WTPlugFifoThread::WTPlugFifoThread(wxSHM& shm, WTPlugFifoSrc& source,
                                   std::vector<wxSHMRange> layout)
    : m_shm(shm)
    , m_source(source)
    , m_layout(std::move(layout))
{
}

WTPlugFifoThread::~WTPlugFifoThread()
{
    Stop();
}

bool WTPlugFifoThread::CanRun(const wxSHM& shm)
{
    return shm.IsMapped() && shm.IsPairOpen();
}

void WTPlugFifoThread::Wake()
{
    m_woken.store(true, std::memory_order_release);
    m_shm.WakeReader();
}

bool WTPlugFifoThread::WaitForCycle()
{
    // A bounded wait, so that a wake the writer took back (it takes back the offer of a reader
    // that did not wake for it) cannot keep a stopping reader waiting for ever.
    while (!m_woken.load(std::memory_order_acquire)) {
        if (m_shm.WaitReadyFor(kStopLookMs))
            return true;
        if (!m_shm.IsPairOpen() || TestDestroy())
            return false;
    }
    return true;
}

int WTPlugFifoThread::Entry()
{
    // Woken a cycle's time late, the reader has lost the cycle it was woken for.
    WTAskPromptWakeUp();
    size_t total = 0;
    for (const wxSHMRange& r : m_layout)
        total += size_t(r.count > 0 ? r.count : 0);
    std::vector<double> buffer(total);
    if (!WaitForCycle())
        return 1;
    for (unsigned cycle = 1;; ++cycle) {
        if (m_woken.load(std::memory_order_acquire) ||
            (cycle % kFullStopTestCycles == 0 && TestDestroy()))
            break;
        int64_t stamp = 0;
        size_t copied = 0;
        bool torn = false;
        const bool read = m_shm.ReadCycle(m_layout, stamp, buffer, &copied, &torn);
        // The copy is all the controller waits for: the store's append (which may go to the
        // store's file) comes after the release, and never waits for the lock a window reads
        // under, or the reader would miss the next cycle while the window is busy.
        m_shm.SignalConsumed();
        if (read) {
            m_source.Offer(stamp, buffer.data(), int(copied));
        } else if (torn) {
            // Held up inside the copy for so long that the controller went on: that cycle is
            // missed like the others it was not ready for.
            ++m_torn;
        } else if (m_skipped++ == 0) {
            // Once per run: a controller that writes a broken block writes it every cycle.
            wxLogWarning("A cycle in the shared memory lies outside the mapped block; it was "
                         "skipped.");
        }
        if (!WaitForCycle())
            break;
    }
    return 0;
}

} // namespace ovk
