#include "core/WTMessage.h"
#include "core/WTRequest.h"
#include "core/WTSocket.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ovk;
using namespace std::chrono_literals;

namespace {

std::atomic<int64_t> g_now{0};
std::atomic<int> g_calls{0};
int64_t SteppedClock()
{
    ++g_calls;
    return g_now.load();
}

// Waits (bounded) until cond holds; the transfer loops run on other threads.
template <typename Cond> bool Eventually(Cond cond)
{
    for (int i = 0; i < 5000 && !cond(); ++i)
        std::this_thread::sleep_for(1ms);
    return cond();
}

int Queued(int fd)
{
    int n = 0;
    ioctl(fd, FIONREAD, &n);
    return n;
}

std::vector<uint8_t> LE(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

void RawWrite(int fd, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
        const ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
        if (k <= 0)
            return;
        b += k;
        n -= static_cast<size_t>(k);
    }
}

std::vector<uint8_t> RawRead(int fd, size_t n)
{
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t k = ::recv(fd, out.data() + got, n - got, 0);
        if (k <= 0)
            break;
        got += static_cast<size_t>(k);
    }
    out.resize(got);
    return out;
}

// A real loopback connection; the clock stands still unless a test moves it.
class Framing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_now = 0;
        WTSetFramingClock(&SteppedClock);
        ASSERT_TRUE(listener.Listen(0));
        ASSERT_TRUE(a.ConnectLoopback(listener.GetPort()));
        const int fd = listener.Accept();
        ASSERT_GE(fd, 0);
        b = std::make_unique<WTSocket>(fd);
    }
    void TearDown() override { WTSetFramingClock(nullptr); }

    // True when the background transfer has ended; otherwise frees it (time runs out, the
    // connection goes) so that a failing test does not hang.
    bool Ended(std::future<bool>& f)
    {
        if (f.wait_for(5s) == std::future_status::ready)
            return true;
        g_now = int64_t(1) << 40;
        a.Shutdown();
        b->Shutdown();
        f.wait();
        return false;
    }

    // Receives on b in the background.
    std::future<bool> ReceiveLater(WTMessage& m)
    {
        return std::async(std::launch::async, [this, &m] { return WTReceiveMessage(*b, m); });
    }
    std::future<WTReceiveStatus> ReceiveFrameLater(WTMessage& m)
    {
        return std::async(std::launch::async, [this, &m] { return WTReceiveFrame(*b, m); });
    }
    // A fresh connection for the next case.
    void Reconnect()
    {
        g_now = 0;
        a.Close();
        ASSERT_TRUE(a.ConnectLoopback(listener.GetPort()));
        const int fd = listener.Accept();
        ASSERT_GE(fd, 0);
        b = std::make_unique<WTSocket>(fd);
    }

    WTLoopbackListener listener;
    WTSocket a;
    std::unique_ptr<WTSocket> b;
};

} // namespace

TEST_F(Framing, EmptyFrameIsSixteenBytesOnTheWire)
{
    ASSERT_TRUE(WTSendMessageType(a, WTPROTOCOL_STOP));
    const std::vector<uint8_t> expected = {0x10, 0x32, 0x23, 0x01, 15,   0,    0,    0,
                                           0,    0,    0,    0,    0x23, 0x01, 0x10, 0x32};
    EXPECT_EQ(RawRead(b->GetFd(), 16), expected);
}

