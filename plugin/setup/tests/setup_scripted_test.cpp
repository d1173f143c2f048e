// The real plugin_setup under Xvfb against a controller played by the test, byte by byte:
// the exclusive request (an empty message 2) and the status query, the grant (message 9),
// the instrument commands as message 18 (text and NUL), the instrument's answers as raw
// message 2 bytes, in whatever pieces they come.
#include "plugin/framework/tests/e2e/WTProgramProcesses.h"
#include "tests/support/WTPluginTestSteps.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace ovk;
using namespace ovk::test;

namespace {

const char* const kPages[] = {"*tst? 13\n", "*tst? 14\n", "*tst? 15\n", "*tst? 16\n"};

class SetupScripted : public WTPluginTest
{
protected:
    SetupScripted() : WTPluginTest("plugin_setup") {}

    // The plug-in asks for the instrument; the controller takes the request with `status`.
    void Asked(int status)
    {
        Start();
        // The request leaves as the program starts, before the greeting's answer.
        ASSERT_TRUE(c.SendHello(1001, 0));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_IDLE));
        bool request = false, query = false, hello = false;
        while (!(request && query && hello)) {
            auto m = c.Receive();
            ASSERT_TRUE(m) << p->Stderr();
            if (m->GetType() == WTPROTOCOL_EXCLUSIVE) {
                EXPECT_EQ(m->GetLength(), 0);
                request = true;
            }
            if (m->GetType() == WTPROTOCOL_STATUS) {
                // The program waits for this answer before it answers the greeting.
                ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, status));
                query = true;
            }
            hello |= m->GetType() == WTPROTOCOL_HELLO;
        }
    }

    // The next device command, without its NUL (which must be there).
    std::string Command()
    {
        auto m = c.Expect(WTPROTOCOL_COMMAND);
        if (!m) {
            ADD_FAILURE() << "no device command; the program said:\n" << p->Stderr();
            return "<none>";
        }
        const std::string bytes(reinterpret_cast<const char*>(m->GetData()), static_cast<size_t>(m->GetLength()));
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.back(), '\0');
        return bytes.empty() ? bytes : bytes.substr(0, bytes.size() - 1);
    }

    void Raw(const std::string& bytes) { ASSERT_TRUE(c.Send(WTMessage(WTPROTOCOL_EXCLUSIVE, bytes.data(), bytes.size()))); }

    // The plug-in asked, was granted the instrument and shows its four pages, polling.
    void GrantedWithPages()
    {
        Asked(0);
        // Nothing goes to the instrument before the grant: the controller would refuse it. The
        // hook's answer comes from the event loop, after all the start sent, which is therefore
        // here already when the answer is.
        p->Ask("setup");
        while (auto m = c.Receive(50))
            EXPECT_NE(m->GetType(), WTPROTOCOL_COMMAND) << "a command before the grant";
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1001));
        EXPECT_EQ(Command(), "FRMT 0\n");
        EXPECT_EQ(Command(), ":SYST:LANG OVK\n");
        EXPECT_EQ(Command(), "*CLS;FRMT 0\n");
        EXPECT_EQ(Command(), "*tst? 12\n");
        Raw("00");
        Raw("0\n");
        for (const char* q : kPages) {
            EXPECT_EQ(Command(), q);
            Page();
        }
        EXPECT_EQ(Command(), "*tst? 12;errall?\n");
        Raw("000;0,\"No error\"\n");
        const auto report = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
            return WTPluginProcess::Number(r, "supported") == 1;
        });
        EXPECT_EQ(WTPluginProcess::Number(report, "polling"), 1);
        EXPECT_EQ(report.count("page"), 4u);
    }

    // The controller closes a plug-in that holds the instrument: the plug-in gives it back
    // (its status question is answered) and then acknowledges.
    void CloseGranted()
    {
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSE));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS)) << p->Stderr();
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, 0));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
        ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
        EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    }

    // The instrument's answer to a page query: a page of one choice.
    void Page()
    {
        Raw("\"BOXSIZER ORIENT=1 CHILDREN=1\n");
        Raw("  CHOICE ID=7 ACTIVE=0 CHILDREN=2\n    OPTION LABEL=a IFACE='A 1'\n    OPTION LABEL=b IFACE='A 2'\n\"\n");
    }
};

