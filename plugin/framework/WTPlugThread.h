#pragma once

#include "core/WTThread.h"

#include <atomic>

namespace ovk {

// A plug-in's reader thread. Stop sets the flag, lets the subclass wake a body that waits
// (Wake), and returns only once the body has ended.
class WTPlugThread : public WTThread
{
public:
    ~WTPlugThread() override;

    void Stop();

protected:
    bool TestDestroy() override;
    // Called by Stop after the flag is set, before waiting for the body.
    virtual void Wake() {}

private:
    std::atomic<bool> m_stopping{false};
};

} // namespace ovk
