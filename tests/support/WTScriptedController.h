#pragma once
// A controller played by a test: the real framing over a real loopback socket, the real
// shared-memory block "/WTCTRL_SHM" and real semaphore pairs (created by this process as
// their owner, under the test's WATTORA_IPC_PREFIX), so that a real plug-in program can be
// driven message by message.
//
//   WTScriptedController c;
//   ASSERT_TRUE(c.Listen());               // then start the plug-in with "-p c.GetPort()"
//   ASSERT_TRUE(c.Accept());
//   c.SendHello(1001);
//   auto name = c.Expect(WTPROTOCOL_HELLO); // the plug-in's answer
//
// Waits have an upper bound (kWaitMs) for what normally takes milliseconds; reaching it is a
// test failure, never something a test relies on, so it is generous: a controller under
// AddressSanitizer beside other tests on a loaded machine took more than ten seconds to greet.
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"
#include "core/WTRequest.h"
#include "core/WTSocket.h"
#include "core/wxSHM.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovk::test {

class WTScriptedController
{
public:
    static constexpr int kWaitMs = 60000;

    WTScriptedController();
    ~WTScriptedController();

    bool Listen();
    int GetPort() const { return m_port; }
    // Waits for the plug-in to connect; false after `timeoutMs`.
    bool Accept(int timeoutMs = kWaitMs);
    bool IsConnected() const { return m_socket && m_socket->IsConnected(); }
    // Drops the connection as a controller that goes away would.
    void Disconnect();

    bool Send(const WTMessage& message);
    bool SendType(int32_t type);
    bool SendInt(int32_t type, int32_t value);
    bool SendText(int32_t type, const std::string& text);
    bool SendRaw(const void* bytes, size_t n);
    bool SendHello(int32_t number, int32_t restricted = 0);
    bool SendLayout(const std::vector<wxSHMRange>& ranges);
    bool SendValuesAdded(int32_t flag, const std::vector<WTRequest>& added,
                         const std::vector<WTRequest>& list);
    bool SendValuesChanged(const std::vector<WTRequest>& pairs, const std::vector<WTRequest>& list);

    // The next frame, or none within `timeoutMs` (or when the connection ended).
    std::optional<WTMessage> Receive(int timeoutMs = kWaitMs);
    // The next frame of `type`; frames of other types before it go to `skipped`.
    std::optional<WTMessage> Expect(int32_t type, int timeoutMs = kWaitMs,
                                    std::vector<WTMessage>* skipped = nullptr);
    // True when the peer closed the connection within `timeoutMs` (frames before are read
    // and dropped).
    bool WaitDisconnected(int timeoutMs = kWaitMs);

    // The shared memory as the controller owns it.
    bool CreateBlock();
    wxSHM& GetShm() { return m_shm; }
    // n fresh pairs; the number of pair 0.
    int CreatePairs(int n);
    // One cycle through pair 0: waits for the plug-in's "_w", writes, releases "_r".
    bool PublishCycle(int64_t stamp, const std::vector<double>& values);

    // A values recording as the controller writes it: the date and time columns first, then
    // the given requests; the float in column c of row r is RecordedValue(r, c). Opened for
    // writing when `keepOpen` is given (the caller appends more with AppendRecordedRows).
    static std::vector<WTRequest> WithTimeColumns(const std::vector<WTRequest>& requests);
    static bool WriteRecording(const std::string& path, const std::vector<WTRequest>& requests,
                               int rows, std::unique_ptr<WTRecordFile>* keepOpen = nullptr);
    static bool AppendRecordedRows(WTRecordFile& file, int first, int count);
    static double RecordedValue(int row, int column) { return row * 100.0 + column + 0.5; }
    static constexpr int64_t kFirstStamp = 1700000000000;

    // The request that stands for one measured value in these tests.
    static WTRequest MakeRequest(const std::string& value, int channel = -1, int minlist = -1,
                                 int maxlist = -1, const std::string& unit = "V");

private:
    int m_listenFd = -1;
    int m_port = 0;
    std::unique_ptr<WTSocket> m_socket;
    wxSHM m_shm{true};
};

} // namespace ovk::test
