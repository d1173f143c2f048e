// The real controller measuring the simulator on a pseudo-terminal for the four viewing
// plug-ins at once, each started from the launcher's link as a user's click starts it: the
// plot, the harmonics bars, the display and the table each ask for values, "Start all" runs
// the instrument, and every plug-in receives the same cycles (the same number of records, the
// same values). With WT_SCREENSHOT_DIR set, each window leaves a picture there.

#include "controller/tests/e2e/WTReaderProcess.h"
#include "core/WTRecordFile.h"
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

// This program started again as a reader of the block: it never reaches the tests.
const bool g_child = wtmeasure::RunAsReaderIfAsked();

using Report = WTHookClient::Report;

long N(const Report& r, const std::string& key, size_t field = 0)
{
    return ovk::test::WTPluginProcess::Number(r, key, field);
}

std::string S(const Report& r, const std::string& key, size_t field = 0)
{
    return ovk::test::WTPluginProcess::First(r, key, field);
}

// The cycles the controller counted as missed for each pair of its last run, in pair order
// (which is the plug-ins' order): from the state's "lastpairs=number:taken:missed:ms;...".
std::vector<long> MissedByPair(const wxString& lastPairs)
{
    std::map<long, long> missed;
    for (const wxString& pair : wxSplit(lastPairs, ';', '\0')) {
        const wxArrayString fields = wxSplit(pair, ':', '\0');
        long number = 0, count = 0;
        if (fields.size() >= 3 && fields[0].ToLong(&number) && fields[2].ToLong(&count))
            missed[number] = count;
    }
    std::vector<long> out;
    for (const auto& [number, count] : missed)
        out.push_back(count);
    return out;
}

struct Plugin
{
    const char* program;
    const char* title; // the controller's name for it
    std::vector<std::string> requests;
};

// The simulator in measuring mode 3 (harmonics), the controller connected to it, and the four
// viewing plug-ins started from the launcher's link, each asking for its values.
class FourPlugins
{
public:
    const std::vector<Plugin> plugins = {
        {"plugin_curves", "Plot", {"UTRMS 1"}},
        {"plugin_orders", "Harmonics", {"UHAM 1 0 20"}},
        {"plugin_readout", "Display", {"UTRMS 1", "ITRMS 1"}},
        {"plugin_grid", "Table", {"UTRMS 1", "ITRMS 1"}},
    };

    explicit FourPlugins(const char* name, int cycleMs) : run(name)
    {
        ovk::KMXSimCore::Options o;
        o.cycleMs = cycleMs;
        core = std::make_unique<ovk::KMXSimCore>(o);
        link = ((Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR")) + "/tty" + name).utf8_string();
    }

    void Start()
    {
        for (const Plugin& p : plugins)
            ASSERT_TRUE(wxFileExists(Env("WT_APP_DIR") + "/plugins/" + p.program)) << p.program;
        ASSERT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        // The harmonics are measured in measuring mode 3 alone (set in the instrument's own
        // command language, as its menu would).
        const std::string mode = ":SYST:LANG OVK\nMODE 3\n";
        core->Receive(mode.data(), mode.size());
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") +
                      "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + wxString(link) +
                      "\nbaud=38400\n");
        run.Start({});
        ASSERT_TRUE(run.WaitStarted());
        auto state = run.StateWhen([](auto& s) { return s["connected"] == "1" && s["measuringmode"] == "3"; });
        ASSERT_EQ(state["connected"], "1");
        ASSERT_EQ(state["measuringmode"], "3");
        for (size_t i = 0; i < plugins.size(); ++i) {
            hooks.emplace_back();
            Launch(i, "SHARED_MEMORY");
            if (::testing::Test::HasFatalFailure())
                return;
            // Four windows beside each other on the screen, for the pictures, right of where
            // the controller's message bubbles stand.
            hooks.back()->Command(
                wxString::Format("size 470 490 %d %d", 320 + int(i % 2) * 480, int(i / 2) * 510).utf8_string());
        }
    }

    // Starts plug-in i from the launcher's link (again, after it went) and asks for its
    // values; the controller lists it under the next number, and tells it the value source
    // named `source`.
    void Launch(size_t i, const wxString& sourceName)
    {
        const Plugin& p = plugins[i];
        run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/" + p.program);
        const wxString entry = wxString::Format("%ld:%s #%ld;", next, p.title, next);
        auto state = run.StateWhen([&](auto& s) { return s["plugins"].Contains(entry); });
        ASSERT_TRUE(state["plugins"].Contains(entry)) << run.Hook("state");
        ++next;
        // Each plug-in works in a folder named after itself below the controller's.
        hooks[i] = std::make_unique<WTHookClient>((run.hooks + "/" + p.program).utf8_string());
        auto source = hooks[i]->AskUntil("source", "", [](const Report& r) { return !S(r, "name").empty(); });
        ASSERT_EQ(wxString::FromUTF8(S(source, "name")), sourceName) << p.program;
        for (const std::string& r : p.requests)
            hooks[i]->Command("request " + r);
        source = hooks[i]->AskUntil("source", "", [&](const Report& r) { return N(r, "values") > 0; });
        ASSERT_GT(N(source, "values"), 0) << p.program << " got no values:\n" << run.Hook("state");
    }

    ~FourPlugins() { pty.reset(); }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::string link;
    ProgramRun run;
    std::vector<std::unique_ptr<WTHookClient>> hooks;
    long next = 1001;
};

} // namespace

