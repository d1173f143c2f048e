// A plug-in talks only to the controller that started it. The real controller starts the
// table plug-in, which is held (SIGSTOP) before its first connection; the controller is
// killed and another one takes the same port; the plug-in, let go, ends and says why, and the
// second controller never lists it, also where a service manager adopts the orphans (a child
// subreaper). Against a controller played by the test, a plug-in whose named starter has gone
// closes a connection it made before the greeting is read.

#include "core/WTStartedBy.h"
#include "plugin/framework/tests/e2e/WTProgramProcesses.h"
#include "tests/support/WTPluginTestSteps.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace ovk;
using namespace ovk::test;
using wttest::Env;
using wttest::ProgramRun;

namespace {

const char kGone[] = "started this plugin has ended";

// The state letter of a process; 0 when it is gone.
char StateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(stat, all);
    const size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

// The children of `parent` running `program`.
std::vector<pid_t> ChildrenRunning(pid_t parent, const std::string& program)
{
    return wttest::ProcessesRunning(program, [parent](pid_t pid) { return wttest::ParentOf(pid) == parent; });
}

// A process of the test's that a failed case leaves behind is killed (held, it would outlive
// the test for ever).
struct KillAtEnd
{
    pid_t pid = 0;
    ~KillAtEnd()
    {
        if (pid > 0 && kill(pid, SIGKILL) == 0)
            waitpid(pid, nullptr, WNOHANG);
    }
};

template <class F> bool Within(int ms, F done)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > ms)
            return false;
        wxMilliSleep(10);
    }
    return true;
}

// The standard error of the programs started while it lives goes to a file.
class StderrToFile
{
public:
    explicit StderrToFile(const std::string& path) : m_saved(dup(2))
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile()
    {
        dup2(m_saved, 2);
        close(m_saved);
    }

private:
    int m_saved;
};

// A loopback port the kernel hands out, outside the controllers' own range: the tests running
// beside this one start controllers on that range, and one of them could take the port between
// the first controller's end and the second's start.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string TmpDir()
{
    return Env("TMPDIR").empty() ? std::string("/tmp") : Env("TMPDIR").utf8_string();
}

} // namespace

