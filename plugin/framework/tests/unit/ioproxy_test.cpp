// The instrument proxy: exclusive access asked for and given back through the controller,
// command bytes out as device commands, the instrument's raw bytes in as they come.
#include "core/WTMessage.h"
#include "plugin/framework/proxy/wxIOProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <deque>
#include <thread>
#include <string>
#include <vector>

namespace {

// The controller's side as the proxy meets it, message by message.
class FakePeer : public ovk::WTProxyPeer
{
public:
    bool granted = false;
    int status = 0;
    Status how = Status::Answered;
    std::vector<std::string> sent; // "request", "release", "status", "cmd:<bytes>"
    std::deque<std::string> raw;   // message 2 payloads still to come
    int waits = 0;

    bool HoldsExclusive() const override { return granted; }
    void RequestExclusiveMode() override { sent.push_back("request"); }
    void ReleaseExclusiveMode() override { sent.push_back("release"); }
    Status AskStatus(int& code) override
    {
        sent.push_back("status");
        code = status;
        return how;
    }
    void SendDeviceCommand(const std::string& bytes) override { sent.push_back("cmd:" + bytes); }
    bool WaitForRaw(int, std::string& bytes) override
    {
        ++waits;
        if (raw.empty())
            return false;
        bytes = raw.front();
        raw.pop_front();
        return true;
    }
};

TEST(WTIOProxy, OpenAsksForExclusiveModeAndTextAnswersOnlyWhenTheControllerTakesIt)
{
    FakePeer peer;
    ovk::wxIOProxy proxy(peer);
    peer.status = 4; // a recording runs
    EXPECT_EQ(proxy.OpenDevice(), -1);
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"request", "status"}));
    peer.sent.clear();
    peer.status = 0;
    EXPECT_EQ(proxy.OpenDevice(), 0);
    // The controller would refuse a command before its grant: the format waits for it.
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"request", "status"}));
    EXPECT_FALSE(proxy.IsOpen()); // until the owner message grants it
    peer.granted = true;
    EXPECT_TRUE(proxy.IsOpen());
    EXPECT_EQ(proxy.Writev(":SYST:LANG OVK\n", 15, 100), 15);
    EXPECT_EQ(proxy.Writev("*tst? 12\n", 9, 100), 9);
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"request", "status", "cmd:FRMT 0\n", "cmd::SYST:LANG OVK\n",
                                                   "cmd:*tst? 12\n"}));

    // Given back before it was used: nothing is owed.
    {
        ovk::wxIOProxy other(peer);
        peer.granted = false;
        peer.status = 0;
        other.OpenDevice();
        peer.granted = true;
        EXPECT_EQ(other.CloseDevice(), 0);
        peer.sent.clear();
        EXPECT_EQ(other.Writev("*IDN?", 5, 100), 5);
        EXPECT_EQ(peer.sent, (std::vector<std::string>{"cmd:*IDN?"}));
    }
}

TEST(WTIOProxy, AGrantAfterAnyAnswerStillGetsTheTextFormatFirst)
{
    // Whatever the status wait saw (a refusal, no answer yet on a held-up controller), the
    // instrument's first command after a grant is the text format: no page is read in any
    // other.
    struct Case
    {
        FakePeer::Status how;
        int status;
        int opened;
    };
    const Case cases[] = {
        {FakePeer::Status::Answered, 5, -1},
        {FakePeer::Status::Late, 2, ovk::wxIOProxy::kAwaiting},
        {FakePeer::Status::LinkLost, 2, ovk::wxIOProxy::kNoLink},
    };
    for (const Case& c : cases) {
        FakePeer peer;
        peer.how = c.how;
        peer.status = c.status;
        ovk::wxIOProxy proxy(peer);
        EXPECT_EQ(proxy.OpenDevice(), c.opened) << c.status;
        peer.granted = true;
        peer.sent.clear();
        EXPECT_EQ(proxy.Writev("*tst? 12\n", 9, 100), 9);
        EXPECT_EQ(peer.sent, (std::vector<std::string>{"cmd:FRMT 0\n", "cmd:*tst? 12\n"})) << c.opened;
    }
}

TEST(WTIOProxy, WithoutExclusiveModeNothingMoves)
{
    FakePeer peer;
    ovk::wxIOProxy proxy(peer);
    char buf[8];
    EXPECT_LT(proxy.Read(buf, sizeof buf), 0);
    EXPECT_LT(proxy.Writev("*IDN?", 5, 100), 0);
    EXPECT_EQ(proxy.CloseDevice(), -1);
    EXPECT_TRUE(peer.sent.empty());
}