TEST(PluginsE2E, FourPluginsFromTheLauncherReceiveTheSameCycles)
{
    FourPlugins four("plugins", 20);
    ASSERT_NO_FATAL_FAILURE(four.Start());
    ProgramRun& run = four.run;
    const std::vector<Plugin>& plugins = four.plugins;
    std::vector<std::unique_ptr<WTHookClient>>& hooks = four.hooks;

    run.Command("1006"); // Start all
    for (size_t i = 0; i < plugins.size(); ++i) {
        const auto r = hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 30; });
        ASSERT_GE(N(r, "count"), 30) << plugins[i].program << "\n" << run.Hook("state");
    }

    // Live: each window shows what it asked for.
    auto plot = hooks[0]->AskUntil("plot", "", [](const Report& r) { return N(r, "used") >= 30; });
    EXPECT_EQ(S(plot, "ycaption"), "UTRMS1 (V)");
    EXPECT_EQ(S(plot, "info1"), "Plotting UTRMS1 (V)");
    auto harm = hooks[1]->AskUntil("harm", "", [](const Report& r) { return N(r, "count") == 21; });
    EXPECT_EQ(N(harm, "count"), 21) << "orders 0 to 20";
    EXPECT_EQ(N(harm, "filemode"), 0);
    EXPECT_EQ(S(harm, "ycaption"), "UHAM1 (0:20) (V)");
    EXPECT_GT(std::strtod(S(harm, "maxhold").c_str(), nullptr), 1e-6) << "the simulator's harmonics are not all 0";
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        const std::vector<std::pair<std::string, std::string>> shots = {
            {"plugin_curves.png", "plot"}, {"plugin_orders.png", "harm"}, {"plugin_readout.png", "display"},
            {"plugin_grid.png", "grid"}};
        for (size_t i = 0; i < shots.size(); ++i) {
            hooks[i]->Command("screenshot " + std::string(dir) + "/" + shots[i].first);
            hooks[i]->Ask(shots[i].second);
        }
    }

    // "Stop all": afterwards every plug-in holds the same cycles.
    run.Command("1007");
    std::vector<long> counts;
    for (size_t i = 0; i < hooks.size(); ++i) {
        // Stopped, the plug-in's reader has taken its last cycle.
        const auto r = hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "running") == 0; });
        EXPECT_EQ(N(r, "running"), 0) << plugins[i].program;
        counts.push_back(N(r, "count"));
    }
    // Every cycle one plug-in lacks against another is one the controller counted as missed for
    // it: a plug-in whose reader was not woken within the hand-over (a loaded machine) is left
    // behind for that cycle, and the others go on.
    const std::vector<long> missed = MissedByPair(run.State()["lastpairs"]);
    ASSERT_EQ(missed.size(), counts.size()) << run.Hook("state");
    std::printf("cycles held / missed per plug-in:");
    for (size_t i = 0; i < counts.size(); ++i)
        std::printf(" %ld/%ld", counts[i], missed[i]);
    std::printf("\n");
    const long most = *std::max_element(counts.begin(), counts.end());
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_GE(counts[i] + missed[i], most) << plugins[i].program << " lost cycles nobody counted";
    // The last cycle, as each window shows it: the display's values are the table's last row's
    // when neither was left behind (so both hold every cycle).
    const long last = counts[3] - 1;
    auto grid = hooks[3]->Ask("grid", std::to_string(last));
    const std::string u = ovk::test::WTPluginProcess::Cell(grid, last, 0);
    const std::string i = ovk::test::WTPluginProcess::Cell(grid, last, 1);
    ASSERT_NE(u.find(','), std::string::npos) << u;
    auto display = hooks[2]->Ask("display");
    std::vector<std::string> texts;
    for (auto [it, end] = display.equal_range("text"); it != end; ++it)
        texts.push_back(it->second.size() > 1 ? it->second[1] : "");
    if (missed[2] == 0 && missed[3] == 0) {
        EXPECT_EQ(texts, (std::vector<std::string>{"UTRMS1 (V): " + u, "ITRMS1 (A): " + i}));
    }
    plot = hooks[0]->Ask("plot");
    EXPECT_EQ(N(plot, "lastcolumn", 1), counts[0] - 1);
    std::string point = u;
    point[point.find(',')] = '.';
    const double shown = std::strtod(point.c_str(), nullptr);
    if (missed[0] == 0 && missed[3] == 0) {
        EXPECT_NEAR(std::strtod(S(plot, "lastcolumn", 3).c_str(), nullptr), shown, std::fabs(shown) * 1e-5);
    }
    harm = hooks[1]->Ask("harm");
    EXPECT_EQ(N(harm, "lastrecord"), counts[1] - 1);

    // Quitting closes every plug-in through the handshake.
    EXPECT_EQ(run.QuitAndWait(), 0);
}

