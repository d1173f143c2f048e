// The real controller under Xvfb: a fresh controller's state, a second one restricted, every
// plug-in port taken, and the connection to the simulator program on a pseudo-terminal (the
// last used device found by itself, Disconnect, Reconnect, the clock, a search from the menu).
#include "core/WTSocket.h"
#include "tests/support/WTProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using wttest::Env;
using wttest::ProgramRun;
using wttest::State;
using wttest::WaitFor;
using wttest::ReadFile;

namespace {

// How long a test waits for the controller to reach a state (it goes on as soon as it is
// there); the searches here probe only the simulators' links, never the machine's own ports.
constexpr long kConnectLimitMs = 30000;

// The simulator program on a pseudo-terminal; its transcript is written when it ends.
class SimProcess
{
public:
    SimProcess(const wxString& name, const char* model, long baud = 38400, const std::vector<std::string>& extra = {})
    {
        const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
        link = tmp + "/tty" + name;
        transcript = tmp + "/" + name + ".transcript";
        wxRemoveFile(transcript);
        const std::string program = (Env("WT_APP_DIR") + "/kmxsim").utf8_string();
        std::vector<std::string> args = {program,        "--model",      model,
                                               "--link",       link.utf8_string(), "--baud",
                                               std::to_string(baud), "--transcript", transcript.utf8_string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string out = (tmp + "/" + name + ".out").utf8_string();
        // The simulator serves until its standard input closes: the test holds the pipe.
        int input[2] = {-1, -1};
        EXPECT_EQ(pipe(input), 0);
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(input[0], 0);
            close(input[1]);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(99);
        }
        close(input[0]);
        m_input = input[1];
        wxStopWatch watch;
        while (!wxFileName::Exists(link) && watch.Time() < 5000)
            wxMilliSleep(10);
        EXPECT_TRUE(wxFileName::Exists(link)) << "the simulator did not start";
    }
    ~SimProcess() { Stop(); }

    // Ends the simulator; its transcript ("< " received, "> " sent, one entry per line).
    wxString Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            close(m_input);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        return ReadFile(transcript);
    }

    wxString link;
    wxString transcript;

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

wxString AppDirConfig()
{
    return "[paths]\nappdir=" + Env("WT_APP_DIR") + "\n";
}

// The received commands of a transcript, joined as they were sent.
wxString Received(const wxString& transcript)
{
    wxString out;
    for (const wxString& line : wxSplit(transcript, '\n', '\0'))
        if (line.StartsWith("< "))
            out += line.Mid(2);
    return out;
}

// The raw state text, for what the key=value map folds (the log rows).
wxString StateText(ProgramRun& run)
{
    State(run);
    return run.Hook("state");
}

} // namespace

TEST(ControllerE2E, AFreshControllerIsIdleAndPaused)
{
    ProgramRun run("fresh");
    run.Configure(AppDirConfig());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    auto state = State(run);
    EXPECT_EQ(state["mode"], "6");
    EXPECT_EQ(state["flags"], "48") << "stopped and paused";
    EXPECT_EQ(state["restricted"], "0");
    EXPECT_EQ(state["title"], "Wattora 1.13: [no project] ");
    EXPECT_EQ(state["status"], "config mode");
    EXPECT_EQ(state["connected"], "0");
    EXPECT_EQ(state["measuringmode"], "-1");
    // The controller's own two values fill the first two columns of every cycle.
    const wxString requests = run.Hook("state").AfterFirst('\n');
    EXPECT_TRUE(requests.Contains("request=DATE_MS *TST? 20 31 6\nrequest=TIME_MS *TST? 21 31 7\n")) << requests;
    wxString counted = requests;
    EXPECT_EQ(counted.Replace("request=", ""), 2u) << "exactly two requests";
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    EXPECT_GE(port, 4141);
    EXPECT_LE(port, 4199);
    EXPECT_EQ(state["port"], run.Hook("port"));
    // The plug-in server listens on the loopback interface.
    ovk::WTSocket probe;
    EXPECT_TRUE(probe.ConnectLoopback(static_cast<int>(port)));
    probe.Close(); // a connection that stayed would be a plug-in that never answers the close
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_FALSE(run.HasHook("boxes")) << run.Hook("boxes");
}

