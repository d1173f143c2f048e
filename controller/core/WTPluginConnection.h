#pragma once

// The controller's record of one connected plug-in: its number, its name, its share of the
// request list, its acknowledgement state, its socket and its reader thread.

#include "controller/core/WTRequestBlock.h"
#include "core/WTSocket.h"

#include <atomic>
#include <cstdint>
#include <memory>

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
    bool closeRequested = false;
    // Set on the GUI thread when the plug-in has sent its name; until then run control neither
    // stops nor waits for it, and its reader gives up on it after a while.
    std::atomic<bool> greeted{false};
    // It holds one of the server's places for connections waiting for their name (GUI thread).
    bool holdsUnnamedPlace = false;
    WTSocket socket;
    int32_t resultCode = 0;        // of the plug-in's last request, reported by message 6
    int32_t pair = -1;             // its semaphore pair in the current run, -1 without one
    // The cycles of its pair the writer has counted as missed when last looked at, and the
    // count at which the episode of falling behind that is being watched began (-1: none).
    int32_t watchedPair = -1;
    uint64_t missedSeen = 0;
    int64_t episodeFrom = -1;
    int64_t episodeStartMs = 0;
    int64_t lastMissMs = 0;
    WTCtrlPluginThread* readerThread = nullptr; // owned
};

} // namespace ovk
