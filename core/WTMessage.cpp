#include "core/WTMessage.h"

#include "core/WTRequest.h"
#include "core/WTSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <wx/translation.h>

namespace ovk {

namespace {

std::atomic<WTSecondsClock> g_clock{nullptr};

int64_t Now()
{
    const WTSecondsClock clock = g_clock.load(std::memory_order_relaxed);
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

// The "sleep 50 ms" after a would-block report, as a wait for readiness that ends early when
// the socket can go on: the same bound, without holding back a connection that is ready.
void WaitRetry(int fd, short events)
{
    pollfd p{fd, events, 0};
    poll(&p, 1, WTTransferRetryMs);
}

bool WouldBlock(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The transfer loop of one part. `begun` is the clock reading at which earlier bytes of the
// same part went out, or -1 when none have: the part's time limit runs from its first byte.
// `frameOnWire`: earlier parts of the same frame went out. A frame given up after any of its
// bytes left marks the connection broken: the peer would take the next frame's bytes for the
// rest of this one, and the stream can never find a frame boundary again.
bool WriteAllSince(WTSocket& socket, const void* buffer, size_t n, int64_t begun, bool frameOnWire = false)
{
    bool started = begun >= 0;
    int64_t start = started ? begun : Now();
    size_t written = 0;
    if (n == 0)
        return true;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (written < n) {
        if (!socket.IsConnected())
            return false;
        if (Now() - start > WTWriteSeconds) {
            if (started || frameOnWire)
                socket.MarkDisconnected();
            return false;
        }
        const ssize_t k =
            ::send(socket.GetFd(), p + written, n - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0) {
            if (!started)
                start = Now();
            started = true;
            written += static_cast<size_t>(k);
            continue;
        }
        const int err = errno;
        if (k < 0 && WouldBlock(err)) {
            WaitRetry(socket.GetFd(), POLLOUT);
            continue;
        }
        // Broken pipe, reset, a closed descriptor: the connection is gone.
        socket.MarkDisconnected();
        return false;
    }
    return true;
}

bool SendFrameLocked(WTSocket& socket, const WTMessage& message)
{
    uint8_t head[12];
    PutLE32(head, WTFRAME_START_MARKER);
    PutLE32(head + 4, static_cast<uint32_t>(message.GetType()));
    PutLE32(head + 8, static_cast<uint32_t>(message.GetLength()));
    uint8_t tail[4];
    PutLE32(tail, WTFRAME_END_MARKER);
    struct Part
    {
        const uint8_t* data;
        size_t size;
    };
    const Part parts[5] = {{head, 4},
                           {head + 4, 4},
                           {head + 8, 4},
                           {message.GetData(), static_cast<size_t>(message.GetLength())},
                           {tail, 4}};
    if (!socket.IsConnected())
        return false;
    // The five parts leave in one call, so a small frame travels as one segment instead of
    // five. The bytes on the wire are the same; whatever that call leaves goes out with each
    // part's own loop and clock.
    iovec vectors[5];
    int used = 0;
    for (const Part& p : parts)
        if (p.size > 0)
            vectors[used++] = {const_cast<uint8_t*>(p.data), p.size};
    msghdr header{};
    header.msg_iov = vectors;
    header.msg_iovlen = static_cast<size_t>(used);
    const int64_t begun = Now();
    ssize_t sent = ::sendmsg(socket.GetFd(), &header, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
        if (!WouldBlock(errno)) {
            // Broken pipe, reset, a closed descriptor: the connection is gone.
            socket.MarkDisconnected();
            return false;
        }
        sent = 0;
    }
    size_t done = static_cast<size_t>(sent);
    bool onWire = sent > 0;
    for (const Part& p : parts) {
        const size_t skip = std::min(done, p.size);
        done -= skip;
        if (skip >= p.size)
            continue;
        if (!WriteAllSince(socket, p.data + skip, p.size - skip, skip > 0 ? begun : -1, onWire))
            return false;
        onWire = true;
    }
    return true;
}
} // namespace

void WTSetFramingClock(WTSecondsClock clock)
{
    g_clock.store(clock);
}

WTMessage::WTMessage(int32_t type, const void* payload, size_t length) : m_type(type)
{
    SetPayload(payload, length);
}

WTMessage::WTMessage(const WTMessage& other) : m_type(other.m_type)
{
    SetPayload(other.m_data, static_cast<size_t>(other.m_length));
}

WTMessage& WTMessage::operator=(const WTMessage& other)
{
    if (this != &other) {
        m_type = other.m_type;
        SetPayload(other.m_data, static_cast<size_t>(other.m_length));
    }
    return *this;
}

WTMessage::WTMessage(WTMessage&& other) noexcept
    : m_type(other.m_type), m_length(other.m_length), m_data(other.m_data),
      m_capacity(other.m_capacity)
{
    other.m_length = 0;
    other.m_data = nullptr;
    other.m_capacity = 0;
}

WTMessage& WTMessage::operator=(WTMessage&& other) noexcept
{
    if (this != &other) {
        Release();
        m_type = other.m_type;
        m_length = other.m_length;
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        other.m_length = 0;
        other.m_data = nullptr;
        other.m_capacity = 0;
    }
    return *this;
}

void WTMessage::Release()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void WTMessage::Reserve(size_t total)
{
    if (total > static_cast<size_t>(WTMaxPayloadLength))
        throw std::length_error("plug-in message payload too large");
    if (total <= m_capacity)
        return;
    const size_t capacity = std::max(total, std::min<size_t>(m_capacity * 2, WTMaxPayloadLength));
    auto* bigger = new uint8_t[capacity];
    if (m_length > 0)
        std::memcpy(bigger, m_data, static_cast<size_t>(m_length));
    delete[] m_data;
    m_data = bigger;
    m_capacity = capacity;
}

void WTMessage::SetPayload(const void* payload, size_t length)
{
    if (payload == m_data && length == static_cast<size_t>(m_length))
        return;
    const auto* src = static_cast<const uint8_t*>(payload);
    if (length > 0 && m_data && src >= m_data && src < m_data + m_length) {
        // A part of our own payload: move it to the front instead of reading freed memory.
        std::memmove(m_data, src, length);
        m_length = static_cast<int32_t>(length);
        return;
    }
    Release();
    AppendBytes(payload, length);
}

void WTMessage::AppendBytes(const void* bytes, size_t n)
{
    if (n == 0)
        return;
    const auto* src = static_cast<const uint8_t*>(bytes);
    // Bytes from our own buffer must be found again after Reserve has moved it.
    const bool own = m_data && src >= m_data && src < m_data + m_length;
    const size_t ownOffset = own ? static_cast<size_t>(src - m_data) : 0;
    Reserve(static_cast<size_t>(m_length) + n);
    if (own)
        src = m_data + ownOffset;
    std::memmove(m_data + m_length, src, n);
    m_length += static_cast<int32_t>(n);
}

void WTMessage::AppendInt32(int32_t value)
{
    uint8_t b[4];
    PutLE32(b, static_cast<uint32_t>(value));
    AppendBytes(b, 4);
}

void WTMessage::AppendText(std::string_view text)
{
    // A NUL inside would end the text early on the other side; the text ends there here too.
    const size_t n = std::min(text.size(), text.find('\0'));
    AppendBytes(text.data(), n);
    const char nul = '\0';
    AppendBytes(&nul, 1);
}

void WTMessage::AppendRecord(const WTRequest& request)
{
    WTRequestRecord record;
    request.ToRecord(record);
    AppendBytes(&record, sizeof record);
}

bool WTMessage::ReadInt32(size_t offset, int32_t& value) const
{
    if (offset > static_cast<size_t>(m_length) || static_cast<size_t>(m_length) - offset < 4)
        return false;
    value = static_cast<int32_t>(GetLE32(m_data + offset));
    return true;
}

bool WTMessage::ReadText(size_t& offset, std::string& text) const
{
    if (offset >= static_cast<size_t>(m_length))
        return false;
    const auto* begin = m_data + offset;
    const auto* nul = static_cast<const uint8_t*>(
        std::memchr(begin, '\0', static_cast<size_t>(m_length) - offset));
    if (!nul)
        return false;
    text.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(nul - begin));
    offset += static_cast<size_t>(nul - begin) + 1;
    return true;
}

bool WTMessage::ReadRecord(size_t offset, WTRequest& request) const
{
    if (offset > static_cast<size_t>(m_length) ||
        static_cast<size_t>(m_length) - offset < sizeof(WTRequestRecord))
        return false;
    WTRequestRecord record;
    std::memcpy(&record, m_data + offset, sizeof record);
    request.FromRecord(record);
    return true;
}

bool WTMessage::ReadRecordChecked(size_t offset, WTRequest& request, wxString* why) const
{
    if (offset > static_cast<size_t>(m_length) ||
        static_cast<size_t>(m_length) - offset < sizeof(WTRequestRecord)) {
        if (why)
            *why = "the message ends inside a request record";
        return false;
    }
    WTRequestRecord record;
    std::memcpy(&record, m_data + offset, sizeof record);
    return request.FromRecordChecked(record, why);
}

namespace {

// How one read-all ended; `got` tells a time-out before the part's first byte from one after.
enum class ReadEnd { Done, TimedOut, PeerClosed, Broken };

ReadEnd ReadPart(WTSocket& socket, void* buffer, size_t n, size_t& got)
{
    int64_t start = Now();
    got = 0;
    if (n == 0)
        return ReadEnd::Done;
    auto* p = static_cast<uint8_t*>(buffer);
    while (got < n) {
        if (!socket.IsConnected())
            return ReadEnd::Broken;
        const int64_t elapsed = Now() - start;
        if (got == 0 && elapsed >= WTReadFirstByteSeconds)
            return ReadEnd::TimedOut;
        if (got > 0 && elapsed > WTReadRestSeconds)
            return ReadEnd::TimedOut;
        const ssize_t k = ::recv(socket.GetFd(), p + got, n - got, MSG_DONTWAIT);
        if (k > 0) {
            if (got == 0)
                start = Now();
            got += static_cast<size_t>(k);
            continue;
        }
        if (k == 0) { // orderly shut-down by the peer
            socket.MarkDisconnected();
            return ReadEnd::PeerClosed;
        }
        const int err = errno;
        if (WouldBlock(err)) {
            WaitRetry(socket.GetFd(), POLLIN);
            continue;
        }
        socket.MarkDisconnected();
        return ReadEnd::Broken;
    }
    return ReadEnd::Done;
}

// One part of a frame. Once the frame has begun (`begun`, or a byte of this part came), any
// failure leaves the stream at an unknown place inside it: the connection is ended, so that
// no later receive takes the rest of this frame for the start of another.
WTReceiveStatus ReceivePart(WTSocket& socket, void* buffer, size_t n, bool& begun)
{
    size_t got = 0;
    const ReadEnd end = ReadPart(socket, buffer, n, got);
    const bool inFrame = begun || got > 0;
    begun = inFrame;
    switch (end) {
    case ReadEnd::Done:
        return WTReceiveStatus::Received;
    case ReadEnd::PeerClosed:
        return WTReceiveStatus::PeerClosed;
    case ReadEnd::Broken:
        return WTReceiveStatus::ConnectionError;
    case ReadEnd::TimedOut:
        break;
    }
    if (!inFrame)
        return WTReceiveStatus::Idle;
    socket.MarkDisconnected();
    return WTReceiveStatus::TimedOutInFrame;
}

} // namespace

const char* WTReceiveStatusText(WTReceiveStatus status)
{
    switch (status) {
    case WTReceiveStatus::Received:
        return wxTRANSLATE("a message was received");
    case WTReceiveStatus::Idle:
        return wxTRANSLATE("no message arrived in time");
    case WTReceiveStatus::PeerClosed:
        return wxTRANSLATE("the other side closed the connection");
    case WTReceiveStatus::TimedOutInFrame:
        return wxTRANSLATE("a message stopped arriving part-way");
    case WTReceiveStatus::LengthOutOfRange:
        return wxTRANSLATE("a message announced a length above the limit");
    case WTReceiveStatus::ConnectionError:
        break;
    }
    return wxTRANSLATE("the connection is broken");
}

bool WTSendMessage(WTSocket& socket, const WTMessage& message)
{
    std::lock_guard<std::mutex> lock(socket.GetSendLock());
    return SendFrameLocked(socket, message);
}

bool WTSendMessageType(WTSocket& socket, int32_t type)
{
    return WTSendMessage(socket, WTMessage(type));
}

WTReceiveStatus WTReceiveFrame(WTSocket& socket, WTMessage& message)
{
    message.Release();
    message.m_type = 0;
    bool begun = false;
    uint8_t word[4];
    // The start marker is read, not compared.
    WTReceiveStatus status = ReceivePart(socket, word, 4, begun);
    if (status != WTReceiveStatus::Received)
        return status;
    if ((status = ReceivePart(socket, word, 4, begun)) != WTReceiveStatus::Received)
        return status;
    const auto type = static_cast<int32_t>(GetLE32(word));
    if ((status = ReceivePart(socket, word, 4, begun)) != WTReceiveStatus::Received)
        return status;
    const auto length = static_cast<int32_t>(GetLE32(word));
    if (length < 0 || length > WTMaxPayloadLength) {
        // Nothing is allocated for it, and the payload cannot be skipped safely: the stream
        // cannot get back to a frame boundary.
        socket.MarkDisconnected();
        return WTReceiveStatus::LengthOutOfRange;
    }
    if (length > 0) {
        auto* buffer = new uint8_t[static_cast<size_t>(length)];
        if ((status = ReceivePart(socket, buffer, static_cast<size_t>(length), begun)) !=
            WTReceiveStatus::Received) {
            delete[] buffer;
            return status;
        }
        message.m_data = buffer;
        message.m_length = length;
        message.m_capacity = static_cast<size_t>(length);
    }
    // The end marker, not compared either.
    if ((status = ReceivePart(socket, word, 4, begun)) != WTReceiveStatus::Received) {
        message.Release();
        return status;
    }
    message.m_type = type;
    return WTReceiveStatus::Received;
}

bool WTReceiveMessage(WTSocket& socket, WTMessage& message)
{
    return WTReceiveFrame(socket, message) == WTReceiveStatus::Received;
}

} // namespace ovk
