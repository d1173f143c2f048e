#pragma once

// Runs the real controller program for an end-to-end test: its own HOME (configuration store),
// working directory and hook directory, talking to the program through WATTORA_TEST_HOOKS.
#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wttest {


// Upper bounds for a start-up or an exit that normally take well under a second; reaching one
// fails the case (and the program is killed), nothing waits for it on purpose: a start ends
// the wait at the program's own "started" report. Under the sanitizers on a loaded machine a
// start has taken more than 15 s.
constexpr long kStartLimitMs = 90000;
constexpr long kExitLimitMs = 60000;
// Upper bound for the program to answer a state query or reach a state it is moving to. Only a
// broken program reaches it: a reconnect (a search on the last port, the identification, the
// catalogue) took more than 10 s under ASan on a loaded machine.
constexpr long kStateLimitMs = 60000;

// Looks every 20 ms whether `done` holds; false once `ms` have passed without it.
inline bool WaitUntil(const std::function<bool()>& done, long ms = kStateLimitMs)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > ms)
            return false;
        wxMilliSleep(20);
    }
    return true;
}
// A plug-in program started by the controller has connected and named itself: a toolkit start,
// which under the sanitizers on a loaded machine takes far longer than a state change.
constexpr long kPluginStartLimitMs = 60000;

inline wxString Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? wxString::FromUTF8(value) : wxString();
}

inline wxString ReadFile(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString text;
    if (file.IsOpened())
        file.ReadAll(&text, wxConvUTF8);
    return text;
}

inline void WriteFile(const wxString& path, const wxString& text)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    wxFFile file(path, "wb");
    ASSERT_TRUE(file.IsOpened()) << path;
    file.Write(text, wxConvUTF8);
}

inline void AppendLine(const wxString& path, const wxString& line)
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

    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    // A program a failed case left running is killed. What it logged goes into the case's
    // output first: a failure seen once on a loaded CI machine is otherwise gone with its tree.
    ~ProgramRun()
    {
        if (m_pid > 0 && !Exited() && ::testing::Test::HasFailure())
            PrintLastWords();
        if (m_pid > 0 && !Exited()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
        }
    }

    pid_t Pid() const { return m_pid; }

    void Configure(const wxString& text) { WriteFile(home + "/.Wattora", text); }
    wxString Config() const { return ReadFile(home + "/.Wattora"); }
    wxString Hook(const wxString& name) const { return ReadFile(hooks + "/" + name); }
    bool HasHook(const wxString& name) const { return wxFileExists(hooks + "/" + name); }

    void Start(const std::vector<std::string>& args)
    {
        const std::string program =
            this->program.empty() ? (Env("WT_APP_DIR") + "/wattora").utf8_string() : this->program;
        const std::string out = (m_root + "/stdout").utf8_string();
        m_pid = fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            setenv("HOME", home.utf8_string().c_str(), 1);
            setenv("WATTORA_TEST_HOOKS", hooks.utf8_string().c_str(), 1);
            // The plug-ins it starts wait for the answer to their status question as a broken
            // controller's limit only: under AddressSanitizer on a loaded machine the answer to
            // a first exclusive request took more than the 5 s a plug-in waits by default, and
            // the configuration plug-in took the grant for a refusal.
            setenv("WATTORA_PLUGIN_STATUS_WAIT_MS", "60000", 0);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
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

    // A signal to the running program (SIGKILL: it gets no chance to tidy up).
    void Signal(int sig)
    {
        if (m_pid > 0 && !Exited())
            kill(m_pid, sig);
    }

    int QuitAndWait()
    {
        Command("quit");
        return WaitExit();
    }

    wxString Stdout() const { return ReadFile(m_root + "/stdout"); }

    // The controller's state report ("state" hook command) as key=value pairs.
    // A fresh state report as it stands, every line (keys such as "log" come once per entry).
    wxString StateText()
    {
        if (HasHook("state"))
            wxRemoveFile(hooks + "/state");
        Command("state");
        wxStopWatch watch;
        while (!HasHook("state") && watch.Time() < kStartLimitMs)
            wxMilliSleep(10);
        return Hook("state");
    }

    std::map<wxString, wxString> State()
    {
        std::map<wxString, wxString> state;
        for (const wxString& line : wxSplit(StateText(), '\n', '\0'))
            if (line.Contains("="))
                state[line.BeforeFirst('=')] = line.AfterFirst('=');
        return state;
    }

    // Asks for the state until `done` holds for it (or the limit passed); the last state.
    template <class F> std::map<wxString, wxString> StateWhen(F done)
    {
        wxStopWatch watch;
        std::map<wxString, wxString> state;
        do {
            state = State();
            if (done(state))
                break;
            wxMilliSleep(20);
        } while (watch.Time() < kStartLimitMs);
        return state;
    }

    // The state once `key` has `value` (the last report when it never came: the caller's
    // check then fails with it).
    std::map<wxString, wxString> WaitForState(const wxString& key, const wxString& value)
    {
        return StateWhen([&](std::map<wxString, wxString>& state) { return state[key] == value; });
    }

    // Answers for the program's next boxes and dialogs, one line each ("yes", "file:<path>",
    // "dialog:<id>").
    void Answer(const wxString& line) { AppendLine(hooks + "/answers", line); }

    wxString home, hooks, cwd;
    // Another program to run in place of the controller (such as scripts/run).
    std::string program;
    // Further environment variables for the program.
    std::vector<std::pair<std::string, std::string>> environment;

private:
    // The program's log, bubbles and connection as its state report gives them, and the end
    // of its standard output. A hung program gets a few seconds: this only runs on a failure.
    void PrintLastWords()
    {
        wxRemoveFile(hooks + "/state");
        Command("state");
        wxStopWatch watch;
        while (!HasHook("state") && watch.Time() < 10000 && !Exited())
            wxMilliSleep(10);
        wxString words;
        for (const wxString& line : wxSplit(Hook("state"), '\n', '\0'))
            if (line.StartsWith("log=") || line.StartsWith("bubble=") || line.StartsWith("connected=") ||
                line.StartsWith("restricted=") || line.StartsWith("mode=") || line.StartsWith("plugins="))
                words << "  " << line << "\n";
        if (words.empty())
            words = "  (no state report)\n";
        const wxString out = Stdout();
        std::fprintf(stderr, "--- %s at the failure ---\n%s--- its standard output (end) ---\n%s\n---\n",
                     m_root.utf8_string().c_str(), words.utf8_string().c_str(),
                     out.Right(4000).utf8_string().c_str());
    }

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

// The frame's state through the "state" hook command, as key=value lines (empty when the
// program did not answer within the limit).
inline std::map<wxString, wxString> State(ProgramRun& run)
{
    wxRemoveFile(run.hooks + "/state");
    run.Command("state");
    wxStopWatch watch;
    while (!run.HasHook("state") && watch.Time() < kStateLimitMs)
        wxMilliSleep(10);
    std::map<wxString, wxString> state;
    for (const wxString& line : wxSplit(run.Hook("state"), '\n', '\0'))
        if (line.Contains("="))
            state[line.BeforeFirst('=')] = line.AfterFirst('=');
    return state;
}

// Polls the state until key == value or the limit passes; the state last seen, which the
// caller checks.
inline std::map<wxString, wxString> WaitFor(ProgramRun& run, const wxString& key, const wxString& value,
                                            long limitMs = kStateLimitMs)
{
    wxStopWatch watch;
    std::map<wxString, wxString> state;
    do {
        state = State(run);
        if (state[key] == value)
            break;
        wxMilliSleep(20);
    } while (watch.Time() < limitMs);
    return state;
}

} // namespace wttest
