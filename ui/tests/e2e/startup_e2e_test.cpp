// The real controller program under Xvfb: each case gets its own HOME (configuration store),
// working directory and hook directory, and talks to the program through WATTORA_TEST_HOOKS.
#include <gtest/gtest.h>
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

// Upper bounds for a start-up or an exit that normally take well under a second; reaching one
// fails the case (and the program is killed), nothing waits for it on purpose.
constexpr long kStartLimitMs = 15000;
constexpr long kExitLimitMs = 15000;

wxString Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? wxString::FromUTF8(value) : wxString();
}

wxString ReadFile(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString text;
    if (file.IsOpened())
        file.ReadAll(&text, wxConvUTF8);
    return text;
}

void WriteFile(const wxString& path, const wxString& text)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    wxFFile file(path, "wb");
    ASSERT_TRUE(file.IsOpened()) << path;
    file.Write(text, wxConvUTF8);
}

void AppendLine(const wxString& path, const wxString& line)
{
    wxFFile file(path, "ab");
    file.Write(line + "\n", wxConvUTF8);
}

class ProgramRun
{
public:
    explicit ProgramRun(const wxString& name)
    {
        const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
        m_root = tmp + "/" + name;
        wxFileName::Rmdir(m_root, wxPATH_RMDIR_RECURSIVE);
        home = m_root + "/home";
        hooks = m_root + "/hooks";
        cwd = m_root + "/cwd";
        for (const wxString& dir : {home, hooks, cwd})
            wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL);
    }

    void Configure(const wxString& text) { WriteFile(home + "/.Wattora", text); }
    wxString Config() const { return ReadFile(home + "/.Wattora"); }
    wxString Hook(const wxString& name) const { return ReadFile(hooks + "/" + name); }
    bool HasHook(const wxString& name) const { return wxFileExists(hooks + "/" + name); }

    void Start(const std::vector<std::string>& args)
    {
        const std::string program = (Env("WT_APP_DIR") + "/wattora").utf8_string();
        const std::string out = (m_root + "/stdout").utf8_string();
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            setenv("HOME", home.utf8_string().c_str(), 1);
            setenv("WATTORA_TEST_HOOKS", hooks.utf8_string().c_str(), 1);
            if (chdir(cwd.utf8_string().c_str()) != 0)
                _exit(98);
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(99);
        }
    }

    // Waits until the main frame is up (true) or the program ended (false).
    bool WaitStarted()
    {
        wxStopWatch watch;
        while (watch.Time() < kStartLimitMs) {
            if (HasHook("started"))
                return true;
            if (Exited())
                return false;
            wxMilliSleep(10);
        }
        ADD_FAILURE() << "the program neither started nor ended";
        return false;
    }

    void Command(const wxString& line) { AppendLine(hooks + "/commands", line); }

    wxString Dump()
    {
        wxRemoveFile(hooks + "/windows");
        Command("dump");
        wxStopWatch watch;
        while (!HasHook("windows") && watch.Time() < kStartLimitMs)
            wxMilliSleep(10);
        return Hook("windows");
    }

    // The exit code after the program ended (killing it past the limit).
    int WaitExit()
    {
        wxStopWatch watch;
        while (!Exited() && watch.Time() < kExitLimitMs)
            wxMilliSleep(10);
        if (!Exited()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            ADD_FAILURE() << "the program did not end";
            return -1;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

    int QuitAndWait()
    {
        Command("quit");
        return WaitExit();
    }

    wxString Stdout() const { return ReadFile(m_root + "/stdout"); }

    wxString home, hooks, cwd;

private:
    bool Exited()
    {
        if (m_done)
            return true;
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_done = true;
        return m_done;
    }

    wxString m_root;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
};

const char* const kLocateError =
    "Error locating application components.\\nPlease reinstall Wattora for this user.";

} // namespace

TEST(StartupE2E, NoAppDirAndNoCatalogueEndsWithCodeOneAfterTheMessage)
{
    ProgramRun run("noappdir");
    run.Start({});
    EXPECT_FALSE(run.WaitStarted());
    EXPECT_EQ(run.WaitExit(), 1);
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
    WriteFile(run.cwd + "/dist/kmxcommands.db", "");
    run.Start({"-h"});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(run.Hook("appdir"), run.cwd);
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_TRUE(run.Config().Contains("appdir=" + run.cwd)) << run.Config();
    EXPECT_FALSE(run.Stdout().Contains("Usage")) << run.Stdout();
    EXPECT_FALSE(run.HasHook("boxes"));
}

TEST(StartupE2E, ConfiguredDirectoryThatDoesNotExistIsReportedAndStartUpGoesOn)
{
    ProgramRun run("missingdir");
    run.Configure("[paths]\nappdir=/nonexistent/wattora\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(run.Hook("boxes"),
              "message\tMessage\tError setting directory!: /nonexistent/wattora\t4\n");
    EXPECT_EQ(run.Hook("appdir"), run.cwd);
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(StartupE2E, ConfiguredDirectoryIsTakenLiterally)
{
    // A "$" in a stored path is part of the name, not a variable to expand.
    ProgramRun run("literaldir");
    const wxString dir = run.cwd + "/lab$HOME";
    ASSERT_TRUE(wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    run.Configure("[paths]\nappdir=" + dir + "\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_FALSE(run.HasHook("boxes")) << run.Hook("boxes");
    EXPECT_EQ(run.Hook("appdir"), dir);
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(StartupE2E, VersionSwitchPrintsAndEndsWithoutWindowOrLanguage)
{
    ProgramRun run("version");
    run.Configure("[paths]\nappdir=" + run.cwd + "\n");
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
    EXPECT_EQ(run.Hook("language"), "87");
    const wxString windows = run.Dump();
    EXPECT_TRUE(windows.Contains("wxFrame\tWattora 1.13: [no project] \t")) << windows;
    EXPECT_TRUE(windows.Contains("Protokollmeldungen anzeigen")) << windows;
    EXPECT_TRUE(windows.Contains("Letzte Protokollmeldungen")) << windows;
    EXPECT_EQ(run.QuitAndWait(), 0);
    EXPECT_TRUE(run.Config().Contains("language=87")) << run.Config();

    // Without the option the system language replaces it at the next start.
    ProgramRun english("german_then_system");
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
    run.Start({"-l", "xx", "--no-such-option", "-q"});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_FALSE(run.HasHook("boxes"));
    EXPECT_EQ(run.QuitAndWait(), 0);
}

TEST(StartupE2E, RelativeInputFileResolvesAgainstTheApplicationDirectory)
{
    ProgramRun run("inputfile");
    const wxString appDir = run.cwd + "/../appdir";
    wxFileName::Mkdir(appDir, 0700, wxPATH_MKDIR_FULL);
    wxFileName normal = wxFileName::DirName(appDir);
    normal.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxString app = normal.GetPath();
    run.Configure("[paths]\nappdir=" + app + "\n");
    run.Start({"rec/../rec/a.wtr", "second.wtp"});
    ASSERT_TRUE(run.WaitStarted());
    EXPECT_EQ(run.Hook("input"), app + "/rec/a.wtr");
    EXPECT_EQ(run.Hook("opened"), "recording");
    EXPECT_EQ(run.QuitAndWait(), 0);

    ProgramRun upper("inputfile_upper");
    upper.Configure("[paths]\nappdir=" + app + "\n");
    upper.Start({"P.WTP"});
    ASSERT_TRUE(upper.WaitStarted());
    EXPECT_EQ(upper.Hook("opened"), "none");
    EXPECT_EQ(upper.QuitAndWait(), 0);
}
