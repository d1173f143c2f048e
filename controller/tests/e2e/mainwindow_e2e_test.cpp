// The real controller's client area under Xvfb: the launcher lists the packages that were
// built, in English and in German; a click on a plug-in with no value source is refused with
// its message, with an instrument it starts the plug-in; the device panel shows the simulated
// instrument and each of its links does its job.
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTConnectedRun.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

#include <algorithm>
#include <map>
#include <memory>

using wttest::Env;
using wttest::ProgramRun;
using wttest::State;

namespace {

constexpr long kWaitLimitMs = 20000;

// The frame's state report, raw ("key=value" lines; a key may come more than once).
wxString RawState(ProgramRun& run)
{
    wxRemoveFile(run.hooks + "/state");
    run.Command("state");
    wxStopWatch watch;
    while (!run.HasHook("state") && watch.Time() < kWaitLimitMs)
        wxMilliSleep(10);
    return run.Hook("state");
}

// Waits until `done` holds for the state; the state last seen.
std::map<wxString, wxString> WaitUntil(ProgramRun& run,
                                       const std::function<bool(std::map<wxString, wxString>&)>& done)
{
    wxStopWatch watch;
    std::map<wxString, wxString> state;
    do {
        state = wttest::State(run);
        if (done(state))
            break;
        wxMilliSleep(30);
    } while (watch.Time() < kWaitLimitMs);
    return state;
}

// The plug-in programs whose packages the build put beside them, sorted.
std::vector<wxString> BuiltPlugins()
{
    std::vector<wxString> programs;
    const wxString dir = Env("WT_APP_DIR") + "/plugins";
    wxDir listing(dir);
    wxString name;
    for (bool more = listing.IsOpened() && listing.GetFirst(&name, "plugin_*rsc", wxDIR_FILES); more;
         more = listing.GetNext(&name))
        programs.push_back(dir + "/" + name.BeforeLast('.'));
    std::sort(programs.begin(), programs.end());
    return programs;
}

} // namespace

TEST(MainWindowE2E, TheLauncherListsTheBuiltPackagesInTheUsersLanguage)
{
    const std::vector<wxString> programs = BuiltPlugins();
    if (programs.empty())
        GTEST_SKIP() << "no plug-in package has been built";
    // The names each package gives itself (its meta.xml), by language.
    const std::map<wxString, std::map<wxString, wxString>> names = {
        {"en", {{"plugin_grid", "Table"}, {"plugin_curves", "Plot"}, {"plugin_orders", "Harmonics"},
                {"plugin_readout", "Display"}, {"plugin_setup", "Configuration"}}},
        {"de", {{"plugin_grid", "Tabelle"}, {"plugin_curves", "Kurve"}, {"plugin_orders", "Harmonische"},
                {"plugin_readout", "Anzeige"}, {"plugin_setup", "Konfiguration"}}}};
    const std::map<wxString, std::pair<wxString, wxString>> texts = {
        {"en", {"Collapse plugin panel", "search for KMX devices"}},
        {"de", {"Plugin-Bereich einklappen", wxString::FromUTF8("nach KMX-Geräten suchen")}}};
    for (const wxString language : {"en", "de"}) {
        SCOPED_TRACE(language);
        ProgramRun run("launcher_" + language);
        run.Configure(wttest::AppDirConfig());
        run.Start({"-l", language.utf8_string()});
        ASSERT_TRUE(run.WaitStarted());
        const wxString raw = RawState(run);
        std::vector<wxString> shown;
        for (const wxString& line : wxSplit(raw, '\n', '\0'))
            if (line.StartsWith("launcher="))
                shown.push_back(line.AfterFirst('=').BeforeFirst('\t'));
        std::vector<wxString> expected;
        for (const wxString& program : programs) {
            const wxString base = program.AfterLast('/');
            const auto& table = names.at(language);
            if (table.count(base))
                expected.push_back(table.at(base));
        }
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << raw;
        // Two start links per package (its icon and its name), carrying its program.
        auto state = State(run);
        std::vector<wxString> links;
        for (const wxString& link : wxSplit(state["launcherlinks"], '\t', '\0'))
            links.push_back(link);
        std::sort(links.begin(), links.end());
        std::vector<wxString> wanted;
        for (const wxString& program : programs) {
            wanted.push_back("kmx://plugins/start?" + program);
            wanted.push_back("kmx://plugins/start?" + program);
        }
        EXPECT_EQ(links, wanted);
        EXPECT_EQ(state["expander"], texts.at(language).first);
        EXPECT_EQ(state["devicetext"], texts.at(language).second);
        EXPECT_EQ(state["expanded"], "1");

        if (language == "en") {
            // No instrument and no recording: the click on the table is refused with its message.
            const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
            run.Command("clicklink launcher kmx://plugins/start?" + grid);
            state = WaitUntil(run, [](std::map<wxString, wxString>& s) { return !s["log"].empty(); });
            EXPECT_EQ(run.Hook("clicklink"), "1") << "the link is on the page";
            EXPECT_EQ(state["log"], "1 You cannot start plugins until you either connected to an KMX or or open a "
                                    "recording file.");
            EXPECT_EQ(state["plugins"], "");
            // The header folds the launcher.
            run.Command("expander");
            EXPECT_EQ(WaitFor(run, "expanded", "0", kWaitLimitMs)["expander"], "Expand plugin panel");
        }
        EXPECT_EQ(run.QuitAndWait(), 0);
    }
}