TEST(StarterE2E, APluginHeldBeforeItsConnectionNeverMeetsTheNextController)
{
    const std::string program = (Env("WT_APP_DIR") + "/plugins/plugin_grid").utf8_string();
    for (const bool subreaper : {false, true}) {
        SCOPED_TRACE(subreaper ? "under a child subreaper" : "orphans go to init");
        // The test process adopts the orphans itself, as a desktop's service manager does.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, subreaper ? 1 : 0), 0);
        const std::string tag = subreaper ? "Reaped" : "Plain";
        // The first controller measures the simulator, so that it starts plug-ins.
        KMXSimCore::Options o;
        o.cycleMs = 20;
        KMXSimCore core(o);
        ASSERT_TRUE(core.LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        KMXSimPty pty(core);
        const std::string link = TmpDir() + "/ttyStarter" + tag;
        std::string error;
        ASSERT_TRUE(pty.Open(link, 38400, &error)) << error;
        ProgramRun first("StarterFirst" + tag);
        first.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\n"
                        "port=" + wxString(link) + "\nbaud=38400\n");
        first.environment.emplace_back("WATTORA_PLUGIN_STOP_BEFORE_CONNECT", "1");
        const int freePort = FreeLoopbackPort();
        ASSERT_GT(freePort, 0);
        const std::string ports = std::to_string(freePort) + "-" + std::to_string(freePort);
        first.environment.emplace_back("WATTORA_PLUGIN_PORTS", ports);
        const std::string errPath = TmpDir() + "/starter-" + tag + ".err";
        {
            StderrToFile err(errPath);
            first.Start({});
        }
        ASSERT_TRUE(first.WaitStarted());
        ASSERT_EQ(first.StateWhen([](auto& s) { return s["connected"] == "1"; })["connected"], "1");
        const wxString port = first.State()["port"];
        first.Command("link kmx://plugins/start?" + wxString::FromUTF8(program));
        std::vector<pid_t> plugin;
        ASSERT_TRUE(Within(60000, [&] {
            plugin = ChildrenRunning(first.Pid(), program);
            return plugin.size() == 1 && StateOf(plugin[0]) == 'T';
        })) << "the table plug-in did not stop before its connection";
        const pid_t table = plugin[0];
        KillAtEnd tableGuard{table};

        first.Signal(SIGKILL);
        EXPECT_EQ(first.WaitExit(), 128 + SIGKILL);
        ProgramRun second("StarterSecond" + tag);
        second.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
        // The port the first one held, as the next controller on a desktop would take it.
        second.environment.emplace_back("WATTORA_PLUGIN_PORTS", ports);
        {
            StderrToFile err(errPath + ".second");
            second.Start({});
        }
        ASSERT_TRUE(second.WaitStarted()) << wttest::ReadFile(errPath + ".second");
        ASSERT_EQ(second.State()["port"], port) << "the second controller took another port";

        kill(table, SIGCONT);
        int status = 0;
        const bool ended = Within(60000, [&] {
            if (subreaper)
                return waitpid(table, &status, WNOHANG) == table;
            const char s = StateOf(table);
            return s == 0 || s == 'Z';
        });
        if (!ended)
            kill(table, SIGKILL);
        EXPECT_TRUE(ended) << "the plug-in still runs without its controller";
        EXPECT_NE(wttest::ReadFile(errPath).Find(kGone), wxNOT_FOUND) << wttest::ReadFile(errPath);

        auto state = second.State();
        EXPECT_EQ(state["plugins"], "") << "the second controller lists a plug-in it never started";
        EXPECT_EQ(state["nextplugin"], "1001") << "a plug-in of the first controller connected to the second";
        EXPECT_EQ(second.QuitAndWait(), 0);
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
}

namespace {

class StarterScripted : public WTPluginTest
{
protected:
    StarterScripted() : WTPluginTest("plugin_grid") {}

    // A process that stands for the controller that started the plug-in.
    pid_t StartStandIn()
    {
        const pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        return pid;
    }

    static std::string StampOf(pid_t pid, long long startShift = 0)
    {
        char path[40];
        WTProcessStatPath(pid, path);
        unsigned long long start = 0;
        char state = 0;
        EXPECT_TRUE(WTReadProcessStat(path, start, state));
        return std::to_string(pid) + ":" + std::to_string(static_cast<long long>(start) + startShift);
    }
};

} // namespace

TEST_F(StarterScripted, ANamedStarterThatLivesIsTheController)
{
    const pid_t standIn = StartStandIn();
    KillAtEnd standInGuard{standIn};
    m_env.emplace_back(kWTStartedByVariable, StampOf(standIn));
    Start();
    Greet(WTPROTOCOL_SHAREDMEMORY);
    kill(standIn, SIGKILL);
    waitpid(standIn, nullptr, 0);
}

TEST_F(StarterScripted, AStarterGoneBeforeTheConnectionIsNeverGreeted)
{
    // Gone before the program starts (the number now belongs to a later process: the same
    // number with another start time), and gone while the program was held before its
    // connection, which then reaches whoever listens on the port and is closed unread.
    const std::string program = WTPluginProcess::AppDir() + "/plugins/plugin_grid";
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "gone while held" : "a recycled number");
        const pid_t standIn = StartStandIn();
        KillAtEnd standInGuard{standIn};
        p = std::make_unique<WTPluginProcess>(std::string("starter-") + (held ? "held" : "recycled"));
        p->SetEnv(kWTStartedByVariable, StampOf(standIn, held ? 0 : 1));
        if (held)
            p->SetEnv("WATTORA_PLUGIN_STOP_BEFORE_CONNECT", "1");
        p->Start("plugin_grid", {"-p", std::to_string(c.GetPort())});
        std::vector<pid_t> plugin;
        if (held) {
            ASSERT_TRUE(Within(60000, [&] {
                plugin = ChildrenRunning(getpid(), program);
                return plugin.size() == 1 && StateOf(plugin[0]) == 'T';
            })) << p->Stderr();
        }
        kill(standIn, SIGKILL);
        waitpid(standIn, nullptr, 0);
        if (held)
            kill(plugin[0], SIGCONT);
        EXPECT_NE(p->WaitExit(), -1) << p->Stderr();
        EXPECT_NE(p->Stderr().find(kGone), std::string::npos) << p->Stderr();
        if (c.Accept(1))
            EXPECT_FALSE(c.Receive(2000)) << "the program spoke to a controller that did not start it";
        else
            EXPECT_FALSE(held) << "the held program connected before it ended";
    }
}
