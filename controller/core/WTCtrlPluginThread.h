#pragma once

#include "core/WTMessage.h"
#include "core/WTThread.h"

#include <algorithm>
#include <cstdint>

#include <wx/string.h>

class wxEvtHandler;

namespace ovk {

class WTPluginConnection;

// The reader of one plug-in connection: every frame becomes a WTEVT_PLUGIN_MESSAGE event whose
// int is the plug-in's number and whose client data is a heap WTMessage that the GUI thread's
// handler owns. It waits for the first byte of a frame in short polls (so a stop is seen
// quickly and an idle connection is no error); once a frame has begun, a receive that fails
// leaves the stream at an unknown place, so the connection is dropped. While the connection's
// queue of frames for the GUI thread is full it does not read (WTPluginConnection). When the
// connection ends other than by Stop, a WTEVT_PLUGIN_GONE event says so and why (the failed
// transfer and the last whole frame).
class WTCtrlPluginThread : public WTThread
{
public:
    // How long one wait for the next frame's first byte lasts before the stop flag is looked
    // at again.
    static constexpr int PollMs = 50;
    // How long a new connection may take to send its name (message 13). A connection that
    // has not named itself by then is closed, so idle or trickling peers do not pile up. A
    // real plug-in names itself only once its window is built: four of them started at once
    // on a busy two-core machine took longer than one frame's slowest step (5 s), and a
    // plug-in the user started was dropped; so the limit is well above what a start takes.
    static constexpr int NameLimitMs = 30000;
    // Tests shorten the limit, also for connections already waiting; 0 goes back to
    // NameLimitMs.
    static void SetNameLimitMsForTest(int ms);

    WTCtrlPluginThread(WTPluginConnection& connection, wxEvtHandler* target);
    ~WTCtrlPluginThread() override;

    // The reason a GONE event carries for a receive that ended the connection.
    static wxString DescribeEnd(WTReceiveStatus status, int32_t lastType, bool sendFailed);

protected:
    int Entry() override;

private:
    WTPluginConnection& m_connection;
    wxEvtHandler* m_target;
};

} // namespace ovk