// The one child of this process: the plug-in program it started.
pid_t ThePlugin()
{
    const auto found = wttest::ProcessesRunning(WTPluginProcess::AppDir() + "/plugins/plugin_setup",
                                                [](pid_t pid) { return wttest::ParentOf(pid) == getpid(); });
    return found.size() == 1 ? found[0] : 0;
}


TEST_F(SetupScripted, GrantedItTalksToTheInstrumentThroughTheController)
{
    ASSERT_NO_FATAL_FAILURE(GrantedWithPages());

    p->Command("setupchoose 1 7 1");
    std::string command;
    do
        command = Command(); // polls may come first
    while (command == "*tst? 12;errall?\n");
    EXPECT_EQ(command, "A 2\n");
    CloseGranted();
}

TEST_F(SetupScripted, AnAnswerThatCameWhileTheProgramWasHeldIsTaken)
{
    // The program is held up (a loaded desktop) from just after its probe until past the
    // probe's limit, the instrument's answer there all the while: it is taken, not asked for
    // again, and the pages follow.
    m_env.emplace_back("WATTORA_PLUGIN_PROBE_LIMIT_MS", "200");
    Asked(0);
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1001));
    EXPECT_EQ(Command(), "FRMT 0\n");
    EXPECT_EQ(Command(), ":SYST:LANG OVK\n");
    EXPECT_EQ(Command(), "*CLS;FRMT 0\n");
    EXPECT_EQ(Command(), "*tst? 12\n");
    const pid_t plugin = ThePlugin();
    ASSERT_GT(plugin, 0);
    kill(plugin, SIGSTOP);
    Raw("000\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    kill(plugin, SIGCONT);
    EXPECT_EQ(Command(), kPages[0]) << "the probe was asked again";
    Page();
    for (int page = 1; page < 4; ++page) {
        EXPECT_EQ(Command(), kPages[page]);
        Page();
    }
    const auto report = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
        return WTPluginProcess::Number(r, "supported") == 1;
    });
    EXPECT_EQ(report.count("page"), 4u);
    CloseGranted();
}

TEST_F(SetupScripted, RefusedItSaysSoAndWaits)
{
    Asked(4); // a recording runs
    const auto report = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
        auto it = r.find("waiting");
        return it != r.end() && !it->second.empty() && it->second[0].find("did not give") != std::string::npos;
    });
    ASSERT_NE(report.find("waiting"), report.end());
    CloseFromController();
}

TEST_F(SetupScripted, TheInstrumentGivenToAnotherPluginClosesIt)
{
    Asked(0);
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1002));
    // The window goes; the program ends through the close handshake, having sent the
    // instrument nothing.
    std::vector<WTMessage> before;
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSE, WTScriptedController::kWaitMs, &before)) << p->Stderr();
    for (const WTMessage& m : before)
        EXPECT_NE(m.GetType(), WTPROTOCOL_COMMAND);
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
}

