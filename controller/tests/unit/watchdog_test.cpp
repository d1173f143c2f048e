// The watchdog with shortened limits and its own clock: the report of plug-ins that owe an
// acknowledgement too long, the repeat interval, stale answers, detaching.

#include "FakeHostOwner.h"

#include "controller/core/WTWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace ovk::test {
namespace {

std::atomic<time_t> g_clock{1000};

class WatchdogTest : public ::testing::Test
{
protected:
    WatchdogTest() : host(owner, &owner)
    {
        BindHost(owner, host);
        owner.mode = WTCtrlMode::kInteractive;
        g_clock = 1000;
        owner.now = 1000;
    }
    ~WatchdogTest() override
    {
        host.StopWatchdog();
        host.DeleteAllPlugins();
    }

    void Start()
    {
        WTWatchdogLimits limits;
        limits.answerWaitMs = 200;
        limits.stepMs = 5;
        limits.pauseMs = 10;
        limits.clock = [] { return g_clock.load(); };
        ASSERT_TRUE(host.StartWatchdog(limits));
    }

    FakeHostOwner owner;
    WTPluginHost host;
};

TEST_F(WatchdogTest, APluginThatOwesItsStopTooLongIsReportedAndDetached)
{
    FakePlugin a, b;
    AcceptGreeted(host, a);
    AcceptGreeted(host, b);
    a.Take();
    b.Take();
    owner.flags = WTCtrlMode::kRestartPending;
    host.GetRunControl().StopPlugins(); // stop time 1000
    a.Take();
    b.Take();
    host.GetDispatcher().Handle(*host.GetConnections()[1], WTMessage(WTPROTOCOL_STOPACK));
    owner.detach = false;
    Start();
    g_clock = 1005; // 5 s owed: not yet
    PumpFor(owner.target, 300);
    EXPECT_TRUE(owner.detachAsked.empty());
    g_clock = 1006;
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); }));
    EXPECT_EQ(owner.detachAsked[0], std::vector<int32_t>{1001});
    // Kept by the user: not offered again before 16 s have passed.
    g_clock = 1021;
    PumpFor(owner.target, 300);
    EXPECT_EQ(owner.detachAsked.size(), 1u);
    owner.detach = true;
    g_clock = 1040; // 16 s after the report, whenever the watchdog read its clock for it
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() == 1; }));
    const std::vector<WTMessage> told = a.Take();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].GetType(), WTPROTOCOL_CLOSE) << "told why, to show it";
    size_t at = 0;
    std::string why;
    EXPECT_TRUE(told[0].ReadText(at, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(told[1].GetType(), WTPROTOCOL_CLOSEACK) << "detached as if it had asked to close";
    EXPECT_EQ(host.GetConnections()[0]->number, 1002);
    EXPECT_FALSE(owner.flags & WTCtrlMode::kStopAckAwaited) << "the stop phase ended";
    EXPECT_EQ(b.TakeTypes(), std::vector<int32_t>{WTPROTOCOL_START}) << "and the pending restart ran";
}

TEST_F(WatchdogTest, NothingIsReportedWhileSuspendedOrWhenNothingIsOwed)
{
    FakePlugin a;
    AcceptGreeted(host, a);
    a.Take();
    Start();
    g_clock = 2000;
    PumpFor(owner.target, 300);
    EXPECT_TRUE(owner.detachAsked.empty()) << "nothing owed";
    {
        WTWatchdogSuspension suspended(host.GetWatchdog());
        owner.flags = 0;
        host.GetRunControl().StopPlugins(); // stop time 1000, owed since
        PumpFor(owner.target, 300);
        EXPECT_TRUE(owner.detachAsked.empty()) << "suspended";
    }
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); }));
}

TEST_F(WatchdogTest, AStaleAnswerIsIgnored)
{
    WTWatchdog watchdog(&owner.target);
    EXPECT_THROW(WTWatchdogUser(watchdog, 5), std::runtime_error);
    EXPECT_NO_THROW(WTWatchdogUser(watchdog, 0));
}

TEST_F(WatchdogTest, ABusyGuiThreadMakesThePingRunOutAndItsLateAnswerChangesNothing)
{
    FakePlugin a;
    AcceptGreeted(host, a);
    a.Take();
    owner.flags = 0;
    host.GetRunControl().StopPlugins();
    g_clock = 1010;
    Start();
    // Nobody handles events for longer than a ping waits: each ping runs out.
    wxMilliSleep(500);
    // Only the last ping may still be current; the others are answered as stale.
    PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); });
    EXPECT_EQ(owner.detachAsked.size(), 1u) << "one report, from a ping answered in time";
}

