// The plug-in server and connections: numbering, the greeting and the source message per mode,
// the reader thread, broken frames, vanished plug-ins and the check of the peer's user.

#include "FakeHostOwner.h"

#include "controller/core/WTCtrlPluginThread.h"
#include "controller/core/WTPeerCheck.h"
#include "controller/core/WTServer.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace ovk::test {
namespace {

struct Client
{
    WTSocket socket;
    std::vector<WTMessage> Take(size_t atLeast)
    {
        std::vector<WTMessage> messages;
        for (int i = 0; i < 20 && messages.size() < atLeast; ++i) {
            WTMessage m;
            if (WTReceiveMessage(socket, m))
                messages.push_back(std::move(m));
            else if (!socket.IsConnected())
                break;
        }
        return messages;
    }
};

class HostTest : public ::testing::Test
{
protected:
    HostTest() : host(owner, &owner) { BindHost(owner, host); }
    ~HostTest() override { host.DeleteAllPlugins(); }

    // A client that connected through the real server, greeted and accepted.
    std::unique_ptr<Client> Connect()
    {
        auto client = std::make_unique<Client>();
        const size_t before = host.GetConnections().size();
        EXPECT_TRUE(client->socket.ConnectLoopback(host.GetPort()));
        EXPECT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() > before; }));
        return client;
    }

    FakeHostOwner owner;
    WTPluginHost host;
};

TEST_F(HostTest, ServerTakesTheFirstFreePortOfItsRange)
{
    WTLoopbackListener taken;
    ASSERT_TRUE(taken.Listen(0));
    const int port = taken.GetPort();
    // The port in use is skipped; the next one is taken.
    ASSERT_TRUE(host.OpenServer(port, port + 1) || !host.OpenServer(port, port));
    EXPECT_NE(host.GetPort(), port);
    WTPluginHost other(owner, &owner);
    EXPECT_FALSE(other.OpenServer(port, port)) << "a range with no free port fails";
}

TEST_F(HostTest, NumbersStartAt1001AndAreNeverReused)
{
    ASSERT_TRUE(host.OpenServer(0, 0));
    owner.mode = WTCtrlMode::kInteractive;
    auto a = Connect();
    auto b = Connect();
    ASSERT_EQ(host.GetConnections().size(), 2u);
    EXPECT_EQ(host.GetConnections()[0]->number, 1001);
    EXPECT_EQ(host.GetConnections()[1]->number, 1002);
    EXPECT_EQ(host.GetConnections()[0]->name, "1001");

    auto hello = a->Take(2);
    ASSERT_EQ(hello.size(), 2u);
    int32_t number = 0, restricted = -1;
    EXPECT_EQ(hello[0].GetType(), WTPROTOCOL_HELLO);
    EXPECT_TRUE(hello[0].ReadInt32(0, number) && hello[0].ReadInt32(4, restricted));
    EXPECT_EQ(number, 1001);
    EXPECT_EQ(restricted, 0);
    EXPECT_EQ(hello[1].GetType(), WTPROTOCOL_SHAREDMEMORY);

    host.RemovePlugin(host.GetConnections()[0]);
    auto c = Connect();
    EXPECT_EQ(host.GetConnections().back()->number, 1003);
}