TEST_F(SetupScripted, AControllerThatGoesAtAnyMomentOfTheStartEndsIt)
{
    // The controller goes (killed: its end of the link just closes) before it answers the
    // request, before the grant, while the probe waits, while page n waits, or while the
    // pages are polled. Every wait on the link ends with it: nothing is asked of the
    // instrument afterwards, and no page after the one cut is waited for (each would wait its
    // full time limit and then report that the instrument did not send it).
    enum Moment { kBeforeAnswer, kBeforeGrant, kProbe, kPage0, kPage1, kPage2, kPage3, kPolling };
    for (int moment = kBeforeAnswer; moment <= kPolling; ++moment) {
        SCOPED_TRACE(moment);
        Start();
        ASSERT_TRUE(c.SendHello(1001, 0));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS)) << p->Stderr();
        if (moment > kBeforeAnswer) {
            ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, 0));
            ASSERT_TRUE(c.Expect(WTPROTOCOL_HELLO)) << p->Stderr();
        }
        if (moment > kBeforeGrant) {
            ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1001));
            EXPECT_EQ(Command(), "FRMT 0\n");
            EXPECT_EQ(Command(), ":SYST:LANG OVK\n");
            EXPECT_EQ(Command(), "*CLS;FRMT 0\n");
            EXPECT_EQ(Command(), "*tst? 12\n");
        }
        if (moment > kProbe)
            Raw("000\n");
        for (int page = 0; page < 4 && moment > kProbe + page; ++page) {
            EXPECT_EQ(Command(), kPages[page]);
            if (moment > kProbe + page + 1)
                Page();
        }
        if (moment == kPolling) {
            EXPECT_EQ(Command(), "*tst? 12;errall?\n");
        }
        c.Disconnect();
        ASSERT_EQ(p->WaitExit(), 0) << p->Stderr();
        const std::string said = p->Stderr();
        EXPECT_NE(said.find("connection to Wattora was lost"), std::string::npos) << said;
        EXPECT_EQ(said.find("did not give this plug-in"), std::string::npos) << said;
        for (int page = std::max(moment - kProbe, 1); page < 4 && moment < kPolling; ++page) {
            EXPECT_EQ(said.find(std::string(kPages[page]).substr(0, 8)), std::string::npos)
                << "page " << page << " was waited for:\n" << said;
        }
        // A page cut off by the controller's end is not blamed on the instrument.
        EXPECT_EQ(said.find("did not send the description"), std::string::npos) << said;
        const bool loading = moment >= kProbe && moment < kPolling;
        EXPECT_EQ(said.find("went away while the instrument's pages were loading") != std::string::npos, loading)
            << said;
        EXPECT_FALSE(c.Accept(1)) << "a greeted plug-in never connects again";
    }
}

TEST_F(SetupScripted, AHeldUpControllerIsWaitedForAndItsLateAnswerTaken)
{
    // The status wait ends before a stopped controller answers: the window says it waits, not
    // that it was refused; the late answer decides, and after a grant the pages come in the
    // text format as always.
    m_env.emplace_back("WATTORA_PLUGIN_STATUS_WAIT_MS", "50");
    for (const int late : {0, 4}) {
        SCOPED_TRACE(late);
        Start();
        ASSERT_TRUE(c.SendHello(1001, 0));
        ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS)) << p->Stderr();
        ASSERT_TRUE(c.Expect(WTPROTOCOL_HELLO)) << p->Stderr(); // the wait has ended
        auto waiting = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
            auto it = r.find("waiting");
            return it != r.end() && !it->second.empty() && it->second[0].find("waiting for its answer") != std::string::npos;
        });
        ASSERT_NE(waiting.find("waiting"), waiting.end());
        SaveScreenshot("setup_waiting.png", "setup");
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, late));
        if (late != 0) {
            p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
                auto it = r.find("waiting");
                return it != r.end() && !it->second.empty() && it->second[0].find("did not give") != std::string::npos;
            });
            CloseFromController();
            continue;
        }
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1001));
        EXPECT_EQ(Command(), "FRMT 0\n");
        EXPECT_EQ(Command(), ":SYST:LANG OVK\n");
        EXPECT_EQ(Command(), "*CLS;FRMT 0\n");
        EXPECT_EQ(Command(), "*tst? 12\n");
        Raw("000\n");
        for (const char* q : kPages) {
            EXPECT_EQ(Command(), q);
            Page();
        }
        const auto report = p->AskUntil("setup", "", [](const WTPluginProcess::Report& r) {
            return WTPluginProcess::Number(r, "supported") == 1;
        });
        EXPECT_EQ(report.count("page"), 4u);
        EXPECT_EQ(p->Stderr().find("did not give"), std::string::npos) << p->Stderr();
        CloseGranted();
    }
}