TEST(MainWindowE2E, TheDevicePanelShowsTheInstrumentAndItsLinksAct)
{
    wttest::SimInstrument kmx("PanelE2E");
    ProgramRun run("devicepanel");
    ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));
    auto state = WaitFor(run, "devicelinks", "kmx://info kmx://setup", kWaitLimitMs);
    EXPECT_EQ(state["devicetext"], "setup | KMX8, SN: 12345 | Firmware: 4.066 | " + wxString(kmx.link) +
                                       ", 38400 baud");

    // The setup link opens the remote setup (answered by the hooks: cancelled).
    run.Command("clicklink device kmx://setup");
    wxStopWatch watch;
    while (!run.Hook("boxes").Contains("KMX Setup Dialog") && watch.Time() < kWaitLimitMs)
        wxMilliSleep(20);
    EXPECT_TRUE(run.Hook("boxes").Contains("dialog\tKMX Setup Dialog")) << run.Hook("boxes");

    // Disconnected: the page offers connecting and searching.
    run.Command("1020");
    state = WaitFor(run, "devicelinks", "kmx://reconnect kmx://search kmx://showsearch", kWaitLimitMs);
    EXPECT_EQ(state["connected"], "0");
    run.Command("clicklink device kmx://showsearch");
    EXPECT_EQ(WaitFor(run, "devicelist", "1", kWaitLimitMs)["devicelinks"], "kmx://reconnect kmx://search kmx://hidesearch");
    run.Command("clicklink device kmx://hidesearch");
    EXPECT_EQ(WaitFor(run, "devicelist", "0", kWaitLimitMs)["devicelist"], "0");
    // "connect" looks for the last device on its interface and connects it.
    run.Command("clicklink device kmx://reconnect");
    state = WaitFor(run, "connected", "1", kWaitLimitMs);
    EXPECT_EQ(state["connected"], "1");
    EXPECT_EQ(state["found"], "OVK,KMX8,12345,4.066 " + wxString(kmx.link) + " 38400");

    // With the instrument, a click in the launcher starts the table plug-in.
    const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
    if (wxFileExists(grid)) {
        run.Command("clicklink launcher kmx://plugins/start?" + grid);
        state = WaitUntil(run, [](std::map<wxString, wxString>& s) { return s["plugins"].Contains("#1001"); });
        EXPECT_TRUE(state["plugins"].StartsWith("1001:")) << state["plugins"];
    }
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(MainWindowE2E, ARecordingOrAProjectOnTheCommandLineIsNotTheLastDevice)
{
    // A recording shows no device; a project names its own, so the stored one is read but
    // not taken as valid. Either way the page invites a search instead of showing the last
    // device, and nothing connects to it by itself.
    wttest::SimInstrument kmx("PanelE2E");
    for (const char* file : {"old.wtr", "bench.wtp"}) {
        SCOPED_TRACE(file);
        ProgramRun run(wxString("named_") + file);
        run.Configure(wttest::AppDirConfig() + kmx.Config());
        run.Start({(run.cwd + "/" + file).utf8_string()});
        ASSERT_TRUE(run.WaitStarted());
        auto state = State(run);
        EXPECT_EQ(state["devicetext"], "search for KMX devices");
        EXPECT_EQ(state["connected"], "0");
        EXPECT_EQ(run.QuitAndWait(), 0);
    }
}
