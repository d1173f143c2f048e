#pragma once

#include "plugin/framework/WTPlugThread.h"

namespace ovk {

class WTPlugRecSrc;
class wxSHMBase;

// Follows a recording the controller is still writing: reads the row-count word of the
// shared memory and raises the source's row count, pausing 30 to 205 ms by how fast rows
// come.
class WTPlugRecThread : public WTPlugThread
{
public:
    // The block must be mapped with the record counter attached.
    WTPlugRecThread(wxSHMBase& shm, WTPlugRecSrc& source);
    ~WTPlugRecThread() override;

    static bool CanRun(const wxSHMBase& shm);

    int GetInterval() const { return m_interval; }

    // One pass without the sleep; returns the rows found (for the thread and its tests).
    int PollOnce();

protected:
    int Entry() override;

private:
    wxSHMBase& m_shm;
    WTPlugRecSrc& m_source;
    int m_interval;
};

} // namespace ovk
