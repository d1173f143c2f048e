// Projects end to end: the real controller with the simulated KMX8 on a pseudo-terminal and
// the real table, plot and display plug-ins, each with its values and its place on the
// screen, and a programmed trigger, saved as a ".wtp"; the controller quits; started again
// with the project on its command line it connects the instrument, uploads the saved settings
// (in text answers, between "FRMT 0" and "FRMT 1"), brings back the trigger program and the
// same plug-ins with the same configurations, and closes without asking to save. With
// WT_SCREENSHOT_DIR set, the screen before the save and after the reopening is saved there.

#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "core/WTMessage.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/stopwatch.h>
#include <wx/txtstrm.h>

#include <algorithm>
#include <cstdlib>
#include <map>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

constexpr long kWaitLimitMs = 60000;

using Report = WTHookClient::Report;

long N(const Report& r, const std::string& key)
{
    return ovk::test::WTPluginProcess::Number(r, key, 0);
}

struct Plugin
{
    const char* program;
    const char* title;
    std::vector<std::string> requests;
    const char* size; // "w h x y"
};

const std::vector<Plugin> kPlugins = {
    {"plugin_grid", "Table", {"UTRMS 1", "ITRMS 1"}, "420 330 0 600"},
    {"plugin_curves", "Plot", {"UTRMS 1"}, "420 330 430 600"},
    {"plugin_readout", "Display", {"UTRMS 1", "ITRMS 1"}, "420 330 860 600"},
};

// One member of a ".wtp" archive, as text (empty when it is missing).
wxString Member(const wxString& archive, const wxString& member)
{
    static const bool registered = [] {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        return true;
    }();
    (void)registered;
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile(archive + "#zip:" + member));
    if (!file || !file->GetStream())
        return wxString();
    wxString text;
    wxTextInputStream in(*file->GetStream(), " \t", wxConvISO8859_1);
    while (!file->GetStream()->Eof())
        text += in.ReadLine() + "\n";
    return text;
}

// The plug-in configurations of a project by program name (the order in which the plug-ins
// connected may differ between runs).
std::map<wxString, wxString> PluginConfigs(const wxString& archive)
{
    std::map<wxString, wxString> out;
    const wxString project = Member(archive, "project.xml");
    for (int i = 0;; ++i) {
        const wxString file = wxString::Format("plugin_%d.xml", i);
        const int at = project.Find("file=\"" + file + "\"");
        if (at == wxNOT_FOUND)
            break;
        const wxString rest = project.Mid(static_cast<size_t>(at));
        const wxString exec = rest.AfterFirst('"').AfterFirst('"').AfterFirst('"').BeforeFirst('"');
        out[wxFileName(exec).GetName()] = Member(archive, file);
    }
    return out;
}

// A picture of the whole screen once the controller and every plug-in have done the paints
// they asked for.
void Screenshot(ProgramRun& run, const char* name)
{
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        WTHookClient(run.hooks.utf8_string()).Ask("painted");
        for (const Plugin& p : kPlugins)
            WTHookClient((run.hooks + "/" + p.program).utf8_string()).Ask("painted");
        const std::string command = "import -window root '" + std::string(dir) + "/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// The boxes the program showed so far (none yet: empty).
wxString Boxes(ProgramRun& run)
{
    return run.HasHook("boxes") ? run.Hook("boxes") : wxString();
}

// A hook the program writes in answer to a command, fresh.
wxString AskHook(ProgramRun& run, const wxString& command, const wxString& name)
{
    if (wxFileExists(run.hooks + "/" + name))
        wxRemoveFile(run.hooks + "/" + name);
    run.Command(command);
    wxStopWatch watch;
    while (!run.HasHook(name) && watch.Time() < kWaitLimitMs)
        wxMilliSleep(20);
    return run.Hook(name).Strip(wxString::both);
}

wxString WaitForFile(const wxString& path)
{
    wxStopWatch watch;
    while (!wxFileExists(path) && watch.Time() < kWaitLimitMs)
        wxMilliSleep(20);
    return path;
}

// "Start all", then the cycles reach every plug-in.
void Measure(ProgramRun& run)
{
    run.Command("1006");
    for (const Plugin& p : kPlugins) {
        WTHookClient hook((run.hooks + "/" + p.program).utf8_string());
        auto source = hook.AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 5; });
        EXPECT_GE(N(source, "count"), 5) << p.program << " receives no cycles";
    }
}

