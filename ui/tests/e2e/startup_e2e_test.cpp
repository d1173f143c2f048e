// The real controller program under Xvfb: each case gets its own HOME (configuration store),
// working directory and hook directory, and talks to the program through WATTORA_TEST_HOOKS.
#include "tests/support/WTProgramRun.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using wttest::ProgramRun;

// The boxes of a run without the plug-in scan's "No plugins found" (these application
// directories hold no plug-in packages).
wxString StartupBoxes(ProgramRun& run)
{
    // A run without the hook counts as a run without boxes, so a comparison with the empty string
    // holds in both cases.
    if (!run.HasHook("boxes"))
        return wxString();
    wxString out;
    // The '\0' switches off wxSplit's escape character; with the default backslash, the "\n"
    // sequences inside a message would not be split as plain text.
    for (const wxString& line : wxSplit(run.Hook("boxes"), '\n', '\0'))
        if (!line.empty() && !line.Contains("No plugins found in directory"))
            out << line << "\n";
    return out;
}
using wttest::Env;
using wttest::ReadFile;
using wttest::WriteFile;

// The hook writes a line break inside a message as a backslash and an "n", hence the doubled
// backslash here; a box thus stays on one line.
const char* const kLocateError =
    "Error locating application components.\\nPlease reinstall Wattora for this user.";

} // namespace

TEST(StartupE2E, NoAppDirAndNoCatalogueEndsWithCodeOneAfterTheMessage)
{
    ProgramRun run("noappdir");
    run.Start({});
    EXPECT_FALSE(run.WaitStarted());
    EXPECT_EQ(run.WaitExit(), 1);
    // Comparing the whole hook text also shows that this was the sole box.
    EXPECT_EQ(run.Hook("boxes"), wxString("message\tMessage\t") + kLocateError + "\t4\n");

    // The version switch comes after the directory check: a broken installation still fails.
    ProgramRun version("noappdir_v");
    version.Start({"-v"});
    EXPECT_EQ(version.WaitExit(), 1);
    EXPECT_TRUE(version.Hook("boxes").Contains("Error locating application components."));
}

TEST(StartupE2E, CatalogueInWorkingDirectoryIsStoredAsAppDir)
{
    ProgramRun run("cwdappdir");
    // An empty file is enough: its presence in "dist" makes the working directory the application
    // directory, with nothing configured beforehand.
    WriteFile(run.cwd + "/dist/kmxcommands.db", "");
    run.Start({"-h"});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(run.Hook("appdir"), run.cwd);
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_TRUE(run.Config().Contains("appdir=" + run.cwd)) << run.Config();
    // "-h" neither prints a usage text nor stops the start.
    EXPECT_FALSE(run.Stdout().Contains("Usage")) << run.Stdout();
    EXPECT_EQ(StartupBoxes(run), "");
}

