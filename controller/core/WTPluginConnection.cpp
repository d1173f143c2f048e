/*
 * Carries one plug-in's traffic in both directions and owns the thread that reads from it. The
 * reader waits for room and counts each frame in, the GUI thread counts it out again, and both
 * counters are guarded by one mutex. Disconnect ends the reader before the socket is closed, also
 * on destruction.
 */
#include "controller/core/WTPluginConnection.h"

#include "controller/core/WTCtrlPluginThread.h"
#include "core/WTMessage.h"

#include <algorithm>
#include <chrono>

namespace ovk {

WTPluginConnection::WTPluginConnection(int32_t number, int fd) : number(number), socket(fd)
{
    name << number;
}

WTPluginConnection::~WTPluginConnection()
{
    Disconnect();
}

void WTPluginConnection::SetName(const wxString& pluginName)
{
    name = pluginName;
    name << " #" << number;
}

// A failure is remembered for good: nothing here resets the flag, even if a later send succeeds.
bool WTPluginConnection::Send(const WTMessage& message)
{
    if (WTSendMessage(socket, message))
        return true;
    m_sendFailed = true;
    return false;
}

bool WTPluginConnection::SendType(int32_t type)
{
    return Send(WTMessage(type));
}

// The caller must hold m_queueLock. Both counts must be below their limits: three frames that
// total 4 MiB already close the queue.
bool WTPluginConnection::HasRoomLocked() const
{
    return m_queuedFrames < kQueuedFrameLimit && m_queuedBytes < kQueuedByteLimit;
}

void WTPluginConnection::FramePassedOn(size_t bytes)
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    ++m_queuedFrames;
    m_queuedBytes += bytes;
}

void WTPluginConnection::FrameTaken(size_t bytes)
{
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        if (m_queuedFrames > 0)
            --m_queuedFrames;
        // The counter is unsigned, so the subtraction is capped; taking 10 bytes from 4 would
        // otherwise wrap to a huge count and block the reader.
        m_queuedBytes -= std::min(bytes, m_queuedBytes);
    }
    m_room.notify_all();
}

bool WTPluginConnection::WaitForRoom(const std::function<bool()>& stop, int stepMs)
{
    std::unique_lock<std::mutex> hold(m_queueLock);
    while (!HasRoomLocked()) {
        // The stop test may take other locks: not under this one.
        hold.unlock();
        if (stop())
            return false;
        hold.lock();
        // Room made while the lock was released is not missed, since the predicate is tested
        // before sleeping.
        m_room.wait_for(hold, std::chrono::milliseconds(stepMs), [this] { return HasRoomLocked(); });
    }
    return true;
}

size_t WTPluginConnection::GetQueuedFrames() const
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_queuedFrames;
}

size_t WTPluginConnection::GetQueuedBytes() const
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_queuedBytes;
}

bool WTPluginConnection::StartReader(wxEvtHandler* target)
{
    if (readerThread)
        return true;
    readerThread = new WTCtrlPluginThread(*this, target);
    // A thread that did not start is deleted and its pointer cleared, so Disconnect does not try
    // to stop it.
    if (readerThread->Run() != wxTHREAD_NO_ERROR) {
        delete readerThread;
        readerThread = nullptr;
        return false;
    }
    return true;
}

void WTPluginConnection::Disconnect()
{
    socket.Shutdown();
    if (readerThread) {
        readerThread->Stop();
        delete readerThread;
        readerThread = nullptr;
    }
    socket.Close();
}

} // namespace ovk