namespace {

// The process of the plug-in program the controller started with this path for its server.
pid_t FindPluginProcess(const std::string& program, long port)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> argv;
        for (std::string arg; std::getline(in, arg, '\0');)
            argv.push_back(arg);
        if (argv.size() >= 3 && argv[0] == program && argv[argv.size() - 2] == "-p" &&
            argv.back() == std::to_string(port))
            return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

// The number the controller lists a plug-in under ("1003:Plot #1003;..."), 0 when not listed.
long NumberOf(const wxString& plugins, const char* title)
{
    for (const wxString& entry : wxSplit(plugins, ';', '\0')) {
        long number = 0;
        if (entry.AfterFirst(':').StartsWith(wxString(title) + " #") && entry.BeforeFirst(':').ToLong(&number))
            return number;
    }
    return 0;
}

// Every line of the log that says a plug-in was detached, by the number it names: why each
// plug-in ended, printed for the record.
std::map<long, wxString> DetachedLines(const wxString& log)
{
    std::map<long, wxString> lines;
    for (const wxString& line : wxSplit(log, '\n', '\0')) {
        if (!line.Contains("was detached"))
            continue;
        long number = 0;
        line.AfterFirst('#').BeforeFirst(' ').ToLong(&number);
        lines[number] = line;
        std::printf("%s\n", static_cast<const char*>(line.utf8_str()));
    }
    return lines;
}

} // namespace

// A recording runs while the real plug-ins follow it; one after the other is killed and
// started again from the launcher's link, ten times. Each restarted plug-in is told the
// recording and reads its rows, and the others go on untouched: four plug-ins, each taking
// rows, after every round.
TEST(PluginsE2E, APluginRestartedDuringARecordingFollowsItAndTheOthersStay)
{
    FourPlugins four("plugins_restart", 5);
    ASSERT_NO_FATAL_FAILURE(four.Start());
    ProgramRun& run = four.run;
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    run.Command("1006"); // Start all
    for (auto& hook : four.hooks)
        ASSERT_GE(N(hook->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 10; }), "count"), 10);

    const wxString path = (Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR")) + "/plugins_restart.wtr";
    wxRemoveFile(path);
    run.Answer("file:" + path);
    run.Command("recordingcomment restarts");
    run.Command("1012"); // Start recording
    ASSERT_EQ(run.WaitForState("mode", "3")["mode"], "3") << run.Hook("state") << run.Hook("boxes");
    auto following = [&](size_t i, long after) {
        return four.hooks[i]->AskUntil("source", "", [&](const Report& r) {
            return wxString::FromUTF8(S(r, "name")) == path && N(r, "running") == 1 && N(r, "count") > after;
        });
    };
    std::vector<long> counts(four.plugins.size(), 0);
    for (size_t i = 0; i < four.plugins.size(); ++i) {
        const auto r = following(i, 0);
        ASSERT_EQ(wxString::FromUTF8(S(r, "name")), path) << four.plugins[i].program;
        counts[i] = N(r, "count");
    }

    const std::string dir = (Env("WT_APP_DIR") + "/plugins/").utf8_string();
    std::set<long> killed;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const size_t victim = size_t(round) % four.plugins.size();
        const pid_t pid = FindPluginProcess(dir + four.plugins[victim].program, port);
        ASSERT_GT(pid, 0) << four.plugins[victim].program;
        killed.insert(NumberOf(run.State()["plugins"], four.plugins[victim].title));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        const wxString gone = wxString::Format(":%s #", four.plugins[victim].title);
        auto state = run.StateWhen([&](auto& s) { return !s["plugins"].Contains(gone); });
        ASSERT_FALSE(state["plugins"].Contains(gone)) << state["plugins"];
        ASSERT_NO_FATAL_FAILURE(four.Launch(victim, path));
        const auto r = following(victim, 0);
        ASSERT_GT(N(r, "count"), 0) << "the restarted plug-in reads the recording";
        counts[victim] = N(r, "count");
        for (size_t i = 0; i < four.plugins.size(); ++i) {
            const auto other = following(i, counts[i]);
            ASSERT_GT(N(other, "count"), counts[i]) << four.plugins[i].program << " stopped taking rows";
            counts[i] = N(other, "count");
        }
        state = run.State();
        EXPECT_EQ(wxSplit(state["plugins"], ';', '\0').size(), 5u) << state["plugins"]; // four and the empty tail
    }
    EXPECT_EQ(run.State()["mode"], "3") << "the recording went on throughout";
    for (const auto& [number, line] : DetachedLines(run.Hook("state")))
        EXPECT_TRUE(killed.count(number)) << "a plug-in nobody killed was detached: " << line;

    run.Command("1007"); // Pause all: the recording ends, its summary is answered "later"
    ASSERT_EQ(run.WaitForState("mode", "1")["mode"], "1");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// A plug-in held still (stopped by a signal, as a debugger or a starved desktop holds it) and
