#pragma once
// Bytes written to a test peer's socket as they stand, outside any framing (half a frame, a
// frame a byte at a time): all of them, waiting while the socket is full. Header-only.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace ovk::test {

inline bool SendRawBytes(int fd, const void* bytes, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
        } else if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // A peer that never reads fails the test by its own limit, not here.
            pollfd w{fd, POLLOUT, 0};
            ::poll(&w, 1, 1000);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace ovk::test