TEST_F(Framing, PayloadsRoundTripAndTextsCountTheirNul)
{
    WTMessage name(WTPROTOCOL_HELLO);
    name.AppendText("x");
    EXPECT_EQ(name.GetLength(), 2);
    ASSERT_TRUE(WTSendMessage(a, name));
    const std::vector<uint8_t> raw = RawRead(b->GetFd(), 18);
    ASSERT_EQ(raw.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 8, raw.begin() + 14),
              (std::vector<uint8_t>{2, 0, 0, 0, 'x', 0}));

    WTRequest req;
    req.Set("HU", "HU", KMXModeSet(31), 2, "V", 1, 0, 9);
    WTMessage add(WTPROTOCOL_ADDVALUES);
    add.AppendInt32(-7);
    add.AppendRecord(req);
    add.AppendText("path/\xe4.wtr");
    ASSERT_EQ(add.GetLength(), 4 + 62 + 11);
    ASSERT_TRUE(WTSendMessage(a, add));

    WTMessage got;
    ASSERT_TRUE(WTReceiveMessage(*b, got));
    EXPECT_EQ(got.GetType(), WTPROTOCOL_ADDVALUES);
    ASSERT_EQ(got.GetLength(), add.GetLength());
    int32_t flag = 0;
    ASSERT_TRUE(got.ReadInt32(0, flag));
    EXPECT_EQ(flag, -7);
    WTRequest back;
    ASSERT_TRUE(got.ReadRecord(4, back));
    EXPECT_EQ(back.GetName(), "HU1 (0:9)");
    size_t offset = 66;
    std::string text;
    ASSERT_TRUE(got.ReadText(offset, text));
    EXPECT_EQ(text, "path/\xe4.wtr");
    EXPECT_EQ(offset, size_t(got.GetLength()));
    // Reading past the payload is refused, never out of bounds.
    EXPECT_FALSE(got.ReadText(offset, text));
    EXPECT_FALSE(got.ReadInt32(got.GetLength() - 3, flag));
    EXPECT_FALSE(got.ReadRecord(16, back));
}