// then killed, again and again: while it hangs and once it went, the others take cycles by
// themselves, without Start all; the controller stays in interactive mode without a
// communication error, and every plug-in the log says was detached is a killed one, each
// with the reason its reader found.
TEST(PluginsE2E, APluginHeldStillAndThenKilledHoldsUpNoOther)
{
    FourPlugins four("plugins_hang", 50);
    ASSERT_NO_FATAL_FAILURE(four.Start());
    ProgramRun& run = four.run;
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    run.Command("1006"); // Start all
    auto taking = [&](size_t i, long after) {
        return N(four.hooks[i]->AskUntil("source", "", [&](const Report& r) { return N(r, "count") > after; }),
                 "count");
    };
    std::vector<long> counts(four.plugins.size(), 0);
    for (size_t i = 0; i < four.plugins.size(); ++i)
        ASSERT_GT(counts[i] = taking(i, 5), 5) << four.plugins[i].program;
    const auto othersGoOn = [&](size_t victim, const char* when) {
        for (size_t i = 0; i < four.plugins.size(); ++i) {
            if (i == victim)
                continue;
            const long now = taking(i, counts[i] + 5);
            ASSERT_GT(now, counts[i] + 5) << four.plugins[i].program << " took no cycles " << when << "\n"
                                          << run.Hook("state");
            counts[i] = now;
        }
    };

    const std::string dir = (Env("WT_APP_DIR") + "/plugins/").utf8_string();
    const size_t victim = 0; // the plot
    std::set<long> killed;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = FindPluginProcess(dir + four.plugins[victim].program, port);
        ASSERT_GT(pid, 0);
        killed.insert(NumberOf(run.State()["plugins"], four.plugins[victim].title));
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_NO_FATAL_FAILURE(othersGoOn(victim, "while it hung"));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        const wxString gone = wxString::Format(":%s #", four.plugins[victim].title);
        auto state = run.StateWhen([&](auto& s) { return !s["plugins"].Contains(gone); });
        ASSERT_FALSE(state["plugins"].Contains(gone)) << state["plugins"];
        ASSERT_NO_FATAL_FAILURE(othersGoOn(victim, "after it went"));
        EXPECT_EQ(run.State()["mode"], "1");
        ASSERT_NO_FATAL_FAILURE(four.Launch(victim, "SHARED_MEMORY"));
        counts[victim] = taking(victim, 0);
        ASSERT_NO_FATAL_FAILURE(othersGoOn(victim, "after it came back"));
    }
    const wxString log = run.Hook("state");
    EXPECT_FALSE(log.Contains("error during communication")) << log;
    for (const auto& [number, line] : DetachedLines(log))
        EXPECT_TRUE(killed.count(number)) << "a plug-in nobody killed was detached: " << line;
    EXPECT_EQ(run.QuitAndWait(), 0);
}

namespace {

wxString TempFile(const wxString& name)
{
    return (Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR")) + "/" + name;
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream(path.utf8_string(), std::ios::binary) << bytes;
}

// How often the controller's file dialog has been shown so far.
int FileDialogsShown(ProgramRun& run)
{
    int shown = 0;
    for (const wxString& line : wxSplit(run.Hook("boxes"), '\n', '\0'))
        shown += line.StartsWith("file\t") ? 1 : 0;
    return shown;
}

bool WaitUntil(const std::function<bool()>& done)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > WTHookClient::kLimitMs)
            return false;
        wxMilliSleep(10);
    }
    return true;
}

} // namespace

// "Open recording" with four live plug-ins: a cancelled choice, a CSV export and a file of
// random bytes change nothing (every plug-in still connected, still taking live cycles on top
// of the ones it held, the controller still measuring) and the last two say why in one plain
// sentence; a real recording then closes the live plug-ins and is viewed in the table.
TEST(PluginsE2E, OpenRecordingGivesTheLivePluginsUpOnlyForARecording)
{
    FourPlugins four("plugins_open", 20);
    ASSERT_NO_FATAL_FAILURE(four.Start());
    ProgramRun& run = four.run;
    run.Command("1006"); // Start all
    std::vector<long> counts(four.plugins.size(), 0);
    for (size_t i = 0; i < four.hooks.size(); ++i)
        counts[i] = N(four.hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 10; }), "count");

    const wxString csv = TempFile("plugins_open.csv");
    WriteBytes(csv, "Time;UTRMS1\n0,02;230,1\n0,04;230,2\n");
    // Bytes as any binary file has them (NULs among them), larger than a recording's header.
    std::string noise(90000, '\0');
    uint32_t seed = 7;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    const wxString random = TempFile("plugins_open_random.wtr");
    WriteBytes(random, noise);
    struct Case
    {
        wxString answer;
        const char* reason; // null: cancelled, nothing said
    };
    const Case cases[] = {
        {"cancel", nullptr},
        {"file:" + csv, "Reason: the file is shorter than a recording header."},
        {"file:" + random, "Reason: the file does not begin with a recording header."},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ++round;
        run.Answer(c.answer);
        run.Command("1013"); // Open recording
        ASSERT_TRUE(WaitUntil([&] { return FileDialogsShown(run) >= round; })) << run.Hook("boxes");
        if (c.reason) {
            run.StateWhen([&](auto&) { return run.Hook("state").Contains(c.reason); });
            const wxString log = run.Hook("state");
            EXPECT_TRUE(log.Contains(wxString("Please check that you have permissions to access the file! ") + c.reason))
                << log;
            EXPECT_FALSE(log.Contains("..")) << log;
            EXPECT_FALSE(log.Contains("Error document")) << "no words of the parser: " << log;
        }
        // Still measuring for every plug-in: each takes cycles past the ones it held.
        for (size_t i = 0; i < four.hooks.size(); ++i) {
            const long before = counts[i];
            const auto r = four.hooks[i]->AskUntil("source", "", [&](const Report& r) { return N(r, "count") > before + 5; });
            EXPECT_EQ(S(r, "name"), "SHARED_MEMORY") << four.plugins[i].program;
            EXPECT_EQ(N(r, "running"), 1) << four.plugins[i].program;
            ASSERT_GT(N(r, "count"), before + 5) << four.plugins[i].program << ": its live values stopped";
            counts[i] = N(r, "count");
        }
        auto state = run.State();
        EXPECT_EQ(state["mode"], "1");
        for (const Plugin& p : four.plugins)
            EXPECT_TRUE(state["plugins"].Contains(wxString(":") + p.title + " #")) << p.title << ": " << state["plugins"];
    }
    EXPECT_EQ(run.State()["recordfile"], "") << "no file that failed is held";

    // A recording: the live plug-ins close, and the table views it.
    const wxString good = TempFile("plugins_open_good.wtr");
    {
        ovk::WTRequest date, time, u;
        date.Set("DATE_MS", "DATE_MS", ovk::KMXModeSet(31), 1, "", -1, -1, -1);
        time.Set("TIME_MS", "TIME_MS", ovk::KMXModeSet(31), 1, "", -1, -1, -1);
        u.Set("UTRMS", "UTRMS", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
        ovk::WTRecordFile out(ovk::WTRecordFile::TypeValues, ovk::WTRecordFile::CreateHeader({date, time, u}));
        ASSERT_TRUE(out.Create(good)) << out.GetLastError();
        for (int k = 0; k < 7; ++k) {
            int32_t seconds = 0, msOfDay = 0;
            const int64_t stamp = 1797328800000LL + k * 20;
            ovk::WTRecordFile::ComputeTimeColumns(stamp, seconds, msOfDay);
            ASSERT_TRUE(out.AppendRow(stamp, {double(seconds), double(msOfDay), 230.0 + k}));
        }
        ASSERT_TRUE(out.Save());
    }
    run.Answer("file:" + good);
    run.Command("1013");
    auto state = run.StateWhen([&](auto& s) { return s["mode"] == "5" && s["plugins"].Contains(":Table #"); });
    ASSERT_EQ(state["mode"], "5") << run.Hook("state");
    EXPECT_EQ(state["recordfile"], good);
    for (const char* gone : {":Plot #", ":Harmonics #", ":Display #"})
        EXPECT_FALSE(state["plugins"].Contains(gone)) << state["plugins"];
    WTHookClient table((run.hooks + "/plugin_grid").utf8_string());
    const auto viewed = table.AskUntil("source", "", [&](const Report& r) {
        return wxString::FromUTF8(S(r, "name")) == good && N(r, "count") == 7;
    });
    EXPECT_EQ(wxString::FromUTF8(S(viewed, "name")), good);
    EXPECT_EQ(N(viewed, "count"), 7);
    EXPECT_EQ(run.QuitAndWait(), 0);
    wxRemoveFile(csv);
    wxRemoveFile(random);
    wxRemoveFile(good);
}