// The greeting is followed by the message of the current value source.
TEST_F(HostTest, SourceMessageByMode)
{
    struct Row
    {
        int mode;
        bool restricted;
        std::vector<int32_t> expected;
        int modeAfter;
    };
    const Row rows[] = {
        {WTCtrlMode::kConfig, false, {13, 8, 8}, WTCtrlMode::kInteractive}, // the broadcast, then its own
        {WTCtrlMode::kInteractive, false, {13, 8}, WTCtrlMode::kInteractive},
        {WTCtrlMode::kNone, true, {13, 23}, WTCtrlMode::kNone},
        {WTCtrlMode::kExclusive, false, {13, 9}, WTCtrlMode::kExclusive},
        {WTCtrlMode::kRecording, false, {13, 7}, WTCtrlMode::kRecording},
        {WTCtrlMode::kViewRecord, false, {13, 22}, WTCtrlMode::kViewRecord},
        {WTCtrlMode::kSampling, false, {13, 23}, WTCtrlMode::kSampling},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        owner.mode = row.mode;
        owner.restricted = row.restricted;
        FakePlugin plugin;
        WTPluginConnection* p = AcceptGreeted(host, plugin);
        ASSERT_NE(p, nullptr);
        std::vector<WTMessage> got = plugin.Take();
        std::vector<int32_t> types;
        for (const WTMessage& m : got)
            types.push_back(m.GetType());
        EXPECT_EQ(types, row.expected);
        EXPECT_EQ(owner.mode, row.modeAfter);
        int32_t restricted = -1;
        got[0].ReadInt32(4, restricted);
        EXPECT_EQ(restricted, row.restricted ? 1 : 0);
        if (row.mode == WTCtrlMode::kViewRecord) {
            const std::string path = "/tmp/rec.wtr";
            ASSERT_EQ(got.back().GetLength(), static_cast<int32_t>(path.size() + 1)) << "the path with its NUL";
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.back().GetData())), path);
        }
        host.RemovePlugin(p);
    }
}

TEST_F(HostTest, ReaderPostsFramesInOrderAndTheNameIsSet)
{
    owner.mode = WTCtrlMode::kInteractive;
    FakePlugin plugin;
    WTPluginConnection* p = AcceptGreeted(host, plugin);
    plugin.Take();
    WTMessage name(WTPROTOCOL_HELLO);
    name.AppendText("Table");
    ASSERT_TRUE(plugin.Send(name));
    ASSERT_TRUE(plugin.Send(WTPROTOCOL_STATUS));
    auto got = std::vector<WTMessage>();
    ASSERT_TRUE(PumpUntil(owner.target, [&] {
        auto m = plugin.Take(false);
        for (auto& x : m)
            got.push_back(std::move(x));
        return !got.empty();
    }));
    EXPECT_EQ(p->name, "Table #1001");
    EXPECT_EQ(got[0].GetType(), WTPROTOCOL_STATUS);
}

TEST_F(HostTest, AFrameBrokenOffMidwayDropsOnlyThatConnection)
{
    // A clock the test moves, a second at each look: the first bytes are taken in time, and
    // the wait for the rest of the frame runs out after a few looks.
    static std::atomic<int64_t> clock{100};
    struct ClockBack
    {
        ~ClockBack() { WTSetFramingClock(nullptr); }
    } clockBack;
    owner.mode = WTCtrlMode::kInteractive;
    FakePlugin broken, healthy;
    AcceptGreeted(host, broken);
    AcceptGreeted(host, healthy);
    broken.Take();
    healthy.Take();
    WTSetFramingClock([] { return clock.fetch_add(1); });
    const uint8_t half[6] = {0x10, 0x32, 0x23, 0x01, 0x06, 0x00};
    ASSERT_EQ(::send(broken.far->GetFd(), half, sizeof half, 0), 6);
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() == 1; }));
    WTSetFramingClock(nullptr);
    EXPECT_EQ(host.GetConnections()[0]->number, 1002);
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "1001"));
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "a message stopped arriving part-way"));
    ASSERT_TRUE(healthy.Send(WTPROTOCOL_STATUS));
    std::vector<int32_t> types;
    EXPECT_TRUE(PumpUntil(owner.target, [&] {
        for (auto& m : healthy.Take(false))
            types.push_back(m.GetType());
        return !types.empty();
    })) << "the other plug-in goes on";
    EXPECT_EQ(types, std::vector<int32_t>{WTPROTOCOL_STATUS});
}

