// The configuration plug-in against the real controller and the simulator on a
// pseudo-terminal: started from the launcher while the controller measures for the table
// plug-in, it is given the instrument, shows the instrument's pages over the controller's
// link, and a range chosen on its page reaches the instrument as the instrument's command.
// With WT_SCREENSHOT_DIR set, the window leaves a picture there.

#include "plugin/framework/tests/e2e/WTProgramProcesses.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

using Report = WTHookClient::Report;

long N(const Report& r, const std::string& key, size_t field = 0)
{
    return ovk::test::WTPluginProcess::Number(r, key, field);
}

// A report as its lines, for a failure's message.
std::string Lines(const Report& r)
{
    std::string out;
    for (const auto& [key, fields] : r) {
        out += key;
        for (const std::string& f : fields)
            out += "\t" + f;
        out += "\n";
    }
    return out;
}

long ParsedPages(const Report& r)
{
    long n = 0;
    for (auto [it, end] = r.equal_range("page"); it != end; ++it)
        n += it->second.size() > 1 && it->second[1] == "1";
    return n;
}

// The simulator on a pseudo-terminal named `name` and the real controller connected to it.
struct Bench
{
    explicit Bench(const char* name, const std::vector<std::string>& args = {}) : run(name)
    {
        ovk::KMXSimCore::Options o;
        o.cycleMs = 20;
        core = std::make_unique<ovk::KMXSimCore>(o);
        EXPECT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
        const std::string link = (tmp + "/tty" + name + "E2E").utf8_string();
        std::string error;
        EXPECT_TRUE(pty->Open(link, 38400, &error)) << error;
        run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\n"
                      "port=" + wxString(link) + "\nbaud=38400\n");
        run.Start(args);
        connected = run.WaitStarted() &&
                    run.StateWhen([](auto& s) { return s["connected"] == "1"; })["connected"] == "1";
    }
    ~Bench() { pty.reset(); }

    // plugin_grid started from the launcher asks for a value and the controller measures for
    // it; true once the table holds a few cycles.
    bool MeasureForTheTable()
    {
        run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/plugin_grid");
        if (!run.StateWhen([](auto& s) { return s["plugins"].Contains("#1001"); })["plugins"].Contains("#1001"))
            return false;
        WTHookClient grid((run.hooks + "/plugin_grid").utf8_string());
        grid.Command("request UTRMS 1");
        grid.AskUntil("source", "", [](const Report& r) { return N(r, "values") > 0; });
        run.Command("1006"); // Start all
        return N(grid.AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 5; }), "count") >= 5;
    }

    // Whether the instrument receives `text` (since its transcript was last cleared) within a
    // minute.
    bool Receives(const std::string& text)
    {
        wxStopWatch watch;
        while (core->GetReceived().find(text) == std::string::npos && watch.Time() < 60000)
            wxMilliSleep(2);
        return core->GetReceived().find(text) != std::string::npos;
    }

    // plugin_setup started from the launcher as plug-in `number`; its pages' report once all
    // four are parsed (the last report when they never were).
    Report StartSetup(const char* number)
    {
        run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/plugin_setup");
        const auto state = run.StateWhen([number](auto& s) { return s["plugins"].Contains(number); });
        EXPECT_TRUE(state.at("plugins").Contains(number)) << run.Hook("state");
        WTHookClient plugin((run.hooks + "/plugin_setup").utf8_string());
        wxStopWatch watch;
        auto pages = plugin.AskUntil("setup", "", [](const Report& r) { return ParsedPages(r) == 4; });
        std::cout << "pages shown " << watch.Time() << " ms after the plug-in connected\n";
        return pages;
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    ProgramRun run;
    bool connected = false;
};

// The processes running `program` that were started under the hook directory `hooks` (the
// controller's, which the plug-ins it starts inherit).
std::vector<pid_t> ProcessesOf(const wxString& program, const wxString& hooks)
{
    const std::string want = "WATTORA_TEST_HOOKS=" + hooks.utf8_string();
    return wttest::ProcessesRunning(program.utf8_string(), [&want](pid_t pid) {
        std::ifstream env("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::stringstream all;
        all << env.rdbuf();
        std::string entry;
        for (std::istringstream entries(all.str()); std::getline(entries, entry, '\0');)
            if (entry == want)
                return true;
        return false;
    });
}

} // namespace