TEST_F(Framing, TrickledFrameFromAnotherProcessArrivesWholeWithAnyMarkers)
{
    WTSetFramingClock(nullptr); // the real clock: the whole frame comes well inside its window
    const int port = listener.GetPort();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WTSocket s;
        if (!s.ConnectLoopback(port))
            _exit(1);
        std::vector<uint8_t> frame = LE(0xdeadbeef);
        for (uint32_t v : {uint32_t(WTPROTOCOL_CONFIG), uint32_t(70000)})
            for (uint8_t x : LE(v))
                frame.push_back(x);
        for (int i = 0; i < 70000; ++i)
            frame.push_back(uint8_t(i * 7));
        for (uint8_t x : LE(0))
            frame.push_back(x);
        // Byte by byte through the head, then in odd-sized chunks.
        size_t pos = 0;
        for (; pos < 12; ++pos) {
            RawWrite(s.GetFd(), &frame[pos], 1);
            usleep(2000);
        }
        while (pos < frame.size()) {
            const size_t n = std::min<size_t>(4999, frame.size() - pos);
            RawWrite(s.GetFd(), &frame[pos], n);
            pos += n;
            usleep(3000);
        }
        char c;
        (void)::recv(s.GetFd(), &c, 1, 0); // stay until the parent is done
        _exit(0);
    }
    WTSocket s(listener.Accept());
    WTMessage m;
    const bool ok = WTReceiveMessage(s, m);
    s.Close();
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.GetType(), WTPROTOCOL_CONFIG);
    ASSERT_EQ(m.GetLength(), 70000);
    for (int i = 0; i < 70000; ++i)
        ASSERT_EQ(m.GetData()[i], uint8_t(i * 7)) << i;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Framing, IdleReceiverGivesUpAfterTwoSecondsAndMayCallAgain)
{
    WTMessage m;
    g_calls = 0;
    auto first = ReceiveLater(m);
    ASSERT_TRUE(Eventually([] { return g_calls > 0; })); // it read the clock at second 0
    g_now = 1;
    EXPECT_EQ(first.wait_for(150ms), std::future_status::timeout);
    g_now = 2;
    ASSERT_TRUE(Ended(first));
    EXPECT_FALSE(first.get());
    EXPECT_EQ(m.GetData(), nullptr);
    EXPECT_TRUE(b->IsConnected()) << "nothing of a frame came: the connection is only idle";
    g_now = 0;
    g_calls = 0;
    auto idle = ReceiveFrameLater(m);
    ASSERT_TRUE(Eventually([] { return g_calls > 0; }));
    g_now = 2;
    ASSERT_EQ(idle.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(idle.get(), WTReceiveStatus::Idle);
    EXPECT_TRUE(b->IsConnected());

    ASSERT_TRUE(WTSendMessageType(a, WTPROTOCOL_START));
    auto second = ReceiveLater(m);
    ASSERT_TRUE(Ended(second));
    EXPECT_TRUE(second.get());
    EXPECT_EQ(m.GetType(), WTPROTOCOL_START);
}

TEST_F(Framing, RestOfAPartMustComeWithinFourSecondsOfItsFirstByte)
{
    std::vector<uint8_t> head = LE(WTFRAME_START_MARKER);
    for (uint32_t v : {18u, 100u})
        for (uint8_t x : LE(v))
            head.push_back(x);
    head.insert(head.end(), 10, 'a'); // 10 of the 100 payload bytes
    RawWrite(a.GetFd(), head.data(), head.size());

    WTMessage m;
    auto r = ReceiveLater(m);
    // The first payload bytes are taken at second 0, and the loop has gone round after them.
    ASSERT_TRUE(Eventually([this] { return Queued(b->GetFd()) == 0; }));
    const int calls = g_calls;
    ASSERT_TRUE(Eventually([calls] { return g_calls >= calls + 2; }));
    g_now = 4;
    EXPECT_EQ(r.wait_for(150ms), std::future_status::timeout);
    g_now = 5;
    ASSERT_TRUE(Ended(r));
    EXPECT_FALSE(r.get());
    EXPECT_EQ(m.GetLength(), 0);
    EXPECT_EQ(m.GetData(), nullptr);
    EXPECT_FALSE(b->IsConnected()) << "the frame had begun";
}

// Half a frame and then silence: once the frame has begun, its boundary is lost, so the
// receive ends the connection and says why. Before this, the connection stayed up and the
// next receive took the rest of the frame (and what followed) for a new one.
TEST_F(Framing, TimeOutInsideAFrameDropsTheConnection)
{
    WTMessage frame(WTPROTOCOL_VALUESADDED);
    frame.AppendText("URMS");
    frame.AppendText("IRMS");
    std::vector<uint8_t> wire = LE(WTFRAME_START_MARKER);
    for (uint32_t v : {uint32_t(frame.GetType()), uint32_t(frame.GetLength())})
        for (uint8_t x : LE(v))
            wire.push_back(x);
    wire.insert(wire.end(), frame.GetData(), frame.GetData() + frame.GetLength());
    for (uint8_t x : LE(WTFRAME_END_MARKER))
        wire.push_back(x);

    // Inside the start marker, inside the type, before the payload, inside it, before the end.
    for (size_t cut : {size_t(2), size_t(6), size_t(12), size_t(17), wire.size() - 4}) {
        SCOPED_TRACE(cut);
        Reconnect();
        RawWrite(a.GetFd(), wire.data(), cut);
        WTMessage m;
        auto r = ReceiveFrameLater(m);
        ASSERT_TRUE(Eventually([this] { return Queued(b->GetFd()) == 0; }));
        const int calls = g_calls;
        ASSERT_TRUE(Eventually([calls] { return g_calls >= calls + 2; }));
        g_now = 5; // past both limits of the part that waits
        ASSERT_EQ(r.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(r.get(), WTReceiveStatus::TimedOutInFrame);
        EXPECT_FALSE(b->IsConnected());
        EXPECT_EQ(m.GetData(), nullptr);
        EXPECT_STREQ(WTReceiveStatusText(WTReceiveStatus::TimedOutInFrame),
                     "a message stopped arriving part-way");

        // The rest arrives late, followed by a whole frame: none of it becomes a message.
        RawWrite(a.GetFd(), wire.data() + cut, wire.size() - cut);
        ASSERT_TRUE(WTSendMessage(a, frame));
        EXPECT_EQ(WTReceiveFrame(*b, m), WTReceiveStatus::ConnectionError);
        EXPECT_EQ(m.GetType(), 0);
    }
}

TEST_F(Framing, PeerClosingIsReportedInsideAndOutsideAFrame)
{
    for (size_t cut : {size_t(0), size_t(6), size_t(14)}) {
        SCOPED_TRACE(cut);
        Reconnect();
        std::vector<uint8_t> head = LE(WTFRAME_START_MARKER);
        for (uint32_t v : {3u, 8u, 0u})
            for (uint8_t x : LE(v))
                head.push_back(x);
        RawWrite(a.GetFd(), head.data(), cut);
        a.Close();
        WTMessage m;
        auto r = ReceiveFrameLater(m);
        ASSERT_EQ(r.wait_for(5s), std::future_status::ready); // the clock never moves here
        EXPECT_EQ(r.get(), WTReceiveStatus::PeerClosed);
        EXPECT_FALSE(b->IsConnected());
    }
}

TEST_F(Framing, NegativeOrHugeLengthsAreRefused)
{
    for (uint32_t length :
         {0xffffffffu, 0x80000000u, uint32_t(WTMaxPayloadLength) + 1, 0x7fffffffu}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> head = LE(WTFRAME_START_MARKER);
        for (uint32_t v : {1u, length})
            for (uint8_t x : LE(v))
                head.push_back(x);
        RawWrite(a.GetFd(), head.data(), head.size());
        WTMessage m;
        auto r = ReceiveFrameLater(m);
        ASSERT_EQ(r.wait_for(5s), std::future_status::ready); // refused at once
        EXPECT_EQ(r.get(), WTReceiveStatus::LengthOutOfRange);
        EXPECT_EQ(m.GetData(), nullptr);
        // The stream is off a frame boundary: a reader that receives "while connected" must
        // stop rather than take the payload for further frames.
        EXPECT_FALSE(b->IsConnected());
        ASSERT_TRUE(a.ConnectLoopback(listener.GetPort()));
        const int fd = listener.Accept();
        ASSERT_GE(fd, 0);
        b = std::make_unique<WTSocket>(fd);
    }
}

// The records of a plug-in's message 4 or 5 go through the checked conversion.
TEST(WTMessagePayload, CheckedRecordReadingRefusesAndExplains)
{
    WTRequest r;
    r.Set("UTRMS", "UTRMS", KMXModeSet(31), 2, "V", 1, -1, -1);
    WTMessage m(WTPROTOCOL_ADDVALUES);
    m.AppendInt32(0);
    m.AppendRecord(r);
    WTRequestRecord bad;
    r.ToRecord(bad);
    std::memcpy(bad.value, "ABCDEFGHIJKLMNOP", 16); // a name that fills its field
    m.AppendBytes(&bad, sizeof bad);

    WTRequest got;
    wxString why;
    ASSERT_TRUE(m.ReadRecordChecked(4, got, &why)) << why;
    EXPECT_EQ(got.GetValue(), "UTRMS");
    EXPECT_FALSE(m.ReadRecordChecked(4 + 62, got, &why));
    EXPECT_TRUE(why.Contains("value name")) << why;
    EXPECT_EQ(got.GetValue(), "UTRMS") << "the refused record changed nothing";
    EXPECT_FALSE(m.ReadRecordChecked(4 + 2 * 62 - 1, got, &why));
    EXPECT_TRUE(why.Contains("ends inside")) << why;
    // The unchecked reading keeps taking the full field, as the controller's own records need.
    ASSERT_TRUE(m.ReadRecord(4 + 62, got));
    EXPECT_EQ(got.GetValue(), "ABCDEFGHIJKLMNOP");
}

TEST(WTMessagePayload, SettingOrAppendingFromItsOwnBufferKeepsTheBytes)
{
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);

    // Dropping a leading flag by re-setting the payload from inside itself.
    WTMessage m(WTPROTOCOL_ADDVALUES, bytes.data(), bytes.size());
    m.SetPayload(m.GetData() + 4, size_t(m.GetLength()) - 4);
    ASSERT_EQ(m.GetLength(), 28);
    EXPECT_EQ(std::vector<uint8_t>(m.GetData(), m.GetData() + 28),
              std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));

    // Appending its own bytes while the buffer has to grow.
    WTMessage twice(WTPROTOCOL_ADDVALUES, bytes.data(), bytes.size());
    twice.AppendBytes(twice.GetData(), size_t(twice.GetLength()));
    ASSERT_EQ(twice.GetLength(), 64);
    EXPECT_EQ(std::vector<uint8_t>(twice.GetData(), twice.GetData() + 32), bytes);
    EXPECT_EQ(std::vector<uint8_t>(twice.GetData() + 32, twice.GetData() + 64), bytes);
}