// Every detach says why, by what the reader found: the peer gone (in a user's words: it ended
// or its connection broke), a length no frame may have (after the last whole frame that came).
TEST_F(HostTest, ADetachedPluginsLineSaysWhatEndedItsConnection)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes; // sent after a whole frame of a type that gets no answer
        bool close;
        const char* logged;
    };
    const Case cases[] = {
        {"closed", {}, true, "was detached: it ended or its connection broke."},
        {"length", {0x10, 0x32, 0x23, 0x01, 0x06, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}, false,
         "a message announced a length above the limit, after a whole message of type 99"},
    };
    owner.mode = WTCtrlMode::kInteractive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.logs.clear();
        owner.logTimes.clear();
        FakePlugin plugin;
        WTPluginConnection* p = AcceptGreeted(host, plugin);
        ASSERT_NE(p, nullptr);
        const int32_t number = p->number;
        plugin.Take();
        // The answer to a question could race the close and fail: a frame nobody answers.
        ASSERT_TRUE(plugin.Send(99));
        if (!c.bytes.empty()) {
            ASSERT_EQ(::send(plugin.far->GetFd(), c.bytes.data(), c.bytes.size(), 0), ssize_t(c.bytes.size()));
        }
        if (c.close)
            plugin.far->Close();
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.FindByNumber(number) == nullptr; }));
        EXPECT_TRUE(owner.Logged(WTHostLog::Warning, c.logged));
        EXPECT_TRUE(owner.Logged(WTHostLog::Warning, std::to_string(number)));
        if (c.close) {
            EXPECT_FALSE(owner.Logged(WTHostLog::Warning, "message of type")) << "nothing a user cannot place";
        }
    }
}

TEST_F(HostTest, AVanishedPluginIsRemovedAndEndsTheStopItOwed)
{
    owner.mode = WTCtrlMode::kInteractive;
    owner.flags = 0;
    FakePlugin a, b;
    AcceptGreeted(host, a);
    AcceptGreeted(host, b);
    host.GetRunControl().RestartPlugins();
    EXPECT_TRUE(owner.flags & WTCtrlMode::kStopAckAwaited);
    ASSERT_TRUE(b.Send(WTPROTOCOL_STOPACK));
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections()[1]->stopAcknowledged; }));
    a.far->Close(); // killed
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() == 1; }));
    EXPECT_FALSE(owner.flags & WTCtrlMode::kStopAckAwaited) << "the stop phase ended";
    EXPECT_TRUE(owner.Called("StartMeasuring")) << "and the pending restart ran";
    EXPECT_TRUE(owner.Called("DropPluginRequests 1001"));
}

// A plug-in killed while the window is busy: its reader lets the writer stop waiting for its
// pair the moment the connection ends, before the window has handled anything; the record goes
// on the window's turn.
TEST_F(HostTest, AVanishedPluginsPairIsLetGoBeforeTheWindowHearsOfIt)
{
    owner.mode = WTCtrlMode::kInteractive;
    FakePlugin a;
    WTPluginConnection* plugin = AcceptGreeted(host, a);
    plugin->pair = 7;
    a.far->Close(); // killed
    for (int i = 0; i < 6000 && owner.droppedPair.load() != 7; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(owner.droppedPair.load(), 7);
    EXPECT_EQ(host.GetConnections().size(), 1u);
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().empty(); }));
}

