// Viewing a recording and coming back, end to end with the real controller, the simulated KMX8
// on a pseudo-terminal and the real table plug-in: however the viewing ends (Close all, the
// table's own close, the table killed, another recording, the instrument lost), the
// controller is idle afterwards, refuses nothing for plug-ins that are gone, and a new table
// measures live values from the instrument, whose transcript shows the query and "CONT ON".
// With WT_SCREENSHOT_DIR set, the new table's window is saved there.

#include "core/WTRecordFile.h"
#include "core/WTRequest.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <vector>

using ovk::WTRecordFile;
using ovk::test::WTHookClient;
using ovk::test::WTPluginProcess;
using wttest::Env;
using wttest::ProgramRun;
using wttest::WaitUntil;

namespace {

using Report = WTHookClient::Report;

const char* const kIdle = "6";
const char* const kViewRecord = "5";
constexpr const char* kOpenRecording = "1013";
constexpr const char* kCloseAll = "1008";
constexpr const char* kStartAll = "1006";
constexpr const char* kPauseAll = "1007";

wxString Grid()
{
    return Env("WT_APP_DIR") + "/plugins/plugin_grid";
}

ovk::WTRequest Ask(const char* name, int channel)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(31), 2, "", channel, -1, -1);
    return r;
}

// A recording of three rows of UTRMS1, as another program would leave it.
void WriteRecording(const wxString& path)
{
    ovk::WTRequest date = Ask("DATE_MS", -1), time = Ask("TIME_MS", -1);
    date.SetDatatype(1);
    time.SetDatatype(1);
    WTRecordFile out(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({date, time, Ask("UTRMS", 1)}));
    ASSERT_TRUE(out.Create(path)) << out.GetLastError();
    for (int k = 0; k < 3; ++k) {
        const int64_t stamp = 1797328800000LL + k * 1000;
        int32_t seconds = 0, msOfDay = 0;
        WTRecordFile::ComputeTimeColumns(stamp, seconds, msOfDay);
        ASSERT_TRUE(out.AppendRow(stamp, {double(seconds), double(msOfDay), 230.0 + k}));
    }
    ASSERT_TRUE(out.Save());
}

