#include "controller/core/WTCtrlPluginThread.h"

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPluginConnection.h"
#include "core/WTMessage.h"

#include <poll.h>

#include <atomic>
#include <chrono>

#include <wx/intl.h>

namespace ovk {

namespace {

std::atomic<int> s_nameLimitMs{0};

} // namespace

void WTCtrlPluginThread::SetNameLimitMsForTest(int ms)
{
    s_nameLimitMs = ms;
}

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
    const auto connected = std::chrono::steady_clock::now();
    // The name is taken on the GUI thread, which may be held up (a modal box): a name that
    // has been passed on counts as given, or a slow GUI would cost a plug-in its connection.
    bool namePassedOn = false;
    while (!TestDestroy() && socket.IsConnected()) {
        // Looked at on every round: a test shortens it for connections already waiting.
        const int limitMs = s_nameLimitMs > 0 ? s_nameLimitMs.load() : NameLimitMs;
        if (!namePassedOn && !m_connection.greeted &&
            std::chrono::steady_clock::now() - connected > std::chrono::milliseconds(limitMs)) {
            socket.MarkDisconnected();
            reason = wxString::Format(_("it did not send its name within %d seconds"),
                                      (limitMs + 999) / 1000);
            break;
        }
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
        if (message->GetType() == WTPROTOCOL_HELLO)
            namePassedOn = true;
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