// However the last plug-in goes, a paused controller in interactive mode ends in idle, where
// the instrument's own commands (configuration, settings, report) are offered again; so does
// the viewing of a recording whose last plug-in goes, with no stop or close left awaited.
TEST_F(HostTest, TheLastPluginGoingInAnyWayLeavesTheControllerIdle)
{
    struct Way
    {
        const char* name;
        int mode;
        std::function<void(WTPluginConnection&, FakePlugin&)> go;
    };
    const Way ways[] = {
        {"Close all", WTCtrlMode::kInteractive,
         [&](WTPluginConnection&, FakePlugin& f) {
             host.GetRunControl().CloseAllPlugins();
             ASSERT_TRUE(f.Send(WTPROTOCOL_STOPACK));
             ASSERT_TRUE(f.Send(WTPROTOCOL_CLOSEACK));
         }},
        {"its own close", WTCtrlMode::kInteractive,
         [&](WTPluginConnection&, FakePlugin& f) {
             ASSERT_TRUE(f.Send(WTPROTOCOL_CLOSE));
             ASSERT_TRUE(f.Send(WTPROTOCOL_STOPACK));
         }},
        {"killed", WTCtrlMode::kInteractive, [&](WTPluginConnection&, FakePlugin& f) { f.far->Close(); }},
        {"Close all while viewing", WTCtrlMode::kViewRecord,
         [&](WTPluginConnection&, FakePlugin& f) {
             host.GetRunControl().CloseAllPlugins();
             ASSERT_TRUE(f.Send(WTPROTOCOL_STOPACK));
             ASSERT_TRUE(f.Send(WTPROTOCOL_CLOSEACK));
         }},
        {"its own close while viewing", WTCtrlMode::kViewRecord,
         [&](WTPluginConnection&, FakePlugin& f) {
             ASSERT_TRUE(f.Send(WTPROTOCOL_CLOSE));
             ASSERT_TRUE(f.Send(WTPROTOCOL_STOPACK));
         }},
        {"killed while viewing", WTCtrlMode::kViewRecord, [&](WTPluginConnection&, FakePlugin& f) { f.far->Close(); }},
        {"the end of its exclusive access", WTCtrlMode::kExclusive,
         [&](WTPluginConnection& p, FakePlugin& f) {
             host.SetExclusiveOwner(&p);
             ASSERT_TRUE(f.Send(WTPROTOCOL_CLOSE));
             ASSERT_TRUE(f.Send(WTPROTOCOL_STOPACK));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        owner.calls.clear();
        owner.mode = WTCtrlMode::kInteractive;
        owner.flags = WTCtrlMode::kPaused | WTCtrlMode::kStopped; // after Pause all
        FakePlugin plugin;
        WTPluginConnection* p = AcceptGreeted(host, plugin);
        plugin.Take();
        owner.mode = way.mode;
        way.go(*p, plugin);
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().empty(); }));
        EXPECT_TRUE(owner.Called("GoIdle"));
        EXPECT_EQ(owner.mode, WTCtrlMode::kConfig);
        EXPECT_FALSE(owner.flags & (WTCtrlMode::kStopAckAwaited | WTCtrlMode::kClosing));
    }
}

// The table started for a recording connects after the viewing has begun: a connection that
// goes before it named itself is no viewer whose end ends the viewing while the table's
// program still runs.
TEST_F(HostTest, AConnectionWithoutANameGoingDoesNotEndTheViewing)
{
    FakeViewing viewing(host);
    viewing.Begin(owner, host.GetRunControl());
    ASSERT_EQ(owner.mode, WTCtrlMode::kViewRecord);
    owner.calls.clear();
    FakePlugin stray;
    host.AcceptConnection(stray.nearFd);
    stray.Take();
    stray.far->Close();
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().empty(); }));
    EXPECT_EQ(owner.mode, WTCtrlMode::kViewRecord);
    EXPECT_FALSE(owner.Called("GoIdle"));
}

TEST_F(HostTest, RemovingWhileTheReaderWaitsJoinsItFirst)
{
    FakePlugin plugin;
    WTPluginConnection* p = AcceptGreeted(host, plugin);
    ASSERT_NE(p->readerThread, nullptr);
    plugin.Take();
    host.RemovePlugin(p); // returns only once the reader has ended
    EXPECT_TRUE(host.GetConnections().empty());
    char c;
    EXPECT_EQ(::recv(plugin.far->GetFd(), &c, 1, MSG_DONTWAIT), 0) << "the controller's end is closed";
}

