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

wxString WTCtrlPluginThread::DescribeEnd(WTReceiveStatus status, int32_t lastType, bool sendFailed)
{
    // A peer that went (it ended, was killed, or its connection was cut) is told in the words
    // of the person who sees it go; the last message's type tells that person nothing.
    if (status == WTReceiveStatus::PeerClosed || status == WTReceiveStatus::ConnectionError)
        return _("it ended or its connection broke");
    // A broken frame is a fault of the plug-in's: the failed transfer, and the last frame that
    // came whole, so that its author can find where the stream went wrong.
    wxString why = wxGetTranslation(WTReceiveStatusText(status));
    if (sendFailed)
        why = wxString::Format(_("%s, after a message to it could not be sent"), why);
    if (lastType == 0)
        return wxString::Format(_("%s, before it sent a whole message"), why);
    return wxString::Format(_("%s, after a whole message of type %d"), why, lastType);
}

int WTCtrlPluginThread::Entry()
{
    WTSocket& socket = m_connection.socket;
    wxString reason;
    const auto connected = std::chrono::steady_clock::now();
    // The name is taken on the GUI thread, which may be held up (a modal box): a name that
    // has been passed on counts as given, or a slow GUI would cost a plug-in its connection.
    bool namePassedOn = false;
    int32_t lastType = 0;
    const auto stop = [this, &socket] { return TestDestroy() || !socket.IsConnected(); };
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
        // A full queue is not read from: the peer's sends wait in TCP, not in our memory.
        if (!m_connection.WaitForRoom(stop, PollMs))
            break;
        pollfd p{socket.GetFd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, PollMs);
        if (ready <= 0)
            continue; // idle, or interrupted
        auto message = std::make_unique<WTMessage>();
        const WTReceiveStatus status = WTReceiveFrame(socket, *message);
        if (status == WTReceiveStatus::Idle)
            continue; // nothing of a frame came after all: the connection is as it was
        if (status != WTReceiveStatus::Received) {
            socket.MarkDisconnected();
            reason = DescribeEnd(status, lastType, m_connection.HasSendFailed());
            break;
        }
        lastType = message->GetType();
        if (lastType == WTPROTOCOL_HELLO)
            namePassedOn = true;
        m_connection.FramePassedOn(static_cast<size_t>(message->GetLength()));
        WTEvent event(WTEVT_PLUGIN_MESSAGE);
        event.SetInt(m_connection.number);
        event.SetClientData(message.release());
        m_target->AddPendingEvent(event);
    }
    if (!TestDestroy()) {
        if (m_connection.onEnd)
            m_connection.onEnd();
        if (reason.empty())
            reason = m_connection.HasSendFailed() ? wxString(_("a message to it could not be sent"))
                                                  : wxString(_("the connection was closed"));
        WTEvent event(WTEVT_PLUGIN_GONE);
        event.SetInt(m_connection.number);
        event.SetString(reason);
        m_target->AddPendingEvent(event);
    }
    return 0;
}

} // namespace ovk
