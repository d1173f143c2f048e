#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ovk {

// Puts a growing recording's rows on the disk (fdatasync) on a thread of its own, so that the
// thread appending the rows, the acquisition thread, never waits for the disk: on a machine
// whose disk is busy one sync can take seconds, and every plug-in that follows the recording
// would stand still for them. One sync runs at a time; a request while one runs is taken up
// after it. The descriptor stays the owner's; the syncer is destroyed before it is closed.
class WTRecordSyncer
{
public:
    explicit WTRecordSyncer(int fd);
    // Waits for a sync in progress.
    ~WTRecordSyncer();
    WTRecordSyncer(const WTRecordSyncer&) = delete;
    WTRecordSyncer& operator=(const WTRecordSyncer&) = delete;

    void Request();
    // The error number of the first sync that failed since the last call; 0 when none did.
    int TakeError();

private:
    void Run();

    const int m_fd;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    int m_error = 0;
    std::thread m_thread;
};

} // namespace ovk