// A plug-in sending faster than the GUI thread handles costs a bounded amount: its reader
// stops reading while the queue is full (by frames for small frames, by bytes for large ones),
// TCP holds the sender back, and once the GUI thread takes the queue up every frame arrives,
// in order.
TEST_F(HostTest, AFloodingPluginIsHeldBackByABoundedQueueAndLosesNothing)
{
    struct Case
    {
        size_t payload;
        size_t frames;
    };
    const Case cases[] = {
        {64, 20000},         // the frame count binds
        {256 * 1024, 64},    // the byte count binds
    };
    owner.mode = WTCtrlMode::kInteractive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        owner.written.clear();
        FakePlugin plugin;
        WTPluginConnection* p = AcceptGreeted(host, plugin);
        ASSERT_NE(p, nullptr);
        plugin.Take();
        // Instrument commands: each one reaches the fake instrument, so the order can be seen.
        std::atomic<bool> sent{false};
        std::thread sender([&] {
            for (size_t i = 0; i < c.frames; ++i) {
                std::string text = std::to_string(i) + ";";
                text.resize(c.payload, 'x');
                // The framing's own write limit would give up on a sender held back this long.
                std::vector<uint8_t> frame(16 + text.size());
                const uint32_t head[3] = {WTFRAME_START_MARKER, uint32_t(WTPROTOCOL_COMMAND),
                                          uint32_t(text.size())};
                std::memcpy(frame.data(), head, sizeof head);
                std::memcpy(frame.data() + 12, text.data(), text.size());
                const uint32_t tail = WTFRAME_END_MARKER;
                std::memcpy(frame.data() + 12 + text.size(), &tail, 4);
                for (size_t off = 0; off < frame.size();) {
                    const ssize_t k = ::send(plugin.far->GetFd(), frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
                    if (k <= 0)
                        return;
                    off += size_t(k);
                }
            }
            sent = true;
        });
        const auto full = [&] {
            return p->GetQueuedFrames() >= WTPluginConnection::kQueuedFrameLimit ||
                   p->GetQueuedBytes() >= WTPluginConnection::kQueuedByteLimit;
        };
        size_t mostFrames = 0, mostBytes = 0;
        const auto sample = [&] {
            mostFrames = std::max(mostFrames, p->GetQueuedFrames());
            mostBytes = std::max(mostBytes, p->GetQueuedBytes());
        };
        // Nothing is handled yet: the reader fills the queue and then leaves the rest unread.
        int unread = 0;
        for (int i = 0; i < 6000 && !(full() && unread > 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sample();
            ::ioctl(p->socket.GetFd(), FIONREAD, &unread);
        }
        EXPECT_TRUE(full()) << "the reader did not fill the queue";
        EXPECT_GT(unread, 0) << "the rest waits in the socket";
        EXPECT_FALSE(sent) << "the sender is held back";
        // The GUI thread takes the queue up: the sender goes on to the end.
        for (int i = 0; i < 6000 && owner.written.size() < c.frames; ++i) {
            sample();
            Pump(owner.target);
            if (owner.written.size() < c.frames)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (owner.written.size() < c.frames)
            ::shutdown(plugin.far->GetFd(), SHUT_RDWR); // a sender held for good would never end
        sender.join();
        EXPECT_TRUE(sent);
        EXPECT_LE(mostFrames, WTPluginConnection::kQueuedFrameLimit);
        EXPECT_LT(mostBytes, WTPluginConnection::kQueuedByteLimit + c.payload);
        ASSERT_EQ(owner.written.size(), c.frames) << "every frame arrived";
        bool ordered = true;
        for (size_t i = 0; i < c.frames; ++i)
            ordered = ordered && owner.written[i].rfind(std::to_string(i) + ";", 0) == 0;
        EXPECT_TRUE(ordered) << "in the order they were sent";
        EXPECT_EQ(p->GetQueuedFrames(), 0u);
        EXPECT_EQ(p->GetQueuedBytes(), 0u);
        host.RemovePlugin(p);
    }
}

TEST(PeerCheck, FindsTheOwnerOfTheMatchingSocket)
{
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:102D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
        "   1: 0100007F:C350 0100007F:102D 01 00000000:00000000 00:00000000 00000000  1234        0 2 1 0\n"
        "   2: 0100007F:102D 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0\n";
    const uint32_t lo = 0x0100007F;
    EXPECT_EQ(WTFindSocketOwner(table, lo, 0xC350, lo, 0x102D), 1234);
    EXPECT_EQ(WTFindSocketOwner(table, lo, 0x102D, lo, 0xC350), 1000);
    EXPECT_EQ(WTFindSocketOwner(table, lo, 0xC351, lo, 0x102D), -1);
    EXPECT_EQ(WTFindSocketOwner("header only\n", lo, 1, lo, 2), -1);
}

TEST(PeerCheck, OurOwnConnectionIsOurs)
{
    WTLoopbackListener listener;
    ASSERT_TRUE(listener.Listen(0));
    WTSocket client;
    ASSERT_TRUE(client.ConnectLoopback(listener.GetPort()));
    WTSocket accepted(listener.Accept());
    EXPECT_EQ(WTPeerUid(accepted.GetFd()), static_cast<long>(::geteuid()));
}

TEST_F(HostTest, AConnectionOfAnotherUserIsRefused)
{
    ASSERT_TRUE(host.OpenServer(0, 0));
    if (::geteuid() != 0) {
        // Without root no process of another user can be made; the same refusal is reached by
        // telling the server to expect another uid than ours.
        host.GetServer()->SetAllowedUid(static_cast<long>(::geteuid()) + 1);
        WTSocket client;
        ASSERT_TRUE(client.ConnectLoopback(host.GetPort()));
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return owner.Logged(WTHostLog::Warning, "another user"); }));
        EXPECT_TRUE(host.GetConnections().empty());
        GTEST_SKIP() << "not root: a process of another user cannot be started; refusal checked with a foreign uid only";
    }
    const int port = host.GetPort();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        WTSocket client;
        if (!client.ConnectLoopback(port))
            _exit(4);
        WTMessage m;
        const bool got = WTReceiveMessage(client, m);
        _exit(got ? 1 : 0); // refused: closed without a greeting
    }
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return owner.Logged(WTHostLog::Warning, "another user"); }));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(host.GetConnections().empty());
}