// The value dialog (any box) holds back plug-in events: a stop acknowledgement that arrived while
// it was open is handled before the report that came after it, and nobody is asked about it.
TEST_F(WatchdogTest, AReportThatWaitedBehindABoxAsksOnlyAboutWhatIsStillOwed)
{
    FakePlugin a, b;
    AcceptGreeted(host, a);
    AcceptGreeted(host, b);
    a.Take();
    b.Take();
    owner.flags = 0;
    host.GetRunControl().StopPlugins(); // stop time 1000
    a.Take();
    b.Take();
    Start();
    {
        WTPluginHost::ModalScope box(host);
        ASSERT_TRUE(a.Send(WTPROTOCOL_STOPACK));
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 1; }));
        g_clock = 1010;
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 2; })) << "the report waits too";
        EXPECT_TRUE(owner.detachAsked.empty());
    }
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); }));
    EXPECT_EQ(owner.detachAsked[0], std::vector<int32_t>{1002}) << "1001 acknowledged while the box was open";
}

} // namespace
} // namespace ovk::test

namespace ovk::test {
namespace {

// A plug-in that never acknowledges its close, or never delivers its configuration, is
// reported; detached, it goes and the phase it held up ends.
TEST_F(WatchdogTest, APluginThatOwesItsCloseOrItsConfigurationIsDetachedAndThePhaseEnds)
{
    for (const int32_t kind : {WTCtrlMode::kClosing, WTCtrlMode::kConfigAckAwaited}) {
        SCOPED_TRACE(kind);
        FakePlugin a, b;
        AcceptGreeted(host, a);
        AcceptGreeted(host, b);
        a.Take();
        b.Take();
        owner.flags = 0;
        owner.calls.clear();
        owner.detachAsked.clear();
        g_clock = 1000;
        const int32_t late = host.GetConnections()[1]->number;
        if (kind == WTCtrlMode::kClosing) {
            host.GetRunControl().CloseAllPlugins(); // close time 1000
            WTPluginConnection& first = *host.GetConnections()[0];
            host.GetDispatcher().Handle(first, WTMessage(WTPROTOCOL_STOPACK));
            host.GetDispatcher().Handle(first, WTMessage(WTPROTOCOL_CLOSEACK));
            ASSERT_EQ(host.GetConnections().size(), 1u);
        } else {
            for (WTPluginConnection* plugin : host.GetConnections())
                plugin->configAcknowledged = false;
            owner.SetFlags(WTCtrlMode::kConfigAckAwaited); // asked at 1000
            host.GetConnections()[0]->configAcknowledged = true;
        }
        Start();
        g_clock = 1006;
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); }));
        EXPECT_EQ(owner.detachAsked[0], std::vector<int32_t>{late});
        const std::string ended = kind == WTCtrlMode::kClosing ? "OnAllPluginsClosed" : "FinishSaveProject";
        ASSERT_TRUE(PumpUntil(owner.target, [&] {
            return std::find(owner.calls.begin(), owner.calls.end(), ended) != owner.calls.end();
        })) << ended;
        for (const WTPluginConnection* plugin : host.GetConnections())
            EXPECT_NE(plugin->number, late) << "the late plug-in is gone";
        EXPECT_EQ(host.GetConnections().size(), kind == WTCtrlMode::kClosing ? 0u : 1u);
        host.StopWatchdog();
        host.DeleteAllPlugins();
    }
}

// The writer hands out a pair whose reader took nothing for the silent limit: its plug-in is
// told why in message 19 and detached, the others stay. A plug-in that only fell behind is
// never detached: its missed cycles are logged once, when the episode is over.
TEST_F(WatchdogTest, ASilentReaderIsDetachedAndToldAndOneThatFellBehindIsOnlyLogged)
{
    FakePlugin silent, slow, fine;
    for (FakePlugin* p : {&silent, &slow, &fine})
        AcceptGreeted(host, *p)->pair = 7 + int32_t(&*p == &slow) + 2 * int32_t(&*p == &fine);
    for (FakePlugin* p : {&silent, &slow, &fine})
        p->Take();
    owner.missed = {{7, 0}, {8, 0}, {9, 0}};
    host.SetCaughtUpMs(30);
    Start();
    // Several pings see it falling behind, then one sees it caught up.
    owner.missed[8] = 40;
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections()[1]->episodeFrom >= 0; }));
    owner.missed[8] = 95;
    PumpFor(owner.target, 10);
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections()[1]->episodeFrom < 0; }));
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "missed 95 measuring cycles")) << "one line, the whole count";
    owner.missed[8] = 96;
    PumpFor(owner.target, 150);
    EXPECT_EQ(std::count_if(owner.logs.begin(), owner.logs.end(),
                            [](const auto& l) { return l.second.Contains("fell behind"); }),
              2)
        << "a new episode, a new line";

    owner.latePairs = {7};
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() == 2; }));
    EXPECT_EQ(host.GetConnections()[0]->number, 1002);
    EXPECT_EQ(host.GetConnections()[1]->number, 1003);
    const std::vector<WTMessage> told = silent.Take();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].GetType(), WTPROTOCOL_CLOSE);
    size_t at = 0;
    std::string why;
    EXPECT_TRUE(told[0].ReadText(at, why));
    EXPECT_NE(why.find("10 seconds"), std::string::npos) << why;
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "took no measured values for 10 seconds"));
    EXPECT_TRUE(owner.Called("DropPluginRequests 1001"));
    EXPECT_TRUE(slow.TakeTypes(false).empty()) << "the others are not touched";
}

