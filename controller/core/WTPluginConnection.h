#pragma once

// The controller's record of one connected plug-in. Fields only for now; the reader thread,
// SetName and the socket handling are added with the plug-in host.

#include "controller/core/WTRequestBlock.h"
#include "core/WTSocket.h"

#include <cstdint>
#include <memory>

#include <wx/string.h>

namespace ovk {

class WTCtrlPluginThread;

class WTPluginConnection
{
public:
    WTPluginConnection(int32_t number, int fd) : number(number), socket(fd)
    {
        name << number;
    }
    WTPluginConnection(const WTPluginConnection&) = delete;
    WTPluginConnection& operator=(const WTPluginConnection&) = delete;

    int32_t number;                // 1001 for the first plug-in of a run; never reused
    wxString name;                 // the number until the plug-in names itself
    int32_t maxValues = 0;         // message 10
    WTPluginRequestList requests;  // what the plug-in receives, pointing into the request list
    bool stopAcknowledged = true;
    bool closeAcknowledged = true;
    bool configAcknowledged = true;
    bool closeRequested = false;
    WTSocket socket;
    int32_t resultCode = 0;        // of the plug-in's last request, reported by message 6
    WTCtrlPluginThread* readerThread = nullptr; // owned
};

} // namespace ovk
