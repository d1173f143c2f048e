// The real controller under Xvfb with scripted plug-ins over real sockets: numbering, the
// source messages, a restricted controller, broken frames and killed plug-ins, the close
// handshakes in both directions, refusals, and a connection of another user.

#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/stopwatch.h>

#include <map>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::State;
using wttest::WaitFor;

namespace {

class HostE2E : public ::testing::Test
{
protected:
    void Start(ProgramRun& run, const wxString& more = wxString())
    {
        run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + more);
        run.Start({});
        ASSERT_TRUE(run.WaitStarted());
        long p = 0;
        ASSERT_TRUE(run.Hook("port").ToLong(&p));
        port = static_cast<int>(p);
    }

    int port = 0;
};

TEST_F(HostE2E, NumbersGreetingAndPluginFirstClose)
{
    ProgramRun run("numbers");
    Start(run);
    EXPECT_EQ(State(run)["mode"], "6");

    WTScriptedPlugin a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(a.Greet("Alpha"));
    EXPECT_EQ(a.number, 1001);
    EXPECT_EQ(a.restricted, 0);
    // Idle: the broadcast that leaves idle, then the source message of interactive mode.
    EXPECT_EQ(a.source, ovk::WTPROTOCOL_SHAREDMEMORY);
    ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_SHAREDMEMORY));
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(b.Greet("Beta"));
    EXPECT_EQ(b.number, 1002);
    EXPECT_EQ(b.source, ovk::WTPROTOCOL_SHAREDMEMORY);
    auto state = WaitFor(run, "plugins", "1001:Alpha #1001;1002:Beta #1002;");
    EXPECT_EQ(state["plugins"], "1001:Alpha #1001;1002:Beta #1002;");
    EXPECT_EQ(state["mode"], "1");

    // Plug-in first: in interactive mode every plug-in stops; the one that asked gets 20 after
    // its 17 and goes.
    ASSERT_TRUE(a.Send(ovk::WTPROTOCOL_CLOSE));
    ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(b.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(b.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(a.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_CLOSEACK));
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_EQ(WaitFor(run, "plugins", "1002:Beta #1002;")["plugins"], "1002:Beta #1002;");

    // A reconnecting plug-in gets a new number.
    WTScriptedPlugin again;
    ASSERT_TRUE(again.Connect(port));
    ASSERT_TRUE(again.Greet("Alpha"));
    EXPECT_EQ(again.number, 1003);
    again.Close();
    b.Close();
    EXPECT_EQ(WaitFor(run, "plugins", "")["plugins"], "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST_F(HostE2E, ControllerFirstCloseOnQuitNewestFirst)
{
    ProgramRun run("quit");
    Start(run);
    WTScriptedPlugin a, b;
    ASSERT_TRUE(a.Connect(port) && a.Greet("A"));
    ASSERT_TRUE(b.Connect(port) && b.Greet("B"));
    WaitFor(run, "plugins", "1001:A #1001;1002:B #1002;");
    run.Command("quit");
    // Each is stopped and asked to close; each answers, gets 20 back and is dropped.
    for (WTScriptedPlugin* p : {&b, &a}) {
        ASSERT_TRUE(p->WaitFor(ovk::WTPROTOCOL_CLOSE));
        ASSERT_TRUE(p->Send(ovk::WTPROTOCOL_STOPACK));
        ASSERT_TRUE(p->Send(ovk::WTPROTOCOL_CLOSEACK));
        ASSERT_TRUE(p->WaitFor(ovk::WTPROTOCOL_CLOSEACK));
        auto seen = p->TakeSeen();
        EXPECT_NE(std::find(seen.begin(), seen.end(), ovk::WTPROTOCOL_STOP), seen.end());
    }
    EXPECT_EQ(run.WaitExit(), 0) << "the last close acknowledgement ends the controller";
}

TEST_F(HostE2E, CloseAllFromTheMenu)
{
    ProgramRun run("closeall");
    Start(run);
    WTScriptedPlugin a;
    ASSERT_TRUE(a.Connect(port) && a.Greet("A"));
    WaitFor(run, "plugins", "1001:A #1001;");
    run.Command("1008");
    ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_CLOSE));
    ASSERT_TRUE(a.Send(ovk::WTPROTOCOL_CLOSEACK));
    ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_CLOSEACK));
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_EQ(WaitFor(run, "plugins", "")["plugins"], "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST_F(HostE2E, RefusalsAreFetchedWithStatus)
{
    ProgramRun run("refusals");
    Start(run);
    WTScriptedPlugin a;
    ASSERT_TRUE(a.Connect(port) && a.Greet("A"));
    // No instrument: exclusive access is refused with 12.
    ASSERT_TRUE(a.Send(ovk::WTPROTOCOL_EXCLUSIVE));
    EXPECT_EQ(a.Status(), 12);
    EXPECT_EQ(a.Status(), 0) << "reported once";
    // A malformed add (length 2), a message the controller does not take, a short slot.
    const uint8_t two[2] = {0, 0};
    ASSERT_TRUE(a.Send(WTMessage(ovk::WTPROTOCOL_ADDVALUES, two, 2)));
    EXPECT_EQ(a.Status(), 10);
    ASSERT_TRUE(a.Send(WTMessage(99)));
    EXPECT_EQ(a.Status(), 10);
    ASSERT_TRUE(a.Send(WTMessage(ovk::WTPROTOCOL_CONFIGREQUEST, two, 2)));
    EXPECT_EQ(a.Status(), 10);
    // The default configuration for slot -1.
    WTMessage slot(ovk::WTPROTOCOL_CONFIGREQUEST);
    slot.AppendInt32(-1);
    ASSERT_TRUE(a.Send(slot));
    WTMessage config;
    ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_CONFIG, &config));
    const std::string text(reinterpret_cast<const char*>(config.GetData()));
    EXPECT_NE(text.find("<geometry x=\"320\" y=\"272\" w=\"640\" h=\"480\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("request_string=\"*TST? 20\""), std::string::npos) << text;
    a.Close();
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST_F(HostE2E, BrokenFramesAndKilledPluginsDropOnlyThemselves)
{
    ProgramRun run("broken");
    Start(run);
    WTScriptedPlugin healthy;
    ASSERT_TRUE(healthy.Connect(port) && healthy.Greet("Healthy"));

    // A frame that breaks off: start marker and half a type, then the sender goes away.
    WTScriptedPlugin broken;
    ASSERT_TRUE(broken.Connect(port) && broken.Greet("Broken"));
    const uint8_t half[6] = {0x10, 0x32, 0x23, 0x01, 0x06, 0x00};
    ASSERT_TRUE(broken.SendRaw(half, sizeof half));
    broken.Close();

    // A plug-in process killed while connected.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        WTScriptedPlugin p;
        if (!p.Connect(port) || !p.Greet("Victim"))
            _exit(2);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(WaitFor(run, "plugins", "1001:Healthy #1001;1003:Victim #1003;")["plugins"],
              "1001:Healthy #1001;1003:Victim #1003;");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto state = WaitFor(run, "plugins", "1001:Healthy #1001;");
    EXPECT_EQ(state["plugins"], "1001:Healthy #1001;");
    EXPECT_EQ(healthy.Status(), 0) << "the others go on";
    // The log takes its entries up on the window's own turn: its line may come a little after
    // the record has gone.
    wxString report;
    for (wxStopWatch watch; watch.Time() < WTScriptedPlugin::kWaitMs; wxMilliSleep(20)) {
        run.State();
        report = run.Hook("state");
        if (report.Contains("Plugin Victim #1003 was detached"))
            break;
    }
    EXPECT_TRUE(report.Contains("Plugin Victim #1003 was detached: ")) << report;
    healthy.Close();
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST_F(HostE2E, ARestrictedControllerSaysSoAndHasNoSource)
{
    ProgramRun first("first"), second("second");
    Start(first);
    const int firstPort = port;
    Start(second);
    ASSERT_NE(port, firstPort);
    WTScriptedPlugin p;
    ASSERT_TRUE(p.Connect(port) && p.Greet("P"));
    EXPECT_EQ(p.restricted, 1);
    EXPECT_EQ(p.source, ovk::WTPROTOCOL_NOSOURCE);
    p.Close();
    EXPECT_EQ(second.QuitAndWait(), 0);
    EXPECT_EQ(first.QuitAndWait(), 0);
}

TEST_F(HostE2E, TheScanListsThePackagesAndLaunchNeedsASource)
{
    ProgramRun run("scan");
    Start(run);
    auto state = State(run);
    const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
    if (!wxFileExists(grid))
        GTEST_SKIP() << "no plug-in program has been built";
    // Every built plug-in has its package; the table is one line among them.
    EXPECT_TRUE(run.Hook("state").Contains("description=Table\t" + grid + "\n")) << run.Hook("state");
    run.Command("link kmx://plugins/start?" + grid);
    wxString log;
    wxStopWatch watch;
    do { // the log takes its entries as posted events
        state = State(run);
        log = run.Hook("state");
    } while (!log.Contains("You cannot start plugins") && watch.Time() < 5000);
    EXPECT_TRUE(log.Contains("log=1 You cannot start plugins")) << log;
    EXPECT_EQ(state["plugins"], "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST_F(HostE2E, ExclusiveAccessGrantedRefusedAndGivenBack)
{
    SimInstrument kmx("HostE2E");
    ProgramRun run("exclusive");
    Start(run, kmx.Config());
    ASSERT_EQ(WaitFor(run, "connected", "1")["connected"], "1");
    WTScriptedPlugin owner, other;
    ASSERT_TRUE(owner.Connect(port) && owner.Greet("Owner"));
    ASSERT_TRUE(other.Connect(port) && other.Greet("Other"));
    WaitFor(run, "plugins", "1001:Owner #1001;1002:Other #1002;");

    ASSERT_TRUE(owner.Send(ovk::WTPROTOCOL_EXCLUSIVE));
    ASSERT_TRUE(owner.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(other.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(owner.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(other.Send(ovk::WTPROTOCOL_STOPACK));
    WTMessage named;
    ASSERT_TRUE(other.WaitFor(ovk::WTPROTOCOL_EXCLUSIVEOWNER, &named));
    int32_t number = 0;
    named.ReadInt32(0, number);
    EXPECT_EQ(number, 1001);
    ASSERT_TRUE(owner.WaitFor(ovk::WTPROTOCOL_START)) << "the owner alone is started";
    EXPECT_EQ(WaitFor(run, "mode", "2")["mode"], "2");
    EXPECT_EQ(State(run)["exclusive"], "1001");

    // The other plug-in is refused while the owner holds the instrument.
    ASSERT_TRUE(other.Send(ovk::WTPROTOCOL_EXCLUSIVE));
    EXPECT_EQ(other.Status(), 5);
    auto seen = other.TakeSeen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ovk::WTPROTOCOL_START), 0);

    // The owner's commands reach the instrument; its answers come back raw.
    WTMessage command(ovk::WTPROTOCOL_COMMAND);
    command.AppendText("*IDN?\n");
    ASSERT_TRUE(owner.Send(command));
    WTMessage raw;
    std::string bytes;
    wxStopWatch watch;
    // Through the relay under a sanitizer on a loaded machine the answer took more than 2 s.
    while (bytes.find("KMX8") == std::string::npos && watch.Time() < 60000 &&
           owner.WaitFor(ovk::WTPROTOCOL_EXCLUSIVE, &raw, 60000))
        bytes.append(reinterpret_cast<const char*>(raw.GetData()), static_cast<size_t>(raw.GetLength()));
    EXPECT_NE(bytes.find("OVK,KMX8,12345"), std::string::npos) << bytes;

    // Given back: everyone stops and returns to the shared memory.
    ASSERT_TRUE(owner.Send(ovk::WTPROTOCOL_EXCLUSIVE));
    ASSERT_TRUE(owner.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(owner.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(owner.WaitFor(ovk::WTPROTOCOL_SHAREDMEMORY));
    ASSERT_TRUE(other.WaitFor(ovk::WTPROTOCOL_SHAREDMEMORY));
    EXPECT_EQ(WaitFor(run, "mode", "1")["mode"], "1");
    EXPECT_EQ(State(run)["exclusive"], "0");
    owner.Close();
    other.Close();
    WaitFor(run, "plugins", "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST_F(HostE2E, TheTablePluginStartsFromItsLinkAndClosesOnQuit)
{
    const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
    if (!wxFileExists(grid))
        GTEST_SKIP() << "no plug-in program has been built";
    SimInstrument kmx("HostE2E");
    ProgramRun run("table");
    Start(run, kmx.Config());
    ASSERT_EQ(WaitFor(run, "connected", "1")["connected"], "1");
    run.Command("link kmx://plugins/start?" + grid);
    auto state = WaitFor(run, "plugins", "1001:Table #1001;", wttest::kPluginStartLimitMs);
    EXPECT_EQ(state["plugins"], "1001:Table #1001;");
    EXPECT_EQ(state["mode"], "1");
    // Quitting closes it through the handshake; its going ends the controller.
    EXPECT_EQ(run.QuitAndWait(), 0);
    // "[p]" keeps the pattern from matching the shell that runs pgrep.
    const std::string pattern = "[p]lugin_grid -p " + std::to_string(port);
    wxStopWatch watch;
    while (system(("pgrep -f '" + pattern + "' > /dev/null").c_str()) == 0 && watch.Time() < 5000)
        wxMilliSleep(20);
    EXPECT_NE(system(("pgrep -f '" + pattern + "' > /dev/null").c_str()), 0) << "the table plug-in has ended";
}

TEST_F(HostE2E, AConnectionOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    ProgramRun run("otheruser");
    Start(run);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        WTScriptedPlugin p;
        if (!p.Connect(port))
            _exit(4);
        WTMessage m;
        _exit(p.Receive(m, 5000) ? 1 : 0); // closed without a greeting
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The log takes its entries as posted events.
    wxString log;
    wxStopWatch watch;
    do {
        State(run);
        log = run.Hook("state");
    } while (!log.Contains("another user") && watch.Time() < 5000);
    EXPECT_TRUE(log.Contains("another user")) << log;
    auto state = State(run);
    EXPECT_EQ(state["nextplugin"], "1001") << "no number was given out";
    EXPECT_EQ(run.QuitAndWait(), 0);
}

} // namespace
