#pragma once

#include <atomic>
#include <mutex>

namespace ovk {

// One end of a plug-in connection: a plain POSIX stream socket with the send lock that keeps
// frames whole when several threads send (the GUI and the acquisition thread both do).
// Reading is left to one thread per connection.
class WTSocket
{
public:
    WTSocket() = default;
    // Takes over the descriptor.
    explicit WTSocket(int fd) : m_fd(fd) {}
    WTSocket(const WTSocket&) = delete;
    WTSocket& operator=(const WTSocket&) = delete;
    ~WTSocket();

    // A connection to the loopback interface on that port; false when it cannot be made.
    bool ConnectLoopback(int port);

    int GetFd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // False once the peer has gone or a transfer found the connection broken.
    bool IsConnected() const { return m_fd >= 0 && m_connected; }
    void MarkDisconnected() { m_connected = false; }

    // Ends both directions so that a thread blocked in a transfer returns, but keeps the
    // descriptor (closing it under another thread's feet could hand the number to a new
    // file). Close after the reader has finished.
    void Shutdown();
    void Close();

    std::mutex& GetSendLock() { return m_sendLock; }

private:
    int m_fd = -1;
    std::atomic<bool> m_connected{true};
    std::mutex m_sendLock;
};

// A listening socket on the loopback interface; port 0 picks a free one.
class WTLoopbackListener
{
public:
    WTLoopbackListener() = default;
    WTLoopbackListener(const WTLoopbackListener&) = delete;
    WTLoopbackListener& operator=(const WTLoopbackListener&) = delete;
    ~WTLoopbackListener();

    bool Listen(int port);
    int GetPort() const { return m_port; }
    int GetFd() const { return m_fd; }
    // The accepted descriptor, -1 on failure. Blocks.
    int Accept();
    void Close();

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace ovk
