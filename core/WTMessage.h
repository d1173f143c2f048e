#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class wxString;

namespace ovk {

class WTRequest;
class WTSocket;

// Message types of the plug-in protocol. Several numbers mean one thing from the controller
// and another from the plug-in; the payloads are described where each side handles them.
inline constexpr int32_t WTPROTOCOL_CONFIG = 1;
inline constexpr int32_t WTPROTOCOL_EXCLUSIVE = 2;
inline constexpr int32_t WTPROTOCOL_LAYOUT = 3;
inline constexpr int32_t WTPROTOCOL_ADDVALUES = 4;
inline constexpr int32_t WTPROTOCOL_REMOVEVALUES = 5;
inline constexpr int32_t WTPROTOCOL_STATUS = 6;
inline constexpr int32_t WTPROTOCOL_RECORDFILE = 7;
inline constexpr int32_t WTPROTOCOL_SHAREDMEMORY = 8;
inline constexpr int32_t WTPROTOCOL_EXCLUSIVEOWNER = 9;
inline constexpr int32_t WTPROTOCOL_SELECTVALUES = 10;
inline constexpr int32_t WTPROTOCOL_VALUESADDED = 11;
inline constexpr int32_t WTPROTOCOL_VALUESCHANGED = 12;
inline constexpr int32_t WTPROTOCOL_HELLO = 13;
inline constexpr int32_t WTPROTOCOL_CONFIGREQUEST = 14;
inline constexpr int32_t WTPROTOCOL_STOP = 15;
inline constexpr int32_t WTPROTOCOL_START = 16;
inline constexpr int32_t WTPROTOCOL_STOPACK = 17;
inline constexpr int32_t WTPROTOCOL_COMMAND = 18;
inline constexpr int32_t WTPROTOCOL_CLOSE = 19;
inline constexpr int32_t WTPROTOCOL_CLOSEACK = 20;
inline constexpr int32_t WTPROTOCOL_SEMAPHORE = 21;
inline constexpr int32_t WTPROTOCOL_VIEWFILE = 22;
inline constexpr int32_t WTPROTOCOL_NOSOURCE = 23;
inline constexpr int32_t WTPROTOCOL_IDLE = 24;

inline constexpr uint32_t WTFRAME_START_MARKER = 0x01233210;
inline constexpr uint32_t WTFRAME_END_MARKER = 0x32100123;
inline constexpr size_t WTRequestRecordSize = 62;

// The largest payload a receiver takes. The length field comes from the peer; nothing this
// protocol carries comes near it, so anything larger is a broken or hostile peer and the
// caller drops the connection.
inline constexpr int32_t WTMaxPayloadLength = 16 * 1024 * 1024;

// Connections the controller holds at most while they have not sent their name (message
// 13); one beyond is closed at once. Far above the plug-ins a person starts at once, far
// below what a reader thread and a descriptor each would cost in a flood.
inline constexpr int WTUnnamedConnectionLimit = 32;

// Time limits of the transfer loops, in whole seconds of the calendar clock. A read part
// gives up when elapsed >= WTReadFirstByteSeconds before its first byte, or elapsed >
// WTReadRestSeconds after it; a written part when elapsed > WTWriteSeconds. After a
// would-block report a loop waits up to WTTransferRetryMs.
inline constexpr int WTReadFirstByteSeconds = 2;
inline constexpr int WTReadRestSeconds = 4;
inline constexpr int WTWriteSeconds = 5;
inline constexpr int WTTransferRetryMs = 50;

// The whole-second clock of the transfer loops; nullptr goes back to the calendar clock.
// Tests install their own to step through the time limits without waiting for them.
using WTSecondsClock = int64_t (*)();
void WTSetFramingClock(WTSecondsClock clock);

enum class WTReceiveStatus;

// One plug-in message in memory. The payload is owned: a received message releases its
// buffer when it goes, or when Release is called.
class WTMessage
{
public:
    WTMessage() = default;
    explicit WTMessage(int32_t type) : m_type(type) {}
    WTMessage(int32_t type, const void* payload, size_t length);
    WTMessage(const WTMessage& other);
    WTMessage& operator=(const WTMessage& other);
    WTMessage(WTMessage&& other) noexcept;
    WTMessage& operator=(WTMessage&& other) noexcept;
    ~WTMessage() { Release(); }

    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    int32_t GetLength() const { return m_length; }
    // Null when the length is 0.
    const uint8_t* GetData() const { return m_data; }
    uint8_t* GetData() { return m_data; }

    void SetPayload(const void* payload, size_t length);
    // Frees the payload; the length becomes 0.
    void Release();

    // Payload building: int32 little-endian, texts with their NUL, 62-byte request records.
    void AppendInt32(int32_t value);
    void AppendText(std::string_view text);
    void AppendBytes(const void* bytes, size_t n);
    void AppendRecord(const WTRequest& request);

    // Payload reading at a byte offset; false when the payload ends too early. ReadText wants
    // a NUL inside the payload and moves offset behind it.
    bool ReadInt32(size_t offset, int32_t& value) const;
    bool ReadText(size_t& offset, std::string& text) const;
    bool ReadRecord(size_t offset, WTRequest& request) const;
    // ReadRecord through WTRequest::FromRecordChecked: also false (request unchanged, reason in
    // `why`) for a record that a plug-in's message may not carry.
    bool ReadRecordChecked(size_t offset, WTRequest& request, wxString* why = nullptr) const;

private:
    friend WTReceiveStatus WTReceiveFrame(WTSocket& socket, WTMessage& message);
    void Reserve(size_t total);

    int32_t m_type = 0;
    int32_t m_length = 0;
    uint8_t* m_data = nullptr;
    size_t m_capacity = 0;
};

// Each part of the frame (marker, type, length, payload, marker) goes out completely or the
// send fails, possibly leaving a partial frame. The connection's send lock is held for the
// whole frame, so frames of two threads never interleave.
bool WTSendMessage(WTSocket& socket, const WTMessage& message);
bool WTSendMessageType(WTSocket& socket, int32_t type);

// How a receive ended. Only Idle leaves the connection usable without a message: nothing of a
// frame came within the first-byte limit, and the reader simply calls again. Once the first
// byte of a frame has arrived, any failure (the rest not coming in time, a length above
// WTMaxPayloadLength, the peer closing) ends the connection (socket.IsConnected() turns
// false), because the stream's frame boundary is lost; the caller drops it and logs why.
enum class WTReceiveStatus
{
    Received,
    Idle,
    PeerClosed,
    TimedOutInFrame,
    LengthOutOfRange,
    ConnectionError,
};

// The reason in English for the log; the texts are marked for the catalogue, so a caller
// shows wxGetTranslation of it.
const char* WTReceiveStatusText(WTReceiveStatus status);

// The markers are read and not compared. A failed receive leaves the message empty (an
// allocated payload is freed); nothing is allocated for a refused length.
WTReceiveStatus WTReceiveFrame(WTSocket& socket, WTMessage& message);
// WTReceiveFrame(...) == Received. A false while socket.IsConnected() still holds is an idle
// connection.
bool WTReceiveMessage(WTSocket& socket, WTMessage& message);

} // namespace ovk