TEST(ControllerE2E, ASecondControllerIsRestrictedAndSaysSo)
{
    ProgramRun first("first");
    first.Configure(AppDirConfig());
    first.Start({});
    ASSERT_TRUE(first.WaitStarted());
    ProgramRun second("second");
    second.Configure(AppDirConfig());
    second.Start({});
    ASSERT_TRUE(second.WaitStarted());

    // The restricted-mode entry is posted during start-up and logged once the event loop
    // runs: on a slow machine (or a sanitizer build) after "started".
    auto state = State(second);
    wxStopWatch watch;
    while (state["log"].empty() && watch.Time() < wttest::kStartLimitMs) {
        wxMilliSleep(10);
        state = State(second);
    }
    EXPECT_EQ(state["mode"], "0");
    EXPECT_EQ(state["restricted"], "1");
    EXPECT_EQ(state["status"], "none mode");
    EXPECT_NE(second.Hook("port"), first.Hook("port")) << "the next free port";
    EXPECT_EQ(state["log"], "1 The controller is in <a href=\"help:// restricted\">restricted mode</a>. You can "
                            "only view existing records.");
    EXPECT_EQ(state["devicetext"], "Restricted mode | You can only have one Wattora accessing devices");
    EXPECT_EQ(state["devicelinks"], "") << "nothing to search or connect";
    EXPECT_EQ(State(first)["mode"], "6");

    EXPECT_EQ(second.QuitAndWait(), 0);
    EXPECT_EQ(first.QuitAndWait(), 0);
}

TEST(ControllerE2E, EveryPortTakenEndsTheStartUpNamingThePorts)
{
    // The controller's range is narrowed to ports this test holds, so that controllers of
    // other tests running meanwhile keep theirs.
    std::vector<std::unique_ptr<ovk::WTLoopbackListener>> taken;
    taken.push_back(std::make_unique<ovk::WTLoopbackListener>());
    ASSERT_TRUE(taken.back()->Listen(0));
    const int first = taken.back()->GetPort();
    int last = first;
    for (int port = first + 1; port < first + 3 && port < 65536; ++port) {
        auto listener = std::make_unique<ovk::WTLoopbackListener>();
        if (!listener->Listen(port))
            break;
        taken.push_back(std::move(listener));
        last = port;
    }
    ProgramRun run("noports");
    run.environment.push_back({"WATTORA_PLUGIN_PORTS", std::to_string(first) + "-" + std::to_string(last)});
    run.Configure(AppDirConfig());
    run.Start({});
    EXPECT_FALSE(run.WaitStarted());
    const int code = run.WaitExit();
    taken.clear();
    EXPECT_EQ(code, 255) << "the start-up ended (not a crash)";
    // Named as taken, with the way out, rather than blamed on a firewall.
    const int next = last + 1 + (last - first) <= 65535 ? last + 1 : std::max(1024, 2 * first - last - 1);
    EXPECT_EQ(run.Hook("boxes"),
              wxString::Format("message\tError\tFailed to initialize network: other programs hold every port for "
                               "the plug-ins (%d to %d). Close them, or start Wattora with the environment variable "
                               "WATTORA_PLUGIN_PORTS set to a free range (for example %d-%d).\t4\n",
                               first, last, next, next + (last - first)));
}