// Starts the scanned plug-ins from the launcher's link, each with its values and its place.
std::vector<std::unique_ptr<WTHookClient>> StartPlugins(ProgramRun& run)
{
    std::vector<std::unique_ptr<WTHookClient>> hooks;
    wxString expected;
    for (size_t i = 0; i < kPlugins.size(); ++i) {
        const Plugin& p = kPlugins[i];
        run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/" + p.program);
        expected += wxString::Format("%zu:%s #%zu;", 1001 + i, p.title, 1001 + i);
        auto state = run.StateWhen([&](auto& s) { return s["plugins"] == expected; });
        EXPECT_EQ(state["plugins"], expected) << run.Hook("state");
        hooks.push_back(std::make_unique<WTHookClient>((run.hooks + "/" + p.program).utf8_string()));
        for (const std::string& r : p.requests)
            hooks.back()->Command("request " + r);
        auto source = hooks.back()->AskUntil("source", "", [&](const Report& r) {
            return N(r, "values") == long(p.requests.size());
        });
        EXPECT_EQ(N(source, "values"), long(p.requests.size())) << p.program;
        hooks.back()->Command(std::string("size ") + p.size);
    }
    return hooks;
}

TEST(ProjectE2E, SavedWorkPlaceComesBackFromTheCommandLine)
{
    for (const Plugin& p : kPlugins)
        ASSERT_TRUE(wxFileExists(Env("WT_APP_DIR") + "/plugins/" + p.program)) << p.program;
    wttest::SimInstrument kmx("ProjectE2E");
    kmx.core->SetSetting("AVER", "16");

    ProgramRun first("project");
    first.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    first.Start({});
    ASSERT_TRUE(first.WaitStarted());
    ASSERT_EQ(first.WaitForState("connected", "1")["connected"], "1");
    auto hooks = StartPlugins(first);
    // A stop after an hour of recording (action 2, RecordStop).
    ASSERT_EQ(AskHook(first, "trigger duration 3600 2", "triggers"), "1");
    Measure(first);
    Screenshot(first, "project-before.png");
    first.Command("1007"); // Pause all: the project commands wait for a pause

    const wxString path = first.cwd + "/work place.wtp";
    first.Answer("file:" + path);
    first.Command("1003"); // Save project as
    auto state = first.StateWhen([&](auto& s) { return s["project"] == "work place\t" + path; });
    ASSERT_EQ(state["project"], "work place\t" + path) << first.Hook("state");
    ASSERT_TRUE(wxFileExists(WaitForFile(path)));
    // Written once the last plug-in had delivered its configuration and the settings were read.
    state = first.StateWhen([](auto& s) { return (wxAtoi(s["flags"]) & 0x4) == 0; });
    EXPECT_TRUE(state["title"].EndsWith("[work place] " + path)) << state["title"];
    const std::map<wxString, wxString> saved = PluginConfigs(path);
    ASSERT_EQ(saved.size(), kPlugins.size()) << Member(path, "project.xml");
    for (const Plugin& p : kPlugins)
        EXPECT_TRUE(saved.at(p.program).Contains("<geometry")) << p.program;
    const wxString projectXml = Member(path, "project.xml");
    EXPECT_TRUE(projectXml.Contains("idn=\"OVK,KMX8,12345,4.066\"")) << projectXml;
    EXPECT_TRUE(projectXml.Contains("name=\"AVER\"")) << projectXml;
    EXPECT_TRUE(projectXml.Contains("<durationtrigger")) << projectXml;

    // The table moved after the save: quitting asks whether to save; "No" closes the
    // plug-ins and ends the program.
    hooks[0]->Command("size 420 330 20 600");
    hooks[0]->Ask("painted");
    first.Answer("no");
    EXPECT_EQ(first.QuitAndWait(), 0);
    EXPECT_TRUE(Boxes(first).Contains("Do you want to save project 'work place'?")) << Boxes(first);

    // Meanwhile someone changed the instrument.
    kmx.core->SetSetting("AVER", "3");
    kmx.Quiet();
    ProgramRun second("project2");
    second.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
    second.Start({path.utf8_string()});
    ASSERT_TRUE(second.WaitStarted());
    state = second.StateWhen([](auto& s) {
        return s["plugins"].Contains("Table #") && s["plugins"].Contains("Plot #") &&
               s["plugins"].Contains("Display #") && s["connected"] == "1";
    });
    ASSERT_EQ(state["connected"], "1") << second.Hook("state");
    EXPECT_EQ(state["project"], "work place\t" + path);
    EXPECT_TRUE(state["title"].EndsWith("[work place] " + path)) << state["title"];
    // Each plug-in asked for its slot and took its values back.
    for (const Plugin& p : kPlugins) {
        WTHookClient hook((second.hooks + "/" + p.program).utf8_string());
        auto source = hook.AskUntil("source", "", [&](const Report& r) {
            return N(r, "values") == long(p.requests.size());
        });
        EXPECT_EQ(N(source, "values"), long(p.requests.size())) << p.program;
    }
    // The settings went back between text answers and binary answers again.
    EXPECT_EQ(kmx.core->GetSetting("AVER"), "16");
    const std::string received = kmx.core->GetReceived();
    const size_t text = received.find("FRMT 0");
    const size_t aver = received.find("AVER 16", text == std::string::npos ? 0 : text);
    const size_t binary = received.find("FRMT 1", aver == std::string::npos ? 0 : aver);
    EXPECT_NE(text, std::string::npos) << received;
    EXPECT_NE(aver, std::string::npos) << received;
    EXPECT_NE(binary, std::string::npos) << received;
    EXPECT_EQ(AskHook(second, "trigger", "triggers"), "1") << "the trigger program is back";
    Measure(second);
    Screenshot(second, "project-after.png");
    second.Command("1007");

    // Saved again, the same plug-ins carry the same configurations (places and values).
    const wxString again = second.cwd + "/again.wtp";
    second.Answer("file:" + again);
    second.Command("1003");
    ASSERT_TRUE(wxFileExists(WaitForFile(again)));
    second.StateWhen([](auto& s) { return (wxAtoi(s["flags"]) & 0x4) == 0 && s["project"].StartsWith("again"); });
    const std::map<wxString, wxString> resaved = PluginConfigs(again);
    ASSERT_EQ(resaved.size(), saved.size());
    // The place and the values of each; the plot's scale follows the values it was shown.
    auto placeAndValues = [](const wxString& config) {
        std::string kept;
        for (const wxString& line : wxSplit(config, '\n', '\0'))
            if (line.Contains("<geometry ") || line.Contains("<request "))
                kept += line.utf8_string() + "\n";
        return kept;
    };
    for (const auto& [program, config] : saved) {
        EXPECT_EQ(placeAndValues(resaved.at(program)), placeAndValues(config)) << program;
        EXPECT_NE(placeAndValues(config).find("<request "), std::string::npos) << program;
    }

    // Opened from the command line, the project closes without the question.
    EXPECT_EQ(second.QuitAndWait(), 0);
    EXPECT_FALSE(Boxes(second).Contains("Exit..")) << Boxes(second);
}

