// The application directory holds every program the README promises, each plug-in program
// beside its package, and the controller started from it offers all five plug-ins, in German
// too. A program left out of the build (a folder dropped from a list) fails here.
#include "tests/support/WTProgramRun.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <map>

using wttest::Env;
using wttest::ProgramRun;

namespace {

struct Plugin
{
    const char* program;
    const char* german; // its name in the launcher, from its package
};

const Plugin kPlugins[] = {
    {"plugin_curves", "Kurve"},       {"plugin_grid", "Tabelle"},     {"plugin_setup", "Konfiguration"},
    {"plugin_orders", "Harmonische"}, {"plugin_readout", "Anzeige"},
};

bool IsProgram(const wxString& path)
{
    return wxFileName::FileExists(path) && wxFileName::IsFileExecutable(path);
}

} // namespace

TEST(ApplicationE2E, TheApplicationDirectoryHoldsEveryProgramTheReadmeNames)
{
    const wxString app = Env("WT_APP_DIR");
    // The README's promise, which this list keeps: the controller, the simulator, five plug-ins.
    const wxString readme = wttest::ReadFile(Env("WT_SOURCE_DIR") + "/README.md");
    EXPECT_TRUE(readme.Contains("five plug-in")) << "the README no longer promises five plug-in programs";
    for (const char* program : {"wattora", "kmxsim"})
        EXPECT_TRUE(IsProgram(app + "/" + program)) << program;
    for (const Plugin& p : kPlugins) {
        EXPECT_TRUE(IsProgram(app + "/plugins/" + p.program)) << p.program;
        EXPECT_TRUE(wxFileName::FileExists(app + "/plugins/" + p.program + ".rsc")) << p.program << ".rsc";
    }
    // The tools every plug-in window shows, and the German texts of them all.
    EXPECT_TRUE(wxFileName::FileExists(app + "/plugins/resources/icons/toolbar/quit.png"));
    EXPECT_TRUE(wxFileName::FileExists(app + "/de/LC_MESSAGES/wattora_de.mo"));
}

TEST(ApplicationE2E, TheLauncherOffersFivePluginsByTheirGermanNames)
{
    const wxString app = Env("WT_APP_DIR");
    ProgramRun run("application");
    run.Configure("[paths]\nappdir=" + app + "\n");
    run.Start({"-l", "de"});
    ASSERT_TRUE(run.WaitStarted()) << run.Stdout();
    auto state = wttest::State(run);
    // The launcher below the device panel links each plug-in (its picture and its name).
    const wxArrayString links = wxSplit(state["launcherlinks"], '\t', '\0');
    std::map<wxString, int> started;
    for (const wxString& link : links)
        if (link.StartsWith("kmx://plugins/start?"))
            ++started[wxFileName(link.AfterFirst('?')).GetFullName()];
    EXPECT_EQ(started.size(), 5u) << state["launcherlinks"];
    const wxString described = run.Hook("state");
    size_t entries = 0;
    for (const wxString& line : wxSplit(described, '\n', '\0'))
        entries += line.StartsWith("launcher=");
    EXPECT_EQ(entries, 5u) << described;
    for (const Plugin& p : kPlugins) {
        EXPECT_GE(started[p.program], 1) << p.program << " in " << state["launcherlinks"];
        EXPECT_TRUE(described.Contains("\nlauncher=" + wxString::FromUTF8(p.german) + "\t")) << p.german;
        EXPECT_TRUE(described.Contains(wxString("description=") + wxString::FromUTF8(p.german) + "\t" + app +
                                       "/plugins/" + p.program + "\n"))
            << p.program << " in\n" << described;
    }
    EXPECT_EQ(run.Hook("plugins"), "5");
    EXPECT_EQ(run.QuitAndWait(), 0);
}