TEST_F(SetupScripted, ClosedBeforeItsGreetingItConnectsAgainAndSaysSo)
{
    // A controller flooded with nameless connections closes new ones before it greets them.
    // The program connects again, says so in its log once a second try was closed too (a
    // controller that quits closes it once, and then its end is all there is to say), asks
    // again for the instrument, and then works; one whose controller has gone for good ends
    // within the retry limit.
    Start();
    ASSERT_TRUE(c.Expect(WTPROTOCOL_EXCLUSIVE)) << p->Stderr();
    c.Disconnect();
    ASSERT_TRUE(c.Accept()) << p->Stderr();
    EXPECT_EQ(p->Stderr().find("tries again"), std::string::npos) << "not yet: " << p->Stderr();
    c.Disconnect();
    ASSERT_TRUE(c.Accept()) << p->Stderr();
    // Until the greeting the window is empty and disabled: a line in it says why.
    auto notice = [](const WTPluginProcess::Report& r) {
        auto it = r.find("linknotice");
        return it == r.end() || it->second.empty() ? std::string() : it->second[0];
    };
    const auto retrying = p->AskUntil("setup", "", [&](const WTPluginProcess::Report& r) {
        return notice(r).find("connecting again") != std::string::npos;
    });
    EXPECT_NE(notice(retrying).find("connecting again"), std::string::npos) << p->Stderr();
    SaveScreenshot("setup_retrying.png", "setup");
    ASSERT_TRUE(c.SendHello(1001, 0));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_EXCLUSIVE)) << p->Stderr();
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS)) << p->Stderr();
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, 0));
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_EXCLUSIVEOWNER, 1001));
    EXPECT_EQ(Command(), "FRMT 0\n");
    EXPECT_EQ(Command(), ":SYST:LANG OVK\n");
    EXPECT_EQ(Command(), "*CLS;FRMT 0\n");
    EXPECT_EQ(Command(), "*tst? 12\n");
    Raw("0\n"); // the probe's answer: no remote menus, nothing more is asked
    EXPECT_NE(p->Stderr().find("tries again"), std::string::npos) << p->Stderr();
    EXPECT_EQ(notice(p->AskUntil("setup", "", [&](const WTPluginProcess::Report& r) { return notice(r).empty(); })), "")
        << "the greeting leaves the line in the window";
    CloseGranted();

    m_env.emplace_back("WATTORA_PLUGIN_RETRY_LIMIT_MS", "1500");
    Start();
    c.Disconnect();
    while (p->IsRunning())
        if (c.Accept(50))
            c.Disconnect();
    EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    EXPECT_NE(p->Stderr().find("gives up"), std::string::npos) << p->Stderr();
}

} // namespace

// Detached while it holds the instrument, the plug-in gives the instrument back and answers
// the close at once, and then tells the user why in a real box; it ends once that is read.
TEST_F(SetupScripted, DetachedWhileGrantedItAnswersBeforeItsBox)
{
    constexpr int kHoldMs = 3000;
    m_answers = "hold:" + std::to_string(kHoldMs) + "\n";
    ASSERT_NO_FATAL_FAILURE(GrantedWithPages());
    const auto sent = std::chrono::steady_clock::now();
    const auto since = [&] {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
    };
    ASSERT_TRUE(c.SendText(WTPROTOCOL_CLOSE, "It did not answer in time."));
    std::vector<WTMessage> before;
    ASSERT_TRUE(c.Expect(WTPROTOCOL_STATUS, WTScriptedController::kWaitMs, &before)) << p->Stderr();
    ASSERT_TRUE(c.SendInt(WTPROTOCOL_STATUS, 0));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
    EXPECT_LT(since(), 1000) << "the close waited for the box";
    for (const WTMessage& m : before)
        EXPECT_NE(m.GetType(), WTPROTOCOL_CLOSEACK) << "acknowledged before the instrument went back";
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    EXPECT_GE(since(), kHoldMs - 500) << "the window went before its box was read";
    EXPECT_NE(p->ReadHook("boxes").find("Wattora detached this plugin; it closes."), std::string::npos)
        << p->ReadHook("boxes");
}