// How often the program asked whether to save a project.
int SavePrompts(ProgramRun& run)
{
    int count = 0;
    for (const wxString& line : wxSplit(Boxes(run), '\n', '\0'))
        if (line.Contains("Do you want to save"))
            ++count;
    return count;
}

// Saves the project ("Save project as" to `path`, "Save project" to its own path, which is
// `path`) and waits until the file is written and no configuration is awaited.
void SaveProject(ProgramRun& run, const wxString& path, const char* command)
{
    if (wxFileExists(path))
        wxRemoveFile(path);
    if (wxString(command) == "1003") // "Save project as" asks for the file
        run.Answer("file:" + path);
    run.Command(command);
    ASSERT_TRUE(wxFileExists(WaitForFile(path))) << Boxes(run);
    auto state = run.StateWhen([](auto& s) { return (wxAtoi(s["flags"]) & 0x4) == 0; });
    ASSERT_EQ(wxAtoi(state["flags"]) & 0x4, 0) << run.Hook("state");
}

// Only a project changed since its save asks to be saved: with the real table, a quit right
// after the save ends the program without the question; after the table was moved it asks
// (cancelled: the program stays), and saved once more it quits without it again.
TEST(ProjectE2E, OnlyAProjectChangedSinceItsSaveAsksToBeSaved)
{
    ASSERT_TRUE(wxFileExists(Env("WT_APP_DIR") + "/plugins/plugin_grid"));
    wttest::SimInstrument kmx("ProjectChanged");
    ProgramRun run("project-changed");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(run.WaitForState("connected", "1")["connected"], "1");
    run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/plugin_grid");
    auto state = run.StateWhen([](auto& s) { return s["plugins"].Contains("Table #1001"); });
    ASSERT_TRUE(state["plugins"].Contains("Table #1001")) << run.Hook("state");
    WTHookClient table((run.hooks + "/plugin_grid").utf8_string());
    table.Command("request UTRMS 1");
    table.AskUntil("source", "", [](const Report& r) { return N(r, "values") == 1; });
    table.Command("size 420 330 0 600");
    table.Ask("painted");

    const wxString path = run.cwd + "/changed.wtp";
    ASSERT_NO_FATAL_FAILURE(SaveProject(run, path, "1003"));
    // Moved after the save: the quit asks, and Cancel keeps everything as it was.
    table.Command("size 420 330 40 600");
    table.Ask("painted");
    run.Answer("cancel");
    run.Command("quit");
    ASSERT_TRUE(wttest::WaitUntil([&] { return SavePrompts(run) == 1; })) << Boxes(run);
    EXPECT_TRUE(Boxes(run).Contains("Do you want to save project 'changed'?")) << Boxes(run);
    state = run.StateWhen([](auto& s) { return (wxAtoi(s["flags"]) & 0x4) == 0; });
    EXPECT_EQ(state["projectpending"], "") << run.Hook("state");
    EXPECT_TRUE(state["plugins"].Contains("Table #1001")) << state["plugins"];

    ASSERT_NO_FATAL_FAILURE(SaveProject(run, path, "1002"));
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_EQ(SavePrompts(run), 1) << "a project unchanged since its save was asked about: " << Boxes(run);
}

