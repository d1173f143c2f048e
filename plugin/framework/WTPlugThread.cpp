#include "plugin/framework/WTPlugThread.h"

namespace ovk {

WTPlugThread::~WTPlugThread()
{
    // Subclasses stop in their own destructor; this only covers a thread that never ran.
    WTThread::Stop();
}

void WTPlugThread::Stop()
{
    m_stopping = true;
    Wake();
    WTThread::Stop();
}

bool WTPlugThread::TestDestroy()
{
    return m_stopping.load() || WTThread::TestDestroy();
}

} // namespace ovk