// A recording the four plug-ins followed, ended and answered "View recording later": each
// plug-in is back on the live values and still shows every row it showed of the recording,
// the table's cells as they were; "Start all" then adds the new cycles after them.
TEST(PluginsE2E, ViewingARecordingLaterKeepsWhatThePluginsShowed)
{
    FourPlugins four("plugins_later", 20);
    ASSERT_NO_FATAL_FAILURE(four.Start());
    ProgramRun& run = four.run;
    run.Command("1006"); // Start all
    for (auto& hook : four.hooks)
        ASSERT_GE(N(hook->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 5; }), "count"), 5);

    const wxString path = TempFile("plugins_later.wtr");
    wxRemoveFile(path);
    run.Answer("file:" + path);
    run.Command("recordingcomment later");
    run.Command("1012"); // Start recording
    ASSERT_EQ(run.WaitForState("mode", "3")["mode"], "3") << run.Hook("state") << run.Hook("boxes");
    for (size_t i = 0; i < four.hooks.size(); ++i) {
        const auto r = four.hooks[i]->AskUntil("source", "", [&](const Report& r) {
            return wxString::FromUTF8(S(r, "name")) == path && N(r, "count") >= 30;
        });
        ASSERT_GE(N(r, "count"), 30) << four.plugins[i].program;
    }
    run.Command("1007"); // Pause all: the recording ends, its summary is answered "later"
    ASSERT_EQ(run.WaitForState("mode", "1")["mode"], "1");
    EXPECT_EQ(run.State()["recordfile"], "");
    ovk::WTRecordFile recorded;
    ASSERT_TRUE(recorded.Open(path)) << recorded.GetLastError();

    std::vector<long> shown(four.hooks.size(), 0);
    for (size_t i = 0; i < four.hooks.size(); ++i) {
        const auto r = four.hooks[i]->AskUntil("source", "", [](const Report& r) { return S(r, "name") == "SHARED_MEMORY"; });
        ASSERT_EQ(S(r, "name"), "SHARED_MEMORY") << four.plugins[i].program;
        shown[i] = N(r, "count");
        EXPECT_GE(shown[i], 30) << four.plugins[i].program << " lost what it showed";
        EXPECT_LE(shown[i], recorded.GetRowCount()) << four.plugins[i].program;
    }
    // What the windows show: the table's first and last rows are the recording's, the plot
    // and the bars still draw, the display still reads its values.
    int column = 0;
    for (const ovk::WTRequest& r : recorded.GetRequests()) {
        if (r.GetName() == "UTRMS1")
            break;
        column += r.GetValueCount();
    }
    ASSERT_LT(column, recorded.GetColumnCount());
    const long last = shown[3] - 1;
    const auto grid = four.hooks[3]->Ask("grid", "0 " + std::to_string(last));
    for (long row : {0L, last}) {
        std::string u = ovk::test::WTPluginProcess::Cell(grid, row, 0);
        ASSERT_NE(u.find(','), std::string::npos) << "row " << row << ": " << u;
        u[u.find(',')] = '.';
        const double value = recorded.GetValue(int(row), column);
        EXPECT_NEAR(std::strtod(u.c_str(), nullptr), value, std::fabs(value) * 1e-3) << "row " << row;
    }
    EXPECT_EQ(N(four.hooks[0]->Ask("plot"), "lastcolumn", 1), shown[0] - 1);
    EXPECT_EQ(N(four.hooks[1]->Ask("harm"), "lastrecord"), shown[1] - 1);
    const auto display = four.hooks[2]->Ask("display");
    for (auto [it, end] = display.equal_range("text"); it != end; ++it) {
        const std::string text = it->second.size() > 1 ? it->second[1] : "";
        EXPECT_NE(text.find(": "), std::string::npos) << text;
        EXPECT_NE(text.find_first_of("0123456789", text.find(": ")), std::string::npos) << "no value: " << text;
    }

    run.Command("1006"); // Start all: the live cycles follow the rows kept
    for (size_t i = 0; i < four.hooks.size(); ++i) {
        const long before = shown[i];
        const auto r = four.hooks[i]->AskUntil("source", "", [&](const Report& r) { return N(r, "count") > before + 5; });
        EXPECT_GT(N(r, "count"), before + 5) << four.plugins[i].program;
    }
    const auto again = four.hooks[3]->Ask("grid", "0");
    EXPECT_EQ(ovk::test::WTPluginProcess::Cell(again, 0, 0), ovk::test::WTPluginProcess::Cell(grid, 0, 0));
    EXPECT_EQ(run.QuitAndWait(), 0);
    wxRemoveFile(path);
}