// The save prompt in German, cancelled (the program stays), then answered "No" (it ends).
TEST(ProjectE2E, GermanSavePromptCancelKeepsTheProgram)
{
    ProgramRun run("project-de");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
    run.Start({"-l", "de"});
    ASSERT_TRUE(run.WaitStarted());
    // The prompt comes only when plug-ins are connected: a scripted one stands in here.
    ovk::test::WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(wxAtoi(run.Hook("port"))));
    ASSERT_TRUE(plugin.Greet("Tabelle"));
    run.StateWhen([](auto& s) { return s["plugins"].Contains("Tabelle #1001"); });
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR"))
        run.Command(wxString("projectshot ") + dir + "/project-prompt-de.png");
    run.Answer("cancel");
    run.Command("quit");
    wxStopWatch watch;
    while (!Boxes(run).Contains("Beenden..") && watch.Time() < kWaitLimitMs)
        wxMilliSleep(20);
    EXPECT_TRUE(Boxes(run).Contains("Möchten Sie das Projekt 'kein Projekt' speichern?")) << Boxes(run);
    auto state = run.State();
    EXPECT_EQ(state["projectpending"], "") << "a cancelled quit leaves nothing pending";
    EXPECT_TRUE(state["plugins"].Contains("Tabelle #1001"));
    run.Answer("no");
    run.Command("quit");
    // The plug-in is asked to close and answers.
    EXPECT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    plugin.Send(ovk::WTPROTOCOL_STOPACK);
    EXPECT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_CLOSE));
    plugin.Send(ovk::WTPROTOCOL_CLOSEACK);
    EXPECT_EQ(run.WaitExit(), 0);
}

// A plug-in that goes away while the save waits for its configuration does not hold the save:
// the project is written without it, nothing stays pending and the program still quits.
TEST(ProjectE2E, APluginGoneDuringTheSaveDoesNotHoldIt)
{
    ProgramRun run("project-gone");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ovk::test::WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(wxAtoi(run.Hook("port"))));
    ASSERT_TRUE(plugin.Greet("Table"));
    run.StateWhen([](auto& s) { return s["plugins"].Contains("Table #1001"); });

    const wxString path = run.cwd + "/gone.wtp";
    run.Answer("file:" + path);
    run.Command("1003");
    // The save stops the plug-ins first, then asks each for its configuration.
    if (plugin.WaitFor(ovk::WTPROTOCOL_STOP))
        plugin.Send(ovk::WTPROTOCOL_STOPACK);
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_CONFIGREQUEST));
    plugin.Close();

    ASSERT_TRUE(wxFileExists(WaitForFile(path))) << Boxes(run);
    auto state = run.StateWhen([](auto& s) { return (wxAtoi(s["flags"]) & 0x4) == 0 && s["plugins"].empty(); });
    EXPECT_EQ(wxAtoi(state["flags"]) & 0x4, 0) << run.Hook("state");
    EXPECT_EQ(state["projectpending"], "");
    EXPECT_TRUE(PluginConfigs(path).empty()) << Member(path, "project.xml");
    EXPECT_TRUE(Member(path, "project.xml").Contains("<project name=\"gone\"")) << Member(path, "project.xml");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

} // namespace