// A run that ends closes the episode still open with the count its pairs closed with: the
// misses after the last look are logged with the others, not lost with the pair.
TEST_F(WatchdogTest, AnEpisodeTheRunEndsIsLoggedWithTheCountItsPairClosedWith)
{
    FakePlugin slow;
    AcceptGreeted(host, slow)->pair = 8;
    slow.Take();
    owner.missed = {{8, 0}};
    host.SetCaughtUpMs(600000);
    Start();
    owner.missed[8] = 40;
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections()[0]->episodeFrom >= 0; }));
    owner.missed.clear();
    owner.endedMissed[8] = 55;
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections()[0]->episodeFrom < 0; }));
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "missed 55 measuring cycles")) << "the whole count";
    PumpFor(owner.target, 100);
    EXPECT_EQ(std::count_if(owner.logs.begin(), owner.logs.end(),
                            [](const auto& l) { return l.second.Contains("fell behind"); }),
              1);
}


// The value dialog stands while a value is added: the stop goes out and its answers wait behind
// the dialog with everything else, the report the watchdog made meanwhile too. After the
// dialog the answers end that stop, a message queued behind them begins the next stop, and only
// then the report comes out of the queue: it was made for the stop before and is not acted on,
// nor does it keep the watchdog from asking at once about a plug-in that owes the new stop
// past its limit. Detached, the plug-ins are logged by name.
TEST_F(WatchdogTest, AReportMadeInOneStopIsNotActedOnInTheNext)
{
    FakePlugin a, b, c;
    for (FakePlugin* p : {&a, &b, &c})
        AcceptGreeted(host, *p);
    host.GetConnections()[1]->name = "Harmonics";
    for (FakePlugin* p : {&a, &b, &c})
        p->Take();
    owner.flags = WTCtrlMode::kRestartPending;
    owner.detach = false;
    host.GetRunControl().StopPlugins(); // asked at 1000
    for (FakePlugin* p : {&a, &b, &c})
        p->Take();
    Start();
    {
        WTPluginHost::ModalScope dialog(host);
        for (FakePlugin* p : {&a, &b, &c})
            ASSERT_TRUE(p->Send(WTPROTOCOL_STOPACK));
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 3; }));
        ASSERT_TRUE(c.Send(WTPROTOCOL_CLOSE)); // in interactive mode: everyone is stopped again
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 4; }));
        g_clock = 1010;
        ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 5; })) << "the report waits too";
    }
    owner.now = 1010; // the dialog closed a moment ago: the answers are read, the next stop goes out
    g_clock = 1011;
    PumpFor(owner.target, 300);
    EXPECT_TRUE(owner.detachAsked.empty()) << "asked about plug-ins that answered the stop the report was made for";
    ASSERT_TRUE(owner.flags & WTCtrlMode::kStopAckAwaited) << "the next stop is under way";
    ASSERT_EQ(host.GetConnections().size(), 3u);

    // 1001 answers the new stop, and 1003, which goes with it; 1002 does not, and is owed
    // past the limit at 1016.
    host.GetDispatcher().Handle(*host.GetConnections()[2], WTMessage(WTPROTOCOL_STOPACK));
    host.GetDispatcher().Handle(*host.GetConnections()[0], WTMessage(WTPROTOCOL_STOPACK));
    ASSERT_EQ(host.GetConnections().size(), 2u);
    g_clock = 1016;
    owner.detach = true;
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); }))
        << "the report that was not acted on kept the watchdog from asking";
    EXPECT_EQ(owner.detachAsked[0], std::vector<int32_t>{1002});
    ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetConnections().size() == 1; }));
    EXPECT_EQ(host.GetConnections()[0]->number, 1001);
    EXPECT_TRUE(owner.Logged(WTHostLog::Warning, "Harmonics (1002)")) << "the log names whom it detached";
}

