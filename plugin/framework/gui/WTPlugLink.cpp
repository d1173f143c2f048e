/*
 * Holds one loopback socket and tells a handler, from the event loop, when input waits or the
 * connection has ended. The loop calls OnReadWaiting or OnExceptionWaiting, Peek finds the
 * socket's state without consuming a byte, and Notify passes the result on; no frame is read on
 * this path. Watching begins only when SetNotify(true) is called on a connected socket.
 */
#include "plugin/framework/gui/WTPlugLink.h"

#include <wx/evtloop.h>

#include <cerrno>
#include <sys/socket.h>

namespace ovk {

WTPlugLink::~WTPlugLink()
{
    Close();
}

bool WTPlugLink::Connect(int port)
{
    Close();
    return m_socket.ConnectLoopback(port);
}

void WTPlugLink::Close()
{
    // The watch goes before the descriptor is closed, since the loop would otherwise watch a
    // number that the system may give to another file.
    SetNotify(false);
    m_socket.Close();
}

void WTPlugLink::SetNotify(bool on)
{
    if (on && !m_source && m_socket.IsOpen() && m_socket.IsConnected()) {
        m_source = wxEventLoopBase::AddSourceForFD(
            m_socket.GetFd(), this, wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION);
    } else if (!on && m_source) {
        delete m_source;
        m_source = nullptr;
    }
}

int WTPlugLink::Peek()
{
    if (!m_socket.IsOpen() || !m_socket.IsConnected())
        return -1;
    char byte;
    // MSG_PEEK leaves the byte in place for Receive, which needs the frame from its start.
    const ssize_t n = ::recv(m_socket.GetFd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return 1;
    if (n == 0) {
        m_socket.MarkDisconnected();
        return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    m_socket.MarkDisconnected();
    return -1;
}

bool WTPlugLink::Send(const WTMessage& message)
{
    return m_socket.IsOpen() && WTSendMessage(m_socket, message);
}

bool WTPlugLink::SendType(int32_t type)
{
    return m_socket.IsOpen() && WTSendMessageType(m_socket, type);
}

bool WTPlugLink::Receive(WTMessage& message)
{
    return m_socket.IsOpen() && WTReceiveMessage(m_socket, message);
}

void WTPlugLink::Notify(Notice notice)
{
    if (notice == Notice::Lost)
        SetNotify(false); // the descriptor stays readable (end of stream) for ever
    if (m_handler)
        m_handler(notice);
}

void WTPlugLink::OnReadWaiting()
{
    const int peek = Peek();
    if (peek > 0)
        Notify(Notice::Input);
    else if (peek < 0)
        Notify(Notice::Lost);
}

void WTPlugLink::OnExceptionWaiting()
{
    if (Peek() < 0)
        Notify(Notice::Lost);
}

} // namespace ovk
