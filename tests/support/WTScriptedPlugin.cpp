#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTRawSend.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

namespace ovk::test {

bool WTScriptedPlugin::Connect(int port)
{
    return m_socket.ConnectLoopback(port);
}

bool WTScriptedPlugin::Greet(const std::string& name)
{
    WTMessage hello;
    if (!WaitFor(WTPROTOCOL_HELLO, &hello) || !hello.ReadInt32(0, number) || !hello.ReadInt32(4, restricted))
        return false;
    WTMessage next;
    if (!Receive(next))
        return false;
    source = next.GetType();
    if (name.empty())
        return true;
    WTMessage answer(WTPROTOCOL_HELLO);
    answer.AppendText(name);
    return Send(answer);
}

bool WTScriptedPlugin::Send(int32_t type)
{
    return WTSendMessageType(m_socket, type);
}

bool WTScriptedPlugin::Send(const WTMessage& message)
{
    return WTSendMessage(m_socket, message);
}

bool WTScriptedPlugin::SendRaw(const void* bytes, size_t n)
{
    return test::SendRawBytes(m_socket.GetFd(), bytes, n);
}

bool WTScriptedPlugin::Receive(WTMessage& message, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_socket.IsConnected()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{m_socket.GetFd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        if (WTReceiveMessage(m_socket, message)) {
            m_seen.push_back(message.GetType());
            return true;
        }
        if (m_socket.IsConnected())
            return false; // a frame that broke off
    }
    return false;
}

bool WTScriptedPlugin::WaitFor(int32_t type, WTMessage* message, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    WTMessage m;
    while (std::chrono::steady_clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (!Receive(m, static_cast<int>(left)))
            return false;
        if (m.GetType() == type) {
            if (message)
                *message = std::move(m);
            return true;
        }
    }
    return false;
}

bool WTScriptedPlugin::WaitClosed(int ms)
{
    WTMessage m;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_socket.IsConnected() && std::chrono::steady_clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        Receive(m, static_cast<int>(left));
    }
    return !m_socket.IsConnected();
}

int32_t WTScriptedPlugin::Status()
{
    WTMessage answer;
    int32_t code = -1;
    if (Send(WTPROTOCOL_STATUS) && WaitFor(WTPROTOCOL_STATUS, &answer))
        answer.ReadInt32(0, code);
    return code;
}

std::vector<int32_t> WTScriptedPlugin::TakeSeen()
{
    std::vector<int32_t> seen;
    seen.swap(m_seen);
    return seen;
}

} // namespace ovk::test