namespace {

// The controller's value dialog as the hooks drive it: "valuedialog <verb>", the dialog's
// state read back from its hook file (key=value lines).
wxString DialogState(ProgramRun& run, const wxString& key)
{
    wxRemoveFile(run.hooks + "/valuedialog");
    run.Command("valuedialog state");
    wxStopWatch watch;
    while (!run.HasHook("valuedialog") && watch.Time() < WTHookClient::kLimitMs)
        wxMilliSleep(10);
    for (const wxString& line : wxSplit(run.Hook("valuedialog"), '\n', '\0'))
        if (line.BeforeFirst('=') == key)
            return line.AfterFirst('=');
    return wxString();
}

bool DialogWhen(ProgramRun& run, const wxString& key, const wxString& value)
{
    wxStopWatch watch;
    while (DialogState(run, key) != value) {
        if (watch.Time() > WTHookClient::kLimitMs)
            return false;
        wxMilliSleep(20);
    }
    return true;
}

// What the harmonics plug-in's real box says about itself: "open" or "closed".
std::string HeldBox(const WTHookClient& harm)
{
    const std::string text = harm.ReadHook("heldbox");
    return text.substr(0, text.find('\t'));
}

// The four plug-ins with the controller's watchdog limits shortened to `limits`, and beside
// them a reader of the block that is no plug-in of the framework, in a process of its own,
// asking for a value; the controller lists it.
void StartWithReader(FourPlugins& four, const char* limits, std::unique_ptr<wtmeasure::Reader>& reader)
{
    four.run.environment.push_back({"WATTORA_TEST_WATCHDOG_LIMITS", limits});
    ASSERT_NO_FATAL_FAILURE(four.Start());
    reader = std::make_unique<wtmeasure::Reader>(wttest::PluginPort(four.run), "Reader");
    const auto listed = four.run.StateWhen([](auto& s) { return s["plugins"].Contains(":Reader"); });
    ASSERT_TRUE(listed.at("plugins").Contains(":Reader")) << four.run.Hook("state");
}

// The chart's value selection: its list value out, UTRMS1 in. The chart hands UTRMS1 back and
// says so in its real box, which stands from here on; the dialog stays open.
void HandBackInChartDialog(ProgramRun& run, WTHookClient& harm)
{
    harm.Command(std::to_string(6001));
    ASSERT_TRUE(DialogWhen(run, "shown", "1")) << run.Hook("state");
    run.Command("valuedialog remove 0");
    run.Command("valuedialog search 0 UTRMS");
    ASSERT_TRUE(DialogWhen(run, "param", "UTRMS"));
    run.Command("valuedialog add");
    wxStopWatch opened;
    while (HeldBox(harm) != "open" && opened.Time() < WTHookClient::kLimitMs)
        wxMilliSleep(10);
    ASSERT_EQ(HeldBox(harm), "open") << run.Hook("state");
}

// The longest time each plug-in and the reader of the block went without a new cycle while
// `standing` held.
struct Gaps
{
    std::vector<long> plugins;
    int64_t reader = 0;
};

Gaps WatchGaps(FourPlugins& four, wtmeasure::Reader& reader, const std::function<bool()>& standing,
               const char* name)
{
    Gaps gaps;
    std::vector<long> counts(four.hooks.size(), -1);
    std::vector<wxStopWatch> since(four.hooks.size());
    gaps.plugins.assign(four.hooks.size(), 0);
    const int64_t from = wtmeasure::NowMs();
    while (standing()) {
        for (size_t i = 0; i < four.hooks.size(); ++i) {
            // A gap is what passes between two looks that find the same count: the time the
            // looks themselves take (long on a loaded machine) is none.
            const long now = N(four.hooks[i]->Ask("source"), "count");
            if (now != counts[i]) {
                counts[i] = now;
                since[i].Start();
            } else {
                gaps.plugins[i] = std::max(gaps.plugins[i], since[i].Time());
            }
        }
        wxMilliSleep(50);
    }
    // The reader's gaps by the times it took its cycles, the look's start and end as well.
    const int64_t to = wtmeasure::NowMs();
    int64_t last = from;
    for (const wtmeasure::Taken& c : reader.WaitCycles(0, from)) {
        if (c.ms <= to) {
            gaps.reader = std::max(gaps.reader, c.ms - last);
            last = c.ms;
        }
    }
    gaps.reader = std::max(gaps.reader, to - last);
    std::printf("%s: longest gap per plug-in:", name);
    for (size_t i = 0; i < gaps.plugins.size(); ++i)
        std::printf(" %s %ld ms", four.plugins[i].program, gaps.plugins[i]);
    std::printf(" Reader %lld ms\n", static_cast<long long>(gaps.reader));
    return gaps;
}

// `reader`: the reader of the block is checked too (it reads the live block only, not a
// recording).
void ExpectNoGap(const FourPlugins& four, const Gaps& gaps, long longestMs, bool reader = true)
{
    for (size_t i = 0; i < gaps.plugins.size(); ++i)
        EXPECT_LT(gaps.plugins[i], longestMs) << four.plugins[i].program;
    if (reader) {
        EXPECT_LT(gaps.reader, longestMs) << "the reader of the block";
    }
}

} // namespace