// The whole screen, for a person to look at, only when WT_SCREENSHOT_DIR names a folder.
void Screenshot(const std::string& name)
{
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        wxMilliSleep(500); // the windows finish painting
        const std::string command = "import -window root '" + std::string(dir) + "/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// The process id of the table the controller started for viewing last, 0 when there is none
// (an earlier one may still be on its way out on a slow machine).
long ViewingTablePid(long port)
{
    const std::string command = "pgrep -n -f '[p]lugin_grid -c -1 -p " + std::to_string(port) + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    long pid = 0;
    if (std::fscanf(pipe, "%ld", &pid) != 1)
        pid = 0;
    pclose(pipe);
    return pid;
}

class ViewingE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!wxFileExists(Grid()))
            GTEST_SKIP() << "no plug-in program has been built";
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        kmx = std::make_unique<wttest::SimInstrument>("View" + name, 10);
        run = std::make_unique<ProgramRun>("view_" + name);
        run->environment.push_back({"WATTORA_GPIB_LIBRARY", "/nonexistent/libgpib.so.0"});
        run->environment.push_back({"WATTORA_SERIAL_PORTS", ""});
        if (holdTables)
            run->environment.push_back({"WATTORA_PLUGIN_STOP_BEFORE_CONNECT", "1"});
        run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx->Config());
        run->Start({});
        ASSERT_TRUE(run->WaitStarted());
        ASSERT_TRUE(run->Hook("port").ToLong(&port));
        ASSERT_EQ(run->WaitForState("connected", "1")["connected"], "1");
        recording = run->cwd + "/viewed.wtr";
        WriteRecording(recording);
    }

    void TearDown() override
    {
        if (run && !HasFatalFailure() && !IsSkipped()) {
            EXPECT_EQ(run->QuitAndWait(), 0);
        }
        run.reset();
        kmx.reset();
    }

    // Every table works in the same hook folder and reads its commands from the start: a new
    // one must not take the last one's "quit".
    void ForgetTableCommands()
    {
        const wxString commands = run->hooks + "/plugin_grid/commands";
        if (wxFileExists(commands))
            wxRemoveFile(commands);
    }

    // File > Open recording: the table plug-in comes up for it.
    void ViewRecording(const wxString& path)
    {
        ForgetTableCommands();
        run->Answer("file:" + path);
        run->Command(kOpenRecording);
        auto state = run->StateWhen([&](auto& s) {
            return s["mode"] == kViewRecord && s["recordfile"] == path && s["plugins"].Contains("Table");
        });
        ASSERT_EQ(state["mode"], kViewRecord) << run->Hook("state");
        ASSERT_TRUE(state["plugins"].Contains("Table")) << state["plugins"];
        ASSERT_TRUE(WaitUntil([&] { return ViewingTablePid(port) > 0; })) << "the viewing table runs";
    }

    // File > Open recording, not waiting for the table to name itself: the process id of the
    // table started for it, as soon as it runs.
    long OpenForViewing(const wxString& path)
    {
        ForgetTableCommands();
        run->Answer("file:" + path);
        run->Command(kOpenRecording);
        long pid = 0;
        EXPECT_TRUE(WaitUntil([&] { return (pid = ViewingTablePid(port)) > 0; })) << run->Hook("state");
        return pid;
    }

    // The viewing table's program ends within moments of its start, each time by `signal`,
    // and the controller is idle again. A table held before it connects is let go after the
    // signal, which it then takes before it goes on.
    void EndTablesAtOnce(const std::vector<int>& signals)
    {
        for (int signal : signals) {
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(::testing::Message() << "signal " << signal << ", round " << round);
                const long pid = OpenForViewing(recording);
                ASSERT_GT(pid, 0);
                ASSERT_EQ(kill(pid_t(pid), signal), 0);
                if (holdTables)
                    kill(pid_t(pid), SIGCONT); // gone already after SIGKILL
                ExpectIdleAfterViewing();
                if (HasFailure())
                    return; // each further round would wait its whole limit
                ASSERT_TRUE(WaitUntil([&] { return ViewingTablePid(port) == 0; })) << "the table still runs";
            }
        }
    }

    // Idle, no plug-in, no recording held, the catalogue back on the instrument, and nothing
    // refused for plug-ins that are gone.
    void ExpectIdleAfterViewing()
    {
        auto state = run->StateWhen([](auto& s) {
            return s["plugins"].empty() && s["mode"] == kIdle && (wxAtoi(s["flags"]) & 0x3) == 0;
        });
        EXPECT_EQ(state["mode"], kIdle) << run->Hook("state");
        EXPECT_EQ(state["plugins"], "");
        EXPECT_EQ(wxAtoi(state["flags"]) & 0x3, 0) << "no stop or close is awaited";
        EXPECT_EQ(state["recordfile"], "");
        for (const char* id : {"help1022", "help1023", "help1004"})
            EXPECT_EQ(state[id], "") << id << " is refused";
    }

    // A table from the launcher asks for UTRMS1 and Start: its rows come from the instrument,
    // which was sent the query and "CONT ON".
    void ExpectNewTableMeasures()
    {
        kmx->Quiet();
        ForgetTableCommands();
        run->Command("link kmx://plugins/start?" + Grid());
        auto state = run->StateWhen([](auto& s) { return s["plugins"].Contains("Table"); });
        ASSERT_TRUE(state["plugins"].Contains("Table")) << run->Hook("state");
        WTHookClient table((run->hooks + "/plugin_grid").utf8_string());
        table.AskUntil("source", "", [](const Report& r) { return !WTPluginProcess::First(r, "name").empty(); });
        table.Command("request UTRMS 1");
        const auto source =
            table.AskUntil("source", "", [](const Report& r) { return WTPluginProcess::Number(r, "values", 0) == 1; });
        ASSERT_EQ(WTPluginProcess::Number(source, "values", 0), 1) << run->Hook("state");
        EXPECT_FALSE(run->Hook("state").Contains("is not available")) << run->Hook("state");
        run->Command(kStartAll);
        const auto grid = table.AskUntil("grid", "", [](const Report& r) { return WTPluginProcess::Number(r, "rows") >= 20; });
        EXPECT_GE(WTPluginProcess::Number(grid, "rows"), 20) << run->Hook("state");
        if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
            table.Command(std::string("screenshot ") + dir + "/viewing_" + name + ".png");
            table.Ask("grid");
        }
        const std::string sent = kmx->core->GetReceived();
        EXPECT_NE(sent.find("UTRMS1"), std::string::npos) << sent;
        EXPECT_NE(sent.find("CONT ON"), std::string::npos) << sent;
        state = run->State();
        EXPECT_EQ(state["mode"], "1");
        EXPECT_EQ(wxAtoi(state["flags"]) & 0x30, 0) << "running: neither stopped nor paused";
    }

    // Every plug-in program the controller starts stops itself before it connects.
    bool holdTables = false;
    std::string name;
    std::unique_ptr<wttest::SimInstrument> kmx;
    std::unique_ptr<ProgramRun> run;
    long port = 0;
    wxString recording;
};

} // namespace