TEST(ControllerE2E, FindsTheLastDeviceByItselfAndDisconnectsAndReconnects)
{
    // An instrument whose firmware is older than the recommended one.
    SimProcess sim("E2EKMX8", "KMX8", 38400, {"--firmware", "4.066"});
    ProgramRun run("lastdevice");
    run.Configure(AppDirConfig() + "[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + sim.link +
                  "\nbaud=38400\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    auto state = WaitFor(run, "connected", "1", kConnectLimitMs);
    ASSERT_EQ(state["connected"], "1");
    EXPECT_EQ(state["device"], "OVK,KMX8,12345,4.066");
    EXPECT_EQ(state["devicetext"], "setup | KMX8, SN: 12345 | Firmware: 4.066 | " + sim.link + ", 38400 baud");
    EXPECT_EQ(state["devicelinks"], "kmx://info kmx://setup");
    EXPECT_EQ(state["measuringmode"], "0");
    const wxString warned = StateText(run);
    EXPECT_TRUE(warned.Contains("log=1 For the detected device: OVK, KMX8, 12345, 4.066 ") &&
                warned.Contains(" we recommend a newer firmware of version 4.075 or higher."))
        << warned;

    run.Command("1020"); // Disconnect
    state = WaitFor(run, "connected", "0", kConnectLimitMs);
    EXPECT_EQ(state["connected"], "0");
    EXPECT_EQ(state["devicetext"], "connect | KMX8, SN: 12345 | Firmware: 4.066 | " + sim.link +
                                       ", 38400 baud | search for devices | show search results");
    EXPECT_EQ(state["devicelinks"], "kmx://reconnect kmx://search kmx://showsearch");

    run.Command("1019"); // Reconnect to last device
    state = WaitFor(run, "connected", "1", kConnectLimitMs);
    EXPECT_EQ(state["connected"], "1");

    run.Command("setclock");
    wxStopWatch watch;
    while (!run.HasHook("clockset") && watch.Time() < 5000)
        wxMilliSleep(10);
    State(run); // the clock set has run once the next command is answered
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_FALSE(run.HasHook("boxes")) << run.Hook("boxes");

    const wxString received = Received(sim.Stop());
    const wxString probe = "CONT OFF\\n*idn?;*idn?;*idn?\\nGTL\\n";
    const wxString prepare = "*CLS\\n:SYST:LANG OVK\\n*CLS\\n*CLS;FRMT 1\\n*CLS\\nMODE?\\nshead? 1\\n*TST? 10\\n";
    // Found by its interface, prepared, stopped and released, found and prepared again, the
    // clock set, released at the end.
    EXPECT_TRUE(received.StartsWith(probe + prepare + "STOP\\nRESET\\nCONT OFF\\nGTL\\n" + probe + prepare +
                                    "DATE "))
        << received;
    EXPECT_TRUE(received.Contains("\\nFRMT 0\\nERRALL?\\nFRMT 1\\n*CLS\\n")) << received;
    EXPECT_TRUE(received.EndsWith("GTL\\n")) << received;
    EXPECT_TRUE(run.Config().Contains("port=" + sim.link)) << run.Config();
}

// The simulator ended while the controller is connected and idle: its end of the
// pseudo-terminal hangs up, which the controller notices without asking the instrument
// anything. The loss is told once; the panel, the commands and the status bar all show the
// instrument as not connected; Reconnect brings it back once it is there again.
TEST(ControllerE2E, AnInstrumentPulledWhileIdleIsToldOnceAndComesBackWithReconnect)
{
    auto sim = std::make_unique<SimProcess>("E2EIdlePull", "KMX8");
    const wxString link = sim->link;
    ProgramRun run("idlepull");
    run.Configure(AppDirConfig() + "[device/params]\nidn=OVK,KMX8,12345,4.075\ntype=0\nport=" + link +
                  "\nbaud=38400\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(WaitFor(run, "connected", "1", kConnectLimitMs)["connected"], "1");
    EXPECT_EQ(State(run)["help1022"], "") << "Configure is offered";
    // Idle watching costs the instrument nothing: after the connect it received no byte.
    run.Command("clocktick");
    run.Command("clocktick");
    State(run);
    const wxString received = Received(sim->Stop());
    EXPECT_TRUE(received.EndsWith("MODE?\\nshead? 1\\n*TST? 10\\n")) << received;
    sim.reset();

    auto state = WaitFor(run, "connected", "0", kConnectLimitMs);
    ASSERT_EQ(state["connected"], "0");
    EXPECT_TRUE(state["devicetext"].StartsWith("connect | KMX8, SN: 12345 | Firmware: 4.075 | " + link))
        << state["devicetext"];
    EXPECT_EQ(state["devicelinks"], "kmx://reconnect kmx://search kmx://showsearch");
    EXPECT_EQ(state["help1019"], "") << "Reconnect is offered";
    EXPECT_EQ(state["help1022"], "No instrument connected");
    EXPECT_EQ(state["status"], "config mode");
    // Told once, as an error with its bubble, however often the idle line is looked at.
    run.Command("clocktick");
    run.Command("clocktick");
    const wxString lost = "The connection to the instrument at <i>" + link + "</i> was lost";
    // The log takes its entries up on the window's own turn: its row and bubble may come a
    // little after the state has changed.
    wxString text;
    for (wxStopWatch watch; watch.Time() < wttest::kStateLimitMs; wxMilliSleep(20)) {
        text = StateText(run);
        if (text.Contains("log=0 " + lost) && text.Contains("bubble=" + lost))
            break;
    }
    wxString rows = text;
    EXPECT_EQ(rows.Replace("log=0 " + lost, ""), 1u) << text;
    EXPECT_TRUE(text.Contains("bubble=" + lost)) << text;

    // The instrument is back at its port: one Reconnect connects it.
    wxRemoveFile(link);
    SimProcess back("E2EIdlePull", "KMX8");
    run.Command("1019");
    state = WaitFor(run, "connected", "1", kConnectLimitMs);
    EXPECT_EQ(state["connected"], "1");
    EXPECT_EQ(state["help1022"], "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(ControllerE2E, SearchFromTheMenuListsAndConnectsTheInstrument)
{
    SimProcess sim("E2ESearch", "KMX6", 115200);
    ProgramRun run("menusearch");
    run.environment.push_back({"WATTORA_GPIB_LIBRARY", "/nonexistent/libgpib.so.0"});
    // The machine's own serial ports would each wait for the probe's real time limits.
    run.environment.push_back({"WATTORA_SERIAL_PORTS", ""});
    run.Configure(AppDirConfig() + "[device]\nextraports=" + sim.link + "\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(State(run)["connected"], "0") << "no last device: no search of its own";
    run.Command("1021"); // Search for devices
    auto state = WaitFor(run, "connected", "1", kConnectLimitMs);
    ASSERT_EQ(state["connected"], "1");
    EXPECT_EQ(state["found"], "OVK,KMX6,12345,4.075 " + sim.link + " 115200");
    EXPECT_EQ(state["devicelist"], "1") << "the found list is unfolded";
    EXPECT_EQ(state["device"], "OVK,KMX6,12345,4.075");
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_TRUE(run.Config().Contains("baud=115200")) << run.Config();
}

TEST(ControllerE2E, RunScriptShowsAConnectedKMX8)
{
    ProgramRun run("runscript");
    run.program = (Env("WT_SOURCE_DIR") + "/scripts/run").utf8_string();
    run.environment.push_back({"WT_RUN_NO_BUILD", "1"});
    run.environment.push_back({"WT_BUILD", Env("WT_BUILD_DIR").utf8_string()});
    run.environment.push_back({"WT_RUN_HOME", run.home.utf8_string()});
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    auto state = WaitFor(run, "connected", "1", kConnectLimitMs);
    EXPECT_EQ(state["device"], "OVK,KMX8,12345,4.075");
    EXPECT_TRUE(state["devicetext"].StartsWith("setup | KMX8, SN: 12345 | Firmware: 4.075 | ")) << state["devicetext"];
    // The bundled simulator's firmware is one the controller takes without a warning.
    EXPECT_FALSE(StateText(run).Contains("recommend")) << StateText(run);
    EXPECT_EQ(run.QuitAndWait(), 0);
}