TEST_F(HostTest, AConnectionThatDoesNotNameItselfWithinTheLimitIsClosedWithAReason)
{
    WTCtrlPluginThread::SetNameLimitMsForTest(300);
    owner.mode = WTCtrlMode::kInteractive;
    FakePlugin idle, named;
    host.AcceptConnection(idle.nearFd);
    host.AcceptConnection(named.nearFd);
    idle.Take();
    named.Take();
    WTMessage hello(WTPROTOCOL_HELLO);
    hello.AppendText("Table");
    ASSERT_TRUE(named.Send(hello));
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() == 1; }));
    PumpFor(owner.target, 600); // beyond the limit: the named one stays
    WTCtrlPluginThread::SetNameLimitMsForTest(0);
    ASSERT_EQ(host.GetConnections().size(), 1u);
    EXPECT_EQ(host.GetConnections()[0]->number, 1002);
    EXPECT_TRUE(host.GetConnections()[0]->greeted);
    // One text for every nameless connection, which the log counts on one row.
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "closed before it named itself"));
    EXPECT_FALSE(owner.Logged(WTHostLog::Warning, "1001"));
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "did not send its name"));
    WTMessage m;
    EXPECT_FALSE(WTReceiveMessage(*idle.far, m));
}

// Only so many connections may wait for their name: one beyond is closed at once, before a
// greeting, and the refusals of a flood are one line counting them all. A place comes free
// when a waiting connection names itself or goes.
TEST_F(HostTest, ConnectionsBeyondTheUnnamedLimitAreRefusedAtOnceOnOneCountedLine)
{
    ASSERT_TRUE(host.OpenServer(0, 0));
    owner.mode = WTCtrlMode::kInteractive;
    constexpr int kLimit = 3, kFlood = 40;
    host.GetServer()->SetUnnamedLimit(kLimit);
    host.GetServer()->SetRefusalLogMs(60000);
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < kLimit; ++i) {
        waiting.push_back(Connect());
        ASSERT_FALSE(waiting.back()->Take(2).empty()) << "greeted";
    }
    EXPECT_EQ(host.GetServer()->GetUnnamedCount(), kLimit);
    for (int i = 0; i < kFlood; ++i) {
        WTSocket client;
        ASSERT_TRUE(client.ConnectLoopback(host.GetPort()));
        WTMessage m;
        EXPECT_FALSE(WTReceiveMessage(client, m)) << "closed without a greeting";
    }
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return owner.Logged(WTHostLog::Warning, "have not sent their names"); }));
    EXPECT_EQ(host.GetConnections().size(), size_t(kLimit));
    host.GetServer()->SetRefusalLogMs(1);
    ASSERT_TRUE(PumpUntil(owner.target, [&] {
        int times = 0;
        for (size_t k = 0; k < owner.logs.size(); ++k)
            if (owner.logs[k].second.Contains("have not sent their names"))
                times += owner.logTimes[k];
        return times == kFlood;
    }));
    ASSERT_EQ(owner.logs.size(), 2u);
    EXPECT_EQ(owner.logs[0].second, owner.logs[1].second) << "the same text, counted on one row";

    // Named, and gone before naming: both give their place back.
    WTMessage hello(WTPROTOCOL_HELLO);
    hello.AppendText("Table");
    ASSERT_TRUE(WTSendMessage(waiting[0]->socket, hello));
    waiting[1]->socket.Close();
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetServer()->GetUnnamedCount() == kLimit - 2; }));
    std::vector<std::unique_ptr<Client>> more;
    for (int i = 0; i < 2; ++i) {
        more.push_back(Connect());
        EXPECT_FALSE(more.back()->Take(2).empty()) << "greeted";
    }
    EXPECT_EQ(host.GetServer()->GetUnnamedCount(), kLimit);
    host.DeleteAllPlugins();
    EXPECT_EQ(host.GetServer()->GetUnnamedCount(), 0);
}