TEST_F(ViewingE2E, AfterCloseAllANewTableMeasuresLive)
{
    ViewRecording(recording);
    Screenshot("viewing_table.png");
    run->Command(kCloseAll);
    ExpectIdleAfterViewing();
    Screenshot("viewing_closed.png");
    ExpectNewTableMeasures();
    Screenshot("viewing_live_again.png");
}

// The viewing table goes by itself: through its own window's close, or killed.
TEST_F(ViewingE2E, TheViewingTableGoingByItselfLeavesTheControllerIdle)
{
    ViewRecording(recording);
    WTHookClient table((run->hooks + "/plugin_grid").utf8_string());
    table.Command("quit");
    ExpectIdleAfterViewing();
    // The table that quit has ended, so that the one killed below is the next viewing's.
    EXPECT_TRUE(WaitUntil([&] { return ViewingTablePid(port) == 0; })) << "the table that quit still runs";
    // Configure is not only offered but runs: its dialog comes up (answered at once).
    run->Answer("dialog:5101");
    run->Command("1022");
    EXPECT_TRUE(WaitUntil([&] { return run->Hook("boxes").Contains("dialog\tKMX Setup Dialog"); })) << run->Hook("boxes");

    ViewRecording(recording);
    const long pid = ViewingTablePid(port);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid_t(pid), SIGKILL), 0);
    ExpectIdleAfterViewing();
    ExpectNewTableMeasures();
}

// The viewing table ends right after its start, wherever its start has got to (connected or
// not, named or not): killed, or ended by a termination signal as a closed session would.
TEST_F(ViewingE2E, TheViewingTableEndingRightAfterItsStartLeavesTheControllerIdle)
{
    EndTablesAtOnce({SIGKILL, SIGTERM});
    ExpectNewTableMeasures();
}

// Held before it connects, the table never reaches the controller: its program's end alone
// ends the viewing.
class ViewingHeldE2E : public ViewingE2E
{
protected:
    ViewingHeldE2E() { holdTables = true; }
};

TEST_F(ViewingHeldE2E, ATableThatEndsBeforeItConnectsLeavesTheControllerIdle)
{
    EndTablesAtOnce({SIGKILL, SIGTERM});
    // Open project is not refused: it runs and asks for its file (answered by a cancel).
    run->Answer("cancel");
    run->Command("1004");
    EXPECT_TRUE(WaitUntil([&] { return run->Hook("filedialogs").Contains("Please choose a filename"); }))
        << run->Hook("boxes");
}

// Opening another recording while one is viewed views the new one; Stop (Pause all) then ends
// the viewing as Close all does.
TEST_F(ViewingE2E, AnotherRecordingReplacesTheViewedOneAndStopEndsIt)
{
    ViewRecording(recording);
    const wxString second = run->cwd + "/second.wtr";
    WriteRecording(second);
    ViewRecording(second);
    run->Command(kPauseAll);
    ExpectIdleAfterViewing();
    ExpectNewTableMeasures();
}

// The instrument is lost while a recording is viewed: the viewing goes on without it, ends
// idle, and one Reconnect brings the instrument back for a new table.
TEST_F(ViewingE2E, TheInstrumentLostWhileViewingComesBackWithOneReconnect)
{
    ViewRecording(recording);
    kmx->pty.reset();
    EXPECT_EQ(run->WaitForState("connected", "0")["connected"], "0") << run->Hook("state");
    EXPECT_EQ(run->State()["mode"], kViewRecord);
    run->Command(kCloseAll);
    auto state = run->StateWhen([](auto& s) { return s["plugins"].empty() && s["mode"] == kIdle; });
    EXPECT_EQ(state["mode"], kIdle) << run->Hook("state");

    kmx->core->ClearDevice();
    kmx->pty = std::make_unique<ovk::KMXSimPty>(*kmx->core);
    std::string error;
    ASSERT_TRUE(kmx->pty->Open(kmx->link, 38400, &error)) << error;
    run->Command("1019"); // Reconnect to last device
    ASSERT_EQ(run->WaitForState("connected", "1")["connected"], "1") << run->Hook("state");
    ExpectIdleAfterViewing();
    ExpectNewTableMeasures();
}
