#pragma once

#include "core/WTMessage.h"
#include "core/WTSocket.h"

#include <functional>

#include <wx/evtloopsrc.h>

namespace ovk {

// The plug-in's one connection to the controller: the socket, and its notifications on the
// GUI thread (input waiting, connection lost) through the toolkit's event loop, which watches
// the descriptor in every loop, nested ones included. Reads never block: a frame is read only
// once its first byte is there, and the framing gives up on a peer that stalls inside one.
class WTPlugLink : public wxEventLoopSourceHandler
{
public:
    enum class Notice { Input, Lost };
    using Handler = std::function<void(Notice)>;

    WTPlugLink() = default;
    ~WTPlugLink() override;
    WTPlugLink(const WTPlugLink&) = delete;
    WTPlugLink& operator=(const WTPlugLink&) = delete;

    bool Connect(int port);
    void Close();

    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    // Switches the notifications on or off (off while a synchronous wait reads the socket).
    void SetNotify(bool on);
    bool IsNotifying() const { return m_source != nullptr; }

    // 1 when a byte waits, 0 when none is there yet, -1 when the connection is gone.
    int Peek();
    bool IsConnected() const { return m_socket.IsConnected(); }

    bool Send(const WTMessage& message);
    bool SendType(int32_t type);
    bool Receive(WTMessage& message);

    WTSocket& GetSocket() { return m_socket; }

    void OnReadWaiting() override;
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override;

private:
    void Notify(Notice notice);

    WTSocket m_socket;
    wxEventLoopSource* m_source = nullptr;
    Handler m_handler;
};

} // namespace ovk
