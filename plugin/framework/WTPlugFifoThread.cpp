#include "plugin/framework/WTPlugFifoThread.h"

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

int WTPlugFifoThread::Entry()
{
    size_t total = 0;
    for (const wxSHMRange& r : m_layout)
        total += size_t(r.count > 0 ? r.count : 0);
    std::vector<double> buffer(total);
    if (!m_shm.WaitReady())
        return 1;
    for (unsigned cycle = 1;; ++cycle) {
        if (m_woken.load(std::memory_order_acquire) ||
            (cycle % kFullStopTestCycles == 0 && TestDestroy()))
            break;
        int64_t stamp = 0;
        size_t copied = 0;
        if (m_shm.ReadCycle(m_layout, stamp, buffer, &copied)) {
            m_source.Append(stamp, buffer.data(), int(copied));
        } else if (m_skipped++ == 0) {
            // Once per run: a controller that writes a broken block writes it every cycle.
            wxLogWarning("A cycle in the shared memory lies outside the mapped block; it was "
                         "skipped.");
        }
        m_shm.SignalConsumed();
        if (!m_shm.WaitReady())
            break;
    }
    return 0;
}

} // namespace ovk