// With the controller connected and idle (no plug-in measuring), the plug-in is given the
// instrument as it asks and shows the pages; the text format goes ahead of its first command,
// and a range chosen on its page reaches the instrument.
TEST(SetupE2E, FromAnIdleControllerThePagesComeAndARangeReachesTheInstrument)
{
    Bench bench("SetupIdle");
    ASSERT_TRUE(bench.connected);
    ProgramRun& run = bench.run;
    ovk::KMXSimCore* core = bench.core.get();
    core->ClearTranscript();
    const auto pages = bench.StartSetup("#1001");
    ASSERT_EQ(ParsedPages(pages), 4) << Lines(pages) << "the instrument received:\n"
                                     << core->GetReceived() << run.Hook("state");
    EXPECT_EQ(N(pages, "polling"), 1);
    EXPECT_EQ(run.State()["exclusive"], "1001");

    const std::string got = core->GetReceived();
    size_t format = got.find("FRMT 0\n");
    while (format != std::string::npos && format > 0 && got[format - 1] == ';') // "*CLS;FRMT 0" is the frame's own
        format = got.find("FRMT 0\n", format + 1);
    const size_t language = got.find(":SYST:LANG OVK\n");
    ASSERT_NE(language, std::string::npos) << got;
    EXPECT_LT(format, language) << "the text format before the plug-in's first command:\n" << got;

    WTHookClient plugin((run.hooks + "/plugin_setup").utf8_string());
    core->ClearTranscript();
    plugin.Command("setupchoose 1 112 2"); // Ranges, voltage range 600 V
    EXPECT_TRUE(bench.Receives("URNG1 600\n")) << core->GetReceived();
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// While one configuration plug-in holds the instrument, a second one started from the launcher
// cannot have it: the controller says why and the second one ends. Then the controller is
// killed: the plug-in that held the instrument notices and ends within a few seconds.
TEST(SetupE2E, ASecondStartIsRefusedAloudAndTheOwnerEndsWithAKilledController)
{
    // Orphaned by the killed controller, the plug-in becomes this process's child, so that its
    // end can be waited for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Bench bench("SetupTwice");
    ASSERT_TRUE(bench.connected);
    ProgramRun& run = bench.run;
    ASSERT_EQ(ParsedPages(bench.StartSetup("#1001")), 4) << run.Hook("state");
    const wxString program = Env("WT_APP_DIR") + "/plugins/plugin_setup";
    const std::vector<pid_t> owner = ProcessesOf(program, run.hooks);
    ASSERT_EQ(owner.size(), 1u);

    run.Command("link kmx://plugins/start?" + program);
    const wxString told = "The plugin cannot start now: <i>Configuration #1001</i> uses the KMX exclusively.";
    auto state = run.StateWhen([&run, &told](auto& s) {
        return s["nextplugin"] == "1003" && !s["plugins"].Contains("1002") && run.Hook("state").Contains(told);
    });
    EXPECT_TRUE(run.Hook("state").Contains(told)) << run.Hook("state");
    EXPECT_EQ(state["plugins"], "1001:Configuration #1001;");
    EXPECT_EQ(state["exclusive"], "1001");
    wxStopWatch gone;
    while (ProcessesOf(program, run.hooks).size() > 1 && gone.Time() < 20000)
        wxMilliSleep(20);
    EXPECT_EQ(ProcessesOf(program, run.hooks), owner) << "the refused plug-in ended";

    // The controller goes while the plug-in waits for the answer to its poll (which the
    // instrument gives late), so that the plug-in itself, not its event loop, meets the end
    // of the link first.
    ovk::KMXSimFault late;
    late.kind = ovk::KMXSimFault::DELAY;
    late.delayMs = 400;
    bench.core->SetFault("ERRALL?", late);
    bench.core->ClearTranscript();
    EXPECT_TRUE(bench.Receives("*tst? 12;errall?"));
    run.Signal(SIGKILL);
    EXPECT_EQ(run.WaitExit(), 128 + SIGKILL);
    wxStopWatch watch;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(owner[0], &status, WNOHANG)) == 0 && watch.Time() < 20000)
        wxMilliSleep(20);
    std::cout << "plugin_setup ended " << watch.Time() << " ms after the controller was killed\n";
    if (ended == 0)
        kill(owner[0], SIGKILL);
    EXPECT_EQ(ended, owner[0]) << "plugin_setup still runs without its controller";
}