// Time in which a box of the controller held every plug-in event back counts against no
// plug-in: one that answered while the box stood is never asked about, however long it stood,
// and one that does not answer is asked about once it has owed the answer past the limit
// outside the box.
TEST_F(WatchdogTest, TimeABoxHeldTheAnswersBackCountsAgainstNoPlugin)
{
    struct Case
    {
        const char* name;
        bool answers;    // while the box stands
        int boxSeconds;  // opened 3 s after the stop
        int afterSeconds;
        bool asked;
    };
    for (const Case& k : {Case{"answered in the box", true, 30, 1, false},
                          Case{"answered in a very long box", true, 600, 1, false},
                          Case{"silent, not yet past the limit outside the box", false, 300, 2, false},
                          Case{"silent, past the limit outside the box", false, 300, 3, true}}) {
        SCOPED_TRACE(k.name);
        FakePlugin a;
        AcceptGreeted(host, a);
        a.Take();
        owner.flags = 0;
        owner.detach = false;
        owner.detachAsked.clear();
        owner.now = 1000;
        g_clock = 1000;
        host.GetRunControl().StopPlugins();
        a.Take();
        Start();
        time_t t = 1003;
        owner.now = t;
        g_clock = t;
        PumpFor(owner.target, 50);
        {
            WTPluginHost::ModalScope box(host);
            if (k.answers) {
                ASSERT_TRUE(a.Send(WTPROTOCOL_STOPACK));
                ASSERT_TRUE(PumpUntil(owner.target, [&] { return host.GetQueuedCount() == 1; }));
            }
            // The box stands: pings go on being answered, in steps of the clock.
            for (int s = 0; s < k.boxSeconds; s += std::max(1, k.boxSeconds / 10)) {
                t = 1003 + s;
                owner.now = t;
                g_clock = t;
                PumpFor(owner.target, 30);
            }
            t = 1003 + k.boxSeconds;
            owner.now = t;
            g_clock = t;
            PumpFor(owner.target, 30);
        }
        owner.now = t + k.afterSeconds;
        g_clock = t + k.afterSeconds;
        if (k.asked) {
            EXPECT_TRUE(PumpUntil(owner.target, [&] { return !owner.detachAsked.empty(); }));
        } else {
            PumpFor(owner.target, 300);
            EXPECT_TRUE(owner.detachAsked.empty());
        }
        EXPECT_EQ(host.GetConnections().size(), 1u) << "kept by the user";
        host.StopWatchdog();
        host.DeleteAllPlugins();
    }
}

// The shorter limits an end-to-end test hands the real controller: what is named is taken,
// anything malformed leaves every limit as it was.
TEST(WatchdogLimitsText, NamedLimitsAreTakenAndAMalformedTextChangesNothing)
{
    struct Case
    {
        const char* text;
        bool ok;
        int report, repeat, answerMs, pauseMs;
    };
    const WTWatchdogLimits shipped;
    for (const Case& c : {
             Case{"report=2,repeat=3", true, 2, 3, shipped.answerWaitMs, shipped.pauseMs},
             Case{"answer=300,pause=20,report=1", true, 1, shipped.repeatSeconds, 300, 20},
             Case{"report=2,speed=3", false, 0, 0, 0, 0},
             Case{"report=0", false, 0, 0, 0, 0},
             Case{"report=-1", false, 0, 0, 0, 0},
             Case{"report=2,", false, 0, 0, 0, 0},
             Case{"report=", false, 0, 0, 0, 0},
             Case{"report=99999999999", false, 0, 0, 0, 0},
             Case{"", false, 0, 0, 0, 0},
         }) {
        SCOPED_TRACE(c.text);
        WTWatchdogLimits limits;
        EXPECT_EQ(WTWatchdogLimits::FromText(c.text, limits), c.ok);
        const WTWatchdogLimits want = c.ok ? WTWatchdogLimits{c.answerMs, shipped.stepMs, c.pauseMs, c.report, c.repeat, {}}
                                           : shipped;
        EXPECT_EQ(limits.reportAfterSeconds, want.reportAfterSeconds);
        EXPECT_EQ(limits.repeatSeconds, want.repeatSeconds);
        EXPECT_EQ(limits.answerWaitMs, want.answerWaitMs);
        EXPECT_EQ(limits.pauseMs, want.pauseMs);
    }
}

} // namespace
} // namespace ovk::test