TEST_F(Framing, LargestAllowedPayloadPasses)
{
    WTMessage big(WTPROTOCOL_EXCLUSIVE);
    std::vector<uint8_t> bytes(WTMaxPayloadLength, 0x5a);
    bytes.back() = 0x17;
    big.SetPayload(bytes.data(), bytes.size());
    auto sent = std::async(std::launch::async, [&] { return WTSendMessage(a, big); });
    WTMessage m;
    ASSERT_TRUE(WTReceiveMessage(*b, m));
    EXPECT_TRUE(sent.get());
    ASSERT_EQ(m.GetLength(), WTMaxPayloadLength);
    EXPECT_EQ(m.GetData()[WTMaxPayloadLength - 1], 0x17);
    EXPECT_THROW(big.AppendInt32(0), std::length_error);
}

TEST_F(Framing, ClosedPeerFailsBothWaysAtOnce)
{
    b->Close();
    WTMessage m;
    auto r = std::async(std::launch::async, [&] {
        WTSocket& s = a;
        return WTReceiveMessage(s, m);
    });
    ASSERT_TRUE(Ended(r));
    EXPECT_FALSE(r.get());
    EXPECT_FALSE(a.IsConnected());
    EXPECT_FALSE(WTSendMessageType(a, WTPROTOCOL_CLOSE));
}

