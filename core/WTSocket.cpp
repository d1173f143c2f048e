/*
 * Makes TCP connections over the loopback interface, from either side. Both classes prepare a
 * descriptor in a local variable and store it in m_fd only once the steps that can fail have
 * succeeded, so a failed attempt leaves the object closed. ConnectLoopback and Listen first close
 * what the object held, and Accept hands its new descriptor to the caller, who must close it.
 */
#include "core/WTSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ovk {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Frames are small and answered at once: do not let Nagle hold back the end marker.
void NoDelay(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

WTSocket::~WTSocket()
{
    Close();
}

bool WTSocket::ConnectLoopback(int port)
{
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in a = Loopback(port);
    int rc;
    do
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(fd);
        return false;
    }
    NoDelay(fd);
    m_fd = fd;
    // Close above has cleared the flag, so it must be set again for IsConnected to hold.
    m_connected = true;
    return true;
}

void WTSocket::Shutdown()
{
    // Cleared before the shutdown, so that a thread woken by it already finds the connection
    // marked as ended.
    m_connected = false;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void WTSocket::Close()
{
    m_connected = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

WTLoopbackListener::~WTLoopbackListener()
{
    Close();
}

bool WTLoopbackListener::Listen(int port)
{
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Lets bind take a port that still has old connections in TIME_WAIT, as after a quick restart.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(port);
    socklen_t len = sizeof a;
    // A short backlog overflows in a burst of connections, and each one dropped waits for its
    // client's retries (a second, then three, then seven).
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0 || listen(fd, SOMAXCONN) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // getsockname has overwritten the address with the bound one, so after Listen(0) this is the
    // port the system chose.
    m_port = ntohs(a.sin_port);
    return true;
}

int WTLoopbackListener::Accept()
{
    if (m_fd < 0)
        return -1;
    int fd;
    do
        fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        NoDelay(fd);
    return fd;
}

void WTLoopbackListener::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_port = 0;
}

} // namespace ovk