// Measuring the harmonics with four plug-ins, the user picks a plain value in the chart's own
// value selection in place of its list value; the chart hands it back and tells so in the
// toolkit's real box, which the user leaves standing. Meanwhile every other plug-in keeps its
// cycles (no gap of a second), the controller neither asks about the harmonics plug-in nor
// detaches it, and the chart shows its list value again. Beside them a reader of the block that
// is no plug-in of the framework, in a process of its own, asks for a value: it too takes its
// cycles without such a gap, and each run the controller counted every cycle as one it took
// or missed. Once while measuring, once while idle with "Start all" pressed while the box
// stands.
TEST(PluginsE2E, AHarmonicsBoxLeftOpenHoldsUpNoPlugin)
{
    // Five times the controller's limit for an owed acknowledgement (shortened to 2 s here): a
    // plug-in held up by its box would be asked about within it, and twice more after.
    constexpr int kHoldMs = 10000;
    constexpr long kLongestGapMs = 1000;
    FourPlugins four("plugins_box", 20);
    std::unique_ptr<wtmeasure::Reader> started;
    ASSERT_NO_FATAL_FAILURE(StartWithReader(four, "report=2,repeat=2", started));
    wtmeasure::Reader& reader = *started;
    ProgramRun& run = four.run;
    WTHookClient& harm = *four.hooks[1];
    const std::string harmonic = "UHAM1 (0:20) (V)";

    struct Case
    {
        const char* name;
        bool measuring; // else idle, and "Start all" is pressed while the box stands
    };
    for (const Case& k : {Case{"measuring", true}, Case{"idle, then Start all", false}}) {
        SCOPED_TRACE(k.name);
        run.Command(k.measuring ? "1006" : "1007"); // Start all / Stop all
        for (size_t i = 0; i < four.hooks.size(); ++i) {
            const auto r = four.hooks[i]->AskUntil("source", "", [&](const Report& r) {
                return N(r, "running") == (k.measuring ? 1 : 0) && N(r, "count") > 0;
            });
            ASSERT_EQ(N(r, "running"), k.measuring ? 1 : 0) << four.plugins[i].program;
        }
        if (k.measuring) {
            ASSERT_FALSE(reader.WaitCycles(1, wtmeasure::NowMs()).empty()) << run.Hook("state");
        }
        std::ofstream(run.hooks.utf8_string() + "/plugin_orders/answers", std::ios::app)
            << "hold:" << kHoldMs << "\n";

        ASSERT_NO_FATAL_FAILURE(HandBackInChartDialog(run, harm));
        wxStopWatch opened;
        run.Command("valuedialog close");
        ASSERT_TRUE(DialogWhen(run, "shown", "0"));
        if (!k.measuring)
            run.Command("1006"); // Start all, the box standing

        // The list value comes back while the box stands.
        const auto back = harm.AskUntil("harm", "", [&](const Report& r) { return S(r, "ycaption") == harmonic; });
        EXPECT_EQ(S(back, "ycaption"), harmonic);
        // From then on, as long as the box stands, the others take cycles without a gap of
        // a second; the chart as well.
        const Gaps gaps = WatchGaps(four, reader, [&] { return HeldBox(harm) == "open"; }, k.name);
        const long stood = opened.Time();
        std::printf("%s: box stood %ld ms\n", k.name, stood);
        EXPECT_GE(stood, kHoldMs - 500) << "the box closed early: the rule was not shown";
        ExpectNoGap(four, gaps, kLongestGapMs);

        const wxString state = run.Hook("state");
        // The watchdog's question is a dialog; the hooks note its caption.
        EXPECT_FALSE(run.Hook("boxes").Contains("Plugin does not respond")) << run.Hook("boxes");
        EXPECT_EQ(NumberOf(run.State()["plugins"], "Harmonics"), 1002) << "the chart was detached";
        EXPECT_TRUE(DetachedLines(state).empty());
        EXPECT_EQ(S(harm.Ask("harm"), "ycaption"), harmonic);

        run.Command("1007"); // Stop all: the run ends, and its pairs' counts stay to be read
        auto ended = run.StateWhen([](auto& s) { return s["pairs"].empty(); });
        const wtmeasure::RunCounts c = wtmeasure::ExpectLastRunCounted(reader, ended["lastpairs"]);
        std::printf("%s: the reader took %zu, the controller counted %llu taken and %llu missed of %llu "
                    "cycles\n",
                    k.name, c.took, c.taken, c.missed, c.cycles);
    }
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// The chart's box stands while the controller's value dialog stays open for many times the
// limit for an owed answer (shortened to 1 s here), and while measuring stops, starts again and
// a recording starts. Every answer the dialog held back was given in time: nobody is asked
// about or detached, and after each step every plug-in and the reader of the block take their
// cycles without a gap of a second. While the dialog stands the controller's own question, had
// it come, is its real dialog left to its default answer, not one the test hooks answer away.
TEST(PluginsE2E, AHarmonicsBoxStandingThroughTheValueDialogAndRunChangesMakesNoPluginLate)
{
    constexpr long kLongestGapMs = 1000;
    constexpr int kWatchMs = 3000; // after each step
    FourPlugins four("plugins_late", 20);
    std::unique_ptr<wtmeasure::Reader> started;
    ASSERT_NO_FATAL_FAILURE(StartWithReader(four, "report=1,repeat=2", started));
    wtmeasure::Reader& reader = *started;
    ProgramRun& run = four.run;
    WTHookClient& harm = *four.hooks[1];
    const std::string harmonic = "UHAM1 (0:20) (V)";
    const wxString path = (Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR")) + "/plugins_late.wtr";
    wxRemoveFile(path);

    auto running = [&](bool on) {
        for (size_t i = 0; i < four.hooks.size(); ++i) {
            const long before = N(four.hooks[i]->Ask("source"), "count");
            const auto r = four.hooks[i]->AskUntil("source", "", [&](const Report& r) {
                return N(r, "running") == (on ? 1 : 0) && (!on || N(r, "count") > before);
            });
            if (N(r, "running") != (on ? 1 : 0))
                return false;
        }
        return true;
    };
    auto nobodyLate = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(run.Hook("boxes").Contains("Plugin does not respond")) << run.Hook("boxes");
        const wxString state = run.Hook("state");
        EXPECT_FALSE(state.Contains("did not answer in time")) << state;
        EXPECT_TRUE(DetachedLines(state).empty());
        const wxString plugins = run.State()["plugins"];
        EXPECT_EQ(NumberOf(plugins, "Harmonics"), 1002) << plugins;
        EXPECT_EQ(NumberOf(plugins, "Table"), 1004) << plugins;
        EXPECT_TRUE(plugins.Contains(":Reader")) << plugins;
    };
    auto watch = [&](const char* step, bool live = true) {
        wxStopWatch watched;
        ExpectNoGap(four, WatchGaps(four, reader, [&] { return watched.Time() < kWatchMs; }, step), kLongestGapMs,
                    live);
        EXPECT_EQ(HeldBox(harm), "open") << step << ": the box closed early";
        nobodyLate(step);
    };

    struct Case
    {
        const char* name;
        int dialogMs;    // the value dialog stays open that long after the box came
        bool runChanges; // then Stop all, Start all, a recording's start
    };
    for (const Case& k : {Case{"Stop, Start and a recording's start", 0, true},
                          Case{"the value dialog left open", 8000, false}}) {
        SCOPED_TRACE(k.name);
        run.Command("1006"); // Start all
        ASSERT_TRUE(running(true)) << run.Hook("state");
        ASSERT_FALSE(reader.WaitCycles(1, wtmeasure::NowMs()).empty()) << run.Hook("state");
        // The box stands through every step of the case.
        std::ofstream(run.hooks.utf8_string() + "/plugin_orders/answers", std::ios::app)
            << "hold:" << k.dialogMs + (k.runChanges ? 30000 : 10000) << "\n";
        if (k.dialogMs > 0)
            run.Answer("hold:3000"); // the controller's question, should it come, is real

        ASSERT_NO_FATAL_FAILURE(HandBackInChartDialog(run, harm));
        wxMilliSleep(k.dialogMs);
        run.Command("valuedialog close");
        ASSERT_TRUE(DialogWhen(run, "shown", "0"));
        const auto back = harm.AskUntil("harm", "", [&](const Report& r) { return S(r, "ycaption") == harmonic; });
        EXPECT_EQ(S(back, "ycaption"), harmonic);
        ASSERT_TRUE(running(true)) << run.Hook("state");
        watch("after the value dialog");

        if (k.runChanges) {
            run.Command("1007"); // Stop all
            ASSERT_TRUE(running(false)) << run.Hook("state");
            nobodyLate("stopped");
            run.Command("1006"); // Start all
            ASSERT_TRUE(running(true)) << run.Hook("state");
            watch("started again");
            run.Answer("file:" + path);
            run.Command("recordingcomment late");
            run.Command("1012"); // Start recording
            ASSERT_EQ(run.WaitForState("mode", "3")["mode"], "3") << run.Hook("state") << run.Hook("boxes");
            watch("recording", false);
            run.Command("1007"); // the recording ends; its summary is answered "later"
            ASSERT_EQ(run.WaitForState("mode", "1")["mode"], "1") << run.Hook("boxes");
        }
        // The box closes by itself in the end; the next case opens one of its own.
        wxStopWatch closing;
        while (HeldBox(harm) == "open" && closing.Time() < 60000)
            wxMilliSleep(50);
        ASSERT_EQ(HeldBox(harm), "closed");
    }
    EXPECT_EQ(run.QuitAndWait(), 0);
    wxRemoveFile(path);
}