TEST_F(Framing, SenderGivesUpWhenAPartDoesNotGoOutWithinFiveSeconds)
{
    // Nobody reads b: the payload fills the socket buffers and stalls.
    WTMessage big(WTPROTOCOL_EXCLUSIVE);
    std::vector<uint8_t> bytes(WTMaxPayloadLength, 1);
    big.SetPayload(bytes.data(), bytes.size());
    auto sent = std::async(std::launch::async, [&] { return WTSendMessage(a, big); });
    // Payload bytes have gone out at second 0.
    ASSERT_TRUE(Eventually([this] { return Queued(b->GetFd()) > 12; }));
    const int calls = g_calls;
    ASSERT_TRUE(Eventually([calls] { return g_calls >= calls + 2; }));
    g_now = 5;
    EXPECT_EQ(sent.wait_for(150ms), std::future_status::timeout);
    g_now = 6;
    ASSERT_TRUE(Ended(sent));
    EXPECT_FALSE(sent.get());
    // Half a frame is on the wire: the stream has no frame boundary left, so the connection is
    // broken for every later send too (a later frame would be read as this one's rest).
    EXPECT_FALSE(a.IsConnected());
    EXPECT_FALSE(WTSendMessageType(a, WTPROTOCOL_CLOSE));
}

TEST_F(Framing, TwoSendingThreadsNeverInterleaveFrames)
{
    WTSetFramingClock(nullptr);
    constexpr int perThread = 150;
    constexpr size_t size = 50000; // larger than one socket write, so parts do split
    auto sender = [this](uint8_t id) {
        std::vector<uint8_t> payload(size, id);
        WTMessage m(id, payload.data(), payload.size());
        for (int i = 0; i < perThread; ++i)
            if (!WTSendMessage(a, m))
                return false;
        return true;
    };
    auto s1 = std::async(std::launch::async, sender, uint8_t(3));
    auto s2 = std::async(std::launch::async, sender, uint8_t(11));
    int counts[2] = {0, 0};
    for (int i = 0; i < 2 * perThread; ++i) {
        WTMessage m;
        ASSERT_TRUE(WTReceiveMessage(*b, m)) << i;
        ASSERT_TRUE(m.GetType() == 3 || m.GetType() == 11);
        ASSERT_EQ(m.GetLength(), int32_t(size));
        for (size_t k = 0; k < size; ++k)
            ASSERT_EQ(m.GetData()[k], m.GetType()) << "frame " << i << " byte " << k;
        ++counts[m.GetType() == 3 ? 0 : 1];
    }
    EXPECT_TRUE(s1.get());
    EXPECT_TRUE(s2.get());
    EXPECT_EQ(counts[0], perThread);
    EXPECT_EQ(counts[1], perThread);
}