TEST(StartupE2E, ConfiguredDirectoryThatDoesNotExistIsReportedAndStartUpGoesOn)
{
    ProgramRun run("missingdir");
    run.Configure("[paths]\nappdir=/nonexistent/wattora\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(StartupBoxes(run),
              "message\tMessage\tError setting directory!: /nonexistent/wattora\t4\n");
    // The working directory stands in for the missing one, after a single box has named the bad
    // path.
    EXPECT_EQ(run.Hook("appdir"), run.cwd);
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(StartupE2E, ConfiguredDirectoryIsTakenLiterally)
{
    // A "$" in a stored path is part of the name, not a variable to expand.
    ProgramRun run("literaldir");
    const wxString dir = run.cwd + "/lab$HOME";
    // The directory really exists under its literal name, so expanding "$HOME" would lead to a
    // different path and fail the checks on the boxes and on "appdir".
    ASSERT_TRUE(wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    run.Configure("[paths]\nappdir=" + dir + "\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(StartupBoxes(run), "");
    EXPECT_EQ(run.Hook("appdir"), dir);
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(StartupE2E, VersionSwitchPrintsAndEndsWithoutWindowOrLanguage)
{
    ProgramRun run("version");
    run.Configure("[paths]\nappdir=" + run.cwd + "\n");
    // "-l de" comes along to show that the version switch ends the program before a language is
    // stored.
    run.Start({"-v", "-l", "de"});
    EXPECT_FALSE(run.WaitStarted());
    EXPECT_EQ(run.WaitExit(), 0);
    EXPECT_TRUE(run.Stdout().Contains(", Version 1.13")) << run.Stdout();
    EXPECT_FALSE(run.Config().Contains("language")) << run.Config();
}

TEST(StartupE2E, GermanLanguageIsStoredAndShown)
{
    ProgramRun run("german");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
    run.Start({"-l", "de"});
    ASSERT_TRUE(run.WaitStarted());
    // The language is kept as a number: "-l de" gives 87 in the hook and, after the program has
    // ended, in the stored configuration.
    EXPECT_EQ(run.Hook("language"), "87");
    const wxString windows = run.Dump();
    EXPECT_TRUE(windows.Contains("wxFrame\tWattora 1.13: [kein Projekt] \t")) << windows;
    EXPECT_TRUE(windows.Contains("Protokollmeldungen anzeigen")) << windows;
    EXPECT_TRUE(windows.Contains("Letzte Protokollmeldungen")) << windows;
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_TRUE(run.Config().Contains("language=87")) << run.Config();

    // Without the option the system language replaces it at the next start.
    ProgramRun english("german_then_system");
    // Starts with the 87 of the first run already stored, so the 56 found at the end must have
    // been written by this run.
    english.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[misc]\nlanguage=87\n");
    english.Start({"--lang=en"});
    ASSERT_TRUE(english.WaitStarted());
    EXPECT_TRUE(english.Dump().Contains("Show log messages"));
    EXPECT_EQ(english.QuitAndWait(), 0);
    EXPECT_TRUE(english.Config().Contains("language=56")) << english.Config();
}

TEST(StartupE2E, UnknownLanguageAndUnknownOptionsKeepGoing)
{
    ProgramRun run("unknownlang");
    run.Configure("[paths]\nappdir=" + run.cwd + "\n");
    // None of the three bad arguments may raise a box or keep the window from opening.
    run.Start({"-l", "xx", "--no-such-option", "-q"});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(StartupBoxes(run), "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(StartupE2E, RelativeInputFileResolvesAgainstTheApplicationDirectory)
{
    ProgramRun run("inputfile");
    // The application directory is a sibling of the working directory, so a path resolved against
    // the wrong one of the two would show. Its ".." is removed below because the program's answer
    // is compared as a normalised path.
    const wxString appDir = run.cwd + "/../appdir";
    wxFileName::Mkdir(appDir, 0700, wxPATH_MKDIR_FULL);
    wxFileName normal = wxFileName::DirName(appDir);
    normal.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxString app = normal.GetPath();
    run.Configure("[paths]\nappdir=" + app + "\n");
    // The first argument decides: "rec/../rec/a.wtr" is reported as "<app>/rec/a.wtr" and opened
    // as a recording, while the second leaves no trace in either hook. The test creates neither
    // file.
    run.Start({"rec/../rec/a.wtr", "second.wtp"});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(run.Hook("input"), app + "/rec/a.wtr");
    EXPECT_EQ(run.Hook("opened"), "recording");
    EXPECT_EQ(run.QuitAndWait(), 0);

    // With the ending in capitals "opened" stays "none", and the program still starts and ends
    // normally.
    ProgramRun upper("inputfile_upper");
    upper.Configure("[paths]\nappdir=" + app + "\n");
    upper.Start({"P.WTP"});
    ASSERT_TRUE(upper.WaitStarted());
    EXPECT_EQ(upper.Hook("opened"), "none");
    EXPECT_EQ(upper.QuitAndWait(), 0);
}
