#pragma once
// A plug-in played by a test: connects to a controller's plug-in server over the loopback
// interface and speaks the real framing, message by message.
//
//   WTScriptedPlugin p;
//   ASSERT_TRUE(p.Connect(port));
//   ASSERT_TRUE(p.Greet("Table"));         // 13 in, the source message, 13 out
//   p.Send(WTPROTOCOL_STATUS);
//   EXPECT_EQ(p.Status(), 0);
//
// Waits have an upper bound (kWaitMs) for what normally takes milliseconds; reaching it is a
// test failure, never something a test relies on, so it is generous: a controller under
// AddressSanitizer beside other tests on a loaded machine took more than ten seconds to greet.
#include "core/WTMessage.h"
#include "core/WTRequest.h"
#include "core/WTSocket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovk::test {

class WTScriptedPlugin
{
public:
    static constexpr int kWaitMs = 60000;

    bool Connect(int port);
    bool IsConnected() const { return m_socket.IsConnected(); }
    void Close() { m_socket.Close(); }
    // The greeting (13 with number and restricted flag) and the message after it; then
    // answers with the name unless it is empty.
    bool Greet(const std::string& name);

    bool Send(int32_t type);
    bool Send(const WTMessage& message);
    // Bytes as they stand, no framing (a broken frame).
    bool SendRaw(const void* bytes, size_t n);

    // The next message within ms; false when none came (or the connection is gone).
    bool Receive(WTMessage& message, int ms = kWaitMs);
    // Receives until a message of this type; every message received is kept in Seen().
    bool WaitFor(int32_t type, WTMessage* message = nullptr, int ms = kWaitMs);
    // True when the controller closed the connection within ms.
    bool WaitClosed(int ms = kWaitMs);
    // Sends 6 and waits for the answer; -1 when none came.
    int32_t Status();
    // The types received so far, oldest first; taking them clears the list.
    std::vector<int32_t> TakeSeen();

    int32_t number = 0;
    int32_t restricted = -1;
    int32_t source = 0; // the type of the message that followed the greeting

private:
    WTSocket m_socket;
    std::vector<int32_t> m_seen;
};

} // namespace ovk::test