TEST_F(HostTest, AFloodOfRefusedConnectionsCostsOneLinePerIntervalCountingTheRest)
{
    ASSERT_TRUE(host.OpenServer(0, 0));
    host.GetServer()->SetAllowedUid(static_cast<long>(::geteuid()) + 1);
    host.GetServer()->SetRefusalLogMs(60000); // no second line while the flood lasts
    constexpr int kConnections = 200;
    for (int i = 0; i < kConnections; ++i) {
        WTSocket client;
        ASSERT_TRUE(client.ConnectLoopback(host.GetPort()));
        WTMessage m;
        EXPECT_FALSE(WTReceiveMessage(client, m)) << "closed at once";
    }
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return owner.Logged(WTHostLog::Warning, "another user"); }));
    PumpFor(owner.target, 300);
    EXPECT_EQ(owner.logs.size(), 1u) << "one line for the flood so far";

    // Once the interval has passed, the rest are counted on one line.
    host.GetServer()->SetRefusalLogMs(1);
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return owner.logs.size() == 2; }));
    // The same text, standing for the rest: the log counts it on the first one's row.
    EXPECT_EQ(owner.logs[1].second, owner.logs[0].second);
    EXPECT_EQ(owner.logTimes[0], 1);
    EXPECT_EQ(owner.logTimes[1], kConnections - 1);
    PumpFor(owner.target, 600);
    EXPECT_EQ(owner.logs.size(), 2u) << "nothing left to report";
    EXPECT_TRUE(host.GetConnections().empty());
}

} // namespace
} // namespace ovk::test