TEST(SetupE2E, ARangeChosenInThePluginWhileMeasuringReachesTheInstrument)
{
    const wxString setup = Env("WT_APP_DIR") + "/plugins/plugin_setup";
    ASSERT_TRUE(wxFileExists(setup));
    // WT_SCREENSHOT_LANG=de shows the controller, and with it the plug-in, in German.
    const char* language = std::getenv("WT_SCREENSHOT_LANG");
    Bench bench("Setup", language ? std::vector<std::string>{"-l", language} : std::vector<std::string>{});
    ASSERT_TRUE(bench.connected);
    ProgramRun& run = bench.run;
    ovk::KMXSimCore* core = bench.core.get();

    // The table plug-in measures first.
    ASSERT_TRUE(bench.MeasureForTheTable());

    const auto pages = bench.StartSetup("#1002");
    ASSERT_EQ(ParsedPages(pages), 4) << run.Hook("state");
    WTHookClient plugin((run.hooks + "/plugin_setup").utf8_string());
    EXPECT_EQ(N(pages, "supported"), 1);
    EXPECT_EQ(N(pages, "polling"), 1);

    core->ClearTranscript();
    plugin.Command("setupchoose 1 112 2"); // Ranges, voltage range 600 V
    EXPECT_TRUE(bench.Receives("URNG1 600\n")) << core->GetReceived();
    // The poll keeps going through the controller while the plug-in holds the instrument.
    core->ClearTranscript();
    EXPECT_TRUE(bench.Receives("*tst? 12;errall?"));
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        plugin.Command("size 640 460 100 100");
        const std::string theme = std::getenv("GTK_THEME") ? "_dark" : "";
        const std::string suffix = language ? std::string("_") + language : theme;
        plugin.Command("screenshot " + std::string(dir) + "/plugin_setup" + suffix + ".png");
        plugin.Ask("setup");
    }

    EXPECT_EQ(run.QuitAndWait(), 0);
}

// The controller's own way to the same pages: "Configure" and the device panel's "setup"
// link open the remote setup window over the controller's link, in the instrument's text
// format, and leave the binary format behind when it closes (the hooks close it at once).
TEST(SetupE2E, ConfigureAndTheSetupLinkOpenTheRemoteSetupOverTheControllersLink)
{
    Bench bench("SetupCtrl");
    ASSERT_TRUE(bench.connected);
    ProgramRun& run = bench.run;
    ovk::KMXSimCore* core = bench.core.get();

    for (const char* how : {"1022", "clicklink device kmx://setup"}) {
        SCOPED_TRACE(how);
        core->ClearTranscript();
        run.Command(how);
        wxStopWatch watch;
        while (core->GetReceived().find("*CLS;FRMT 1") == std::string::npos && watch.Time() < 60000)
            wxMilliSleep(20);
        const std::string got = core->GetReceived();
        size_t at = 0;
        for (const char* line : {"*CLS;FRMT 0\n", "*tst? 12\n", "*tst? 13\n", "*tst? 14\n", "*tst? 15\n", "*tst? 16\n",
                                 "*CLS;FRMT 1\n"}) {
            const size_t found = got.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " in\n" << got;
            at = found;
        }
    }
    EXPECT_TRUE(run.Hook("boxes").Contains("dialog\tKMX Setup Dialog")) << run.Hook("boxes");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// While the controller records, the instrument is not given to a plug-in: plugin_setup says so
// and shows no pages.
TEST(SetupE2E, ExclusiveAccessRefusedDuringARecordingIsShown)
{
    Bench bench("SetupRec");
    ASSERT_TRUE(bench.connected);
    ProgramRun& run = bench.run;
    ASSERT_TRUE(bench.MeasureForTheTable());
    std::map<wxString, wxString> state;
    const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
    run.Answer("file:" + tmp + "/setup-refused.rec");
    run.Command("recordingcomment refused");
    run.Command("1012"); // Start recording
    ASSERT_EQ(run.WaitForState("mode", "3")["mode"], "3") << run.Hook("state") << run.Hook("boxes");

    run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/plugin_setup");
    state = run.StateWhen([](auto& s) { return s["plugins"].Contains("#1002"); });
    ASSERT_TRUE(state["plugins"].Contains("#1002")) << run.Hook("state");
    WTHookClient plugin((run.hooks + "/plugin_setup").utf8_string());
    const auto shown = plugin.AskUntil("setup", "", [](const Report& r) {
        auto it = r.find("waiting");
        return it != r.end() && !it->second.empty() && it->second[0].find("did not give") != std::string::npos;
    });
    ASSERT_NE(shown.find("waiting"), shown.end());
    EXPECT_NE(shown.find("waiting")->second[0].find("recording"), std::string::npos);
    EXPECT_EQ(shown.find("page"), shown.end());
    EXPECT_TRUE(run.Hook("boxes").Contains("Exclusive plugins cannot be started while recording"))
        << run.Hook("boxes");
    run.Command("1007"); // the recording ends before the controller quits (it refuses while recording)
    EXPECT_EQ(run.WaitForState("mode", "1")["mode"], "1") << run.Hook("state") << run.Hook("boxes");
    EXPECT_EQ(run.QuitAndWait(), 0);
}
