/*
 * Polls the shared memory for new rows, passes them to the source and sleeps for a pause that
 * adapts to how many came.
 */
#include "plugin/framework/WTPlugRecThread.h"

#include "core/wxSHMBase.h"
#include "plugin/framework/WTPlugLimits.h"
#include "plugin/framework/WTPlugRecSrc.h"

#include <wx/utils.h>

namespace ovk {

namespace {

// The sleep is cut into slices so that Stop does not wait for a whole pause.
constexpr int kSliceMs = 5;

} // namespace

WTPlugRecThread::WTPlugRecThread(wxSHMBase& shm, WTPlugRecSrc& source)
    : m_shm(shm)
    , m_source(source)
    , m_interval(WTPlugLimits::kPollStartMs)
{
}

WTPlugRecThread::~WTPlugRecThread()
{
    // Stopped here because Entry uses this class's members, which must outlive the thread.
    Stop();
}

bool WTPlugRecThread::CanRun(const wxSHMBase& shm)
{
    return shm.IsMapped();
}

int WTPlugRecThread::PollOnce()
{
    const int d = m_shm.PollRecordCount();
    // Without rows the pause climbs from 30 by 25 to 205; three rows at once then lower it to 130.
    m_interval = WTAdaptInterval(m_interval, d, WTPlugLimits::kPollMinMs, WTPlugLimits::kPollMaxMs,
                                 WTPlugLimits::kPollStepMs);
    m_source.AddRows(d);
    return d;
}

int WTPlugRecThread::Entry()
{
    while (!TestDestroy()) {
        PollOnce();
        for (int slept = 0; slept < m_interval && !TestDestroy(); slept += kSliceMs)
            wxMilliSleep(kSliceMs);
    }
    // Fetches the rows written since the last pass.
    m_source.AddRows(m_shm.PollRecordCount());
    return 0;
}

} // namespace ovk
