#include "controller/core/WTCtrlPluginThread.h"

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPluginConnection.h"
#include "core/WTMessage.h"

#include <poll.h>

#include <wx/intl.h>

namespace ovk {

WTCtrlPluginThread::WTCtrlPluginThread(WTPluginConnection& connection, wxEvtHandler* target)
    : m_connection(connection), m_target(target)
{
}

WTCtrlPluginThread::~WTCtrlPluginThread()
{
    Stop();
}

int WTCtrlPluginThread::Entry()
{
    WTSocket& socket = m_connection.socket;
    wxString reason;
    while (!TestDestroy() && socket.IsConnected()) {
        pollfd p{socket.GetFd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, PollMs);
        if (ready <= 0)
            continue; // idle, or interrupted
        auto message = std::make_unique<WTMessage>();
        if (!WTReceiveMessage(socket, *message)) {
            if (socket.IsConnected()) {
                // Bytes had come, so a frame had begun and then broke off.
                socket.MarkDisconnected();
                reason = _("a message broke off");
            } else {
                reason = _("the connection was closed or sent an invalid message");
            }
            break;
        }
        WTEvent event(WTEVT_PLUGIN_MESSAGE);
        event.SetInt(m_connection.number);
        event.SetClientData(message.release());
        m_target->AddPendingEvent(event);
    }
    if (!TestDestroy()) {
        if (reason.empty())
            reason = _("the connection was closed");
        WTEvent event(WTEVT_PLUGIN_GONE);
        event.SetInt(m_connection.number);
        event.SetString(reason);
        m_target->AddPendingEvent(event);
    }
    return 0;
}

} // namespace ovk
