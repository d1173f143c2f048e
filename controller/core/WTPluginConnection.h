#pragma once

// The controller's record of one connected plug-in: its number, its name, its share of the
// request list, its acknowledgement state, its socket and its reader thread.

#include "controller/core/WTAnswerClock.h"
#include "controller/core/WTRequestBlock.h"
#include "core/WTSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <wx/string.h>

class wxEvtHandler;

namespace ovk {

class WTCtrlPluginThread;
class WTMessage;

class WTPluginConnection
{
public:
    WTPluginConnection(int32_t number, int fd);
    WTPluginConnection(const WTPluginConnection&) = delete;
    WTPluginConnection& operator=(const WTPluginConnection&) = delete;
    // Disconnects first.
    ~WTPluginConnection();

    // The plug-in's answer to the greeting: "<name> #<number>".
    void SetName(const wxString& pluginName);

    // Sends are whole frames under the socket's send lock; false when the frame did not go.
    bool Send(const WTMessage& message);
    bool SendType(int32_t type);

    // Starts the reader thread that posts every received frame to target.
    bool StartReader(wxEvtHandler* target);

    // What a peer can send faster than the GUI thread handles it costs a bounded amount: the
    // reader passes a frame on only while fewer than kQueuedFrameLimit frames, or fewer than
    // kQueuedByteLimit bytes of them, wait for the GUI thread. While the queue is full the
    // socket is not read, so TCP holds the sender back.
    static constexpr size_t kQueuedFrameLimit = 256;
    static constexpr size_t kQueuedByteLimit = 4 * 1024 * 1024;
    // Reader: a frame of `bytes` payload bytes is on its way to the GUI thread.
    void FramePassedOn(size_t bytes);
    // GUI thread: that frame has been taken up (handled or dropped).
    void FrameTaken(size_t bytes);
    // Reader: waits until the queue has room; false as soon as `stop` holds (looked at every
    // step ms while waiting) without room.
    bool WaitForRoom(const std::function<bool()>& stop, int stepMs);
    size_t GetQueuedFrames() const;
    size_t GetQueuedBytes() const;
    // The send of a frame to it failed (any thread): its reader names this as the reason.
    bool HasSendFailed() const { return m_sendFailed.load(); }
    // Shuts the socket down so that the reader returns, waits for the reader, and only then
    // closes the descriptor (closed earlier, its number could go to a new file under the
    // reader's feet). Safe to call twice.
    void Disconnect();

    int32_t number;                // 1001 for the first plug-in of a run; never reused
    wxString name;                 // the number until the plug-in names itself
    int32_t maxValues = 0;         // message 10
    WTPluginRequestList requests;  // what the plug-in receives, pointing into the request list
    bool stopAcknowledged = true;
    bool closeAcknowledged = true;
    bool configAcknowledged = true;
    // When each of the three answers was last asked for (WTPluginHost::Ask), for the watchdog.
    WTAskStamp stopAsked, closeAsked, configAsked;
    bool closeRequested = false;
    // Set on the GUI thread when the plug-in has sent its name; until then run control neither
    // stops nor waits for it, and its reader gives up on it after a while.
    std::atomic<bool> greeted{false};
    // It holds one of the server's places for connections waiting for their name (GUI thread).
    bool holdsUnnamedPlace = false;
    WTSocket socket;
    int32_t resultCode = 0;        // of the plug-in's last request, reported by message 6
    // Its semaphore pair in the current run, -1 without one; its reader reads it when the
    // connection ends.
    std::atomic<int32_t> pair{-1};
    // Run by the reader the moment the connection ends, before the GUI thread hears of it:
    // the writer stops waiting for a plug-in that went without waiting for the window.
    std::function<void()> onEnd;
    // The cycles of its pair the writer has counted as missed when last looked at, and the
    // count at which the episode of falling behind that is being watched began (-1: none).
    int32_t watchedPair = -1;
    uint64_t missedSeen = 0;
    int64_t episodeFrom = -1;
    int64_t episodeStartMs = 0;
    int64_t lastMissMs = 0;
    WTCtrlPluginThread* readerThread = nullptr; // owned

private:
    bool HasRoomLocked() const;

    mutable std::mutex m_queueLock;
    std::condition_variable m_room;
    size_t m_queuedFrames = 0;
    size_t m_queuedBytes = 0;
    std::atomic<bool> m_sendFailed{false};
};

} // namespace ovk
