#pragma once

#include "core/wxSHMBase.h"
#include "plugin/framework/WTPlugThread.h"

#include <atomic>
#include <vector>

namespace ovk {

class WTPlugFifoSrc;
class wxSHM;

// Takes every cycle the controller publishes for this plug-in: waits on "_r", copies the
// plug-in's ranges of the current cycle block into a reused buffer, releases "_w" right away,
// so the controller's wait stays short, and then appends the copy to the source.
//
// A cycle whose current offset or ranges do not lie inside the mapping is skipped (nothing is
// copied from it) and counted; "_w" is still released so the controller goes on.
//
// The thread is stopped through WTPlugThread::Stop, which wakes it (Wake) after asking it to
// end: between cycles the body tests the flag Wake sets, a load from its own memory. The
// base's TestDestroy takes a lock in the toolkit's library; woken once a millisecond from a
// cold cache, that call alone cost about as much as the rest of the cycle's own work, so it is
// made only every kFullStopTestCycles cycles (a stop requested through the base's Stop alone,
// without the wake, is seen then).
class WTPlugFifoThread : public WTPlugThread
{
public:
    // The block must be mapped and the pair open (the caller checks with CanRun).
    WTPlugFifoThread(wxSHM& shm, WTPlugFifoSrc& source, std::vector<wxSHMRange> layout);
    ~WTPlugFifoThread() override;

    static bool CanRun(const wxSHM& shm);

    static constexpr unsigned kFullStopTestCycles = 1024;
    // How long one wait for a cycle lasts before the stop is looked at again.
    static constexpr int kStopLookMs = 200;

    int GetSkipped() const { return m_skipped.load(); }
    int GetTorn() const { return m_torn.load(); }

protected:
    int Entry() override;
    void Wake() override;

private:
    // Waits for the next cycle; false when the thread is to end.
    bool WaitForCycle();
    wxSHM& m_shm;
    WTPlugFifoSrc& m_source;
    const std::vector<wxSHMRange> m_layout;
    std::atomic<int> m_skipped{0};
    std::atomic<int> m_torn{0};
    std::atomic<bool> m_woken{false};
};

} // namespace ovk