TEST(WTIOProxy, ReadsKeepWhatTheCallerDidNotTakeAndWritesAreDeviceCommands)
{
    FakePeer peer;
    peer.granted = true;
    ovk::wxIOProxy proxy(peer);
    EXPECT_EQ(proxy.Writev("*IDN?", 5, 100), 5);
    EXPECT_EQ(peer.sent.back(), "cmd:*IDN?");
    // A NUL would end the command early at the controller: refused whole.
    EXPECT_LT(proxy.Writev("A\0B", 3, 100), 0);

    peer.raw = {"0123456789", "abc"};
    char buf[16] = {};
    EXPECT_EQ(proxy.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(proxy.Buffered(), 6u);
    EXPECT_EQ(proxy.Read(buf, 10), 9); // waited for the next message first
    EXPECT_EQ(std::string(buf, 9), "456789abc");
    EXPECT_EQ(proxy.Read(buf, 10), 0);

    // An answer in pieces, a line feed inside quotes included, read up to its end.
    peer.raw = {"\"BOX", "SIZER\n", "CHILDREN=0\"", "\nrest"};
    std::string answer;
    EXPECT_EQ(proxy.ReadUntilEOS(answer, "\n", 1000, '"'), 1);
    EXPECT_EQ(answer, "\"BOXSIZER\nCHILDREN=0\"");

    peer.sent.clear();
    EXPECT_EQ(proxy.CloseDevice(), 0);
    EXPECT_EQ(peer.sent, (std::vector<std::string>{"release", "status"}));
    EXPECT_EQ(proxy.Buffered(), 0u);
}

// A program held up past a read's limit with the answer already on its way: every wait until
// the limit comes back empty after its full time, and only a look after the limit finds the
// answer, which the read then takes instead of ending without it.
class HeldPeer : public FakePeer
{
public:
    std::chrono::steady_clock::time_point ready;

    bool WaitForRaw(int timeoutMs, std::string& bytes) override
    {
        if (std::chrono::steady_clock::now() < ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return false;
        }
        return FakePeer::WaitForRaw(timeoutMs, bytes);
    }
};

TEST(WTIOProxy, AReadAtItsLimitTakesWhatHasComeMeanwhile)
{
    const std::string longLine(3000, 'x'); // longer than a read of the base
    const struct Case {
        std::deque<std::string> raw;
        int rc;
        std::string answer;
        size_t left;
    } cases[] = {
        {{"000\n"}, 1, "000", 0},
        {{"0", "00\nnext"}, 1, "000", 4}, // in pieces, the rest kept
        {{longLine + "\n"}, 1, longLine, 0},
        {{"\"a\n", "b"}, 0, "\"a\nb", 0}, // no end outside the quotes: the limit stands
        {{}, 0, "", 0},
    };
    for (const Case& c : cases) {
        HeldPeer peer;
        peer.granted = true;
        peer.raw = c.raw;
        ovk::wxIOProxy proxy(peer);
        peer.ready = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        std::string answer;
        EXPECT_EQ(proxy.ReadUntilEOS(answer, "\n", 20, '"'), c.rc) << c.answer.substr(0, 10);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(proxy.Buffered(), c.left) << c.answer.substr(0, 10);
    }
}

TEST(WTIOProxy, TheDeviceCommandFrameCarriesTheTextAndItsNul)
{
    ovk::WTMessage m(ovk::WTPROTOCOL_COMMAND);
    m.AppendText("*IDN?");
    EXPECT_EQ(m.GetType(), 18);
    ASSERT_EQ(m.GetLength(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetData()), 6), std::string("*IDN?\0", 6));
    EXPECT_EQ(ovk::WTPROTOCOL_EXCLUSIVE, 2);
}

} // namespace

namespace {

// The instrument behind the controller, as the proxy meets it: it answers in order, one
// chosen answer held back for a while, and what follows it waits behind it.
class InOrderPeer : public FakePeer
{
public:
    std::string held;   // the command whose answer is late
    int heldMs = 0;
    std::map<std::string, std::string> answers;

    void SendDeviceCommand(const std::string& bytes) override
    {
        FakePeer::SendDeviceCommand(bytes);
        auto it = answers.find(bytes);
        if (it == answers.end())
            return;
        auto release = std::chrono::steady_clock::now() + std::chrono::milliseconds(bytes == held ? heldMs : 0);
        if (!m_queue.empty())
            release = std::max(release, m_queue.back().first);
        m_queue.emplace_back(release, it->second);
    }
    bool WaitForRaw(int timeoutMs, std::string& bytes) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (m_queue.empty()) {
            std::this_thread::sleep_until(until);
            return false;
        }
        std::this_thread::sleep_until(std::min(until, m_queue.front().first));
        if (std::chrono::steady_clock::now() < m_queue.front().first)
            return false;
        bytes = m_queue.front().second;
        m_queue.pop_front();
        return true;
    }

private:
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> m_queue;
};

} // namespace

// The configuration plug-in's pages through the controller: a page answered 1, 2 or 10 times
// its limit late is never taken for the next page's; the next page waits for the line to be
// in step (failing, within its own limit, while the late one has not come yet).
TEST(WTIOProxy, ALatePageIsNeverTheNextPagesAnswer)
{
    constexpr int kLimitMs = 100;
    for (int times : {1, 2, 10}) {
        InOrderPeer peer;
        peer.granted = true;
        peer.answers = {{"*tst? 14\n", "\"RANGES\"\n"},
                        {"*tst? 15\n", "\"MISC\"\n"},
                        {ovk::KMXIOBase::kInStepQuestion, "OVK,KMX8,1,4;OVK,KMX8,1,4\n"}};
        peer.held = "*tst? 14\n";
        peer.heldMs = times * kLimitMs;
        ovk::wxIOProxy proxy(peer);
        std::string ranges, misc;
        const int first = proxy.Ask("*tst? 14\n", ranges, kLimitMs, kLimitMs);
        if (times > 1) {
            EXPECT_EQ(first, 0) << times;
        }
        int failed = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (proxy.Ask("*tst? 15\n", misc, kLimitMs, kLimitMs) != 1) {
            ++failed;
            ASSERT_LT(std::chrono::steady_clock::now(), until) << times;
        }
        EXPECT_EQ(misc, "\"MISC\"") << times << ", after " << failed << " failed";
        EXPECT_FALSE(proxy.OwesAnswer());
    }
}
