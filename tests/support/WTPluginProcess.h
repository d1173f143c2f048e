#pragma once
// One run of a real plug-in program for a test: its own HOME, hook directory and working
// directory (the application directory, as when the controller starts it), standard error
// kept in a file, and the test hooks (appbase/modal/WTTestHooks.h) to read the windows back.
//
//   WTPluginProcess p("live");
//   p.Start("plugin_grid", {"-p", std::to_string(port)});
//   auto grid = p.Ask("grid", "1 last");     // the table's report, as key -> lines
//   EXPECT_EQ(p.WaitExit(), 0);
//
// Waits have an upper bound for what normally takes well under a second; reaching it fails
// the test (and the program is killed), nothing waits for it on purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ovk::test {

// Talks to a program through its hook directory (appbase/modal/WTTestHooks.h): command lines in, report
// files out. Also for a program a test did not start itself, such as a plug-in the controller
// launched (it works in "<controller's hook directory>/<program name>").
class WTHookClient
{
public:
    // A wait that only a broken program reaches, so a generous one: under AddressSanitizer on a
    // loaded machine the configuration plug-in took more than 15 s to show its pages.
    static constexpr int kLimitMs = 60000;

    // Lines of a report, by their first tab-separated word.
    using Report = std::multimap<std::string, std::vector<std::string>>;

    explicit WTHookClient(std::string directory = {}) : m_directory(std::move(directory)) {}
    virtual ~WTHookClient() = default;

    void SetDirectory(const std::string& directory) { m_directory = directory; }
    // Whether the program may still answer; a client of a program it did not start cannot tell.
    virtual bool IsRunning() { return true; }
    // Added to the failure of an unanswered question.
    virtual std::string Describe() const { return std::string(); }

    void Command(const std::string& line)
    {
        std::ofstream(m_directory + "/commands", std::ios::app) << line << "\n";
    }

    std::string ReadHook(const std::string& name) const { return ReadFile(m_directory + "/" + name); }

    // Runs "<command> <token> <rest>" and waits for the report file <command> that carries the
    // token on its first line.
    Report Ask(const std::string& command, const std::string& rest = "")
    {
        const std::string token = std::to_string(++m_token);
        Command(command + " " + token + (rest.empty() ? "" : " " + rest));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (std::chrono::steady_clock::now() < end) {
            const std::string text = ReadHook(command);
            if (text.rfind("token\t" + token + "\n", 0) == 0)
                return Parse(text);
            if (!IsRunning())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no answer to '" << command << "'" << Describe();
        return {};
    }

    // Asks until `done` holds for the report (the program refreshes on its own timer).
    template <class F> Report AskUntil(const std::string& command, const std::string& rest, F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        Report r;
        do {
            r = Ask(command, rest);
            if (done(r))
                return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end && IsRunning());
        return r;
    }

    static std::string First(const Report& r, const std::string& key, size_t field = 0)
    {
        const auto it = r.find(key);
        return it != r.end() && field < it->second.size() ? it->second[field] : std::string();
    }
    static long Number(const Report& r, const std::string& key, size_t field = 0)
    {
        const std::string s = First(r, key, field);
        return s.empty() ? -1 : std::strtol(s.c_str(), nullptr, 10);
    }
    // The text of cell (row, column) of a grid report.
    static std::string Cell(const Report& r, long row, long column)
    {
        const auto range = r.equal_range("cell");
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.size() >= 3 && std::stol(it->second[0]) == row &&
                std::stol(it->second[1]) == column)
                return it->second[2];
        return "<none>";
    }

protected:
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static Report Parse(const std::string& text)
    {
        Report r;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::string f;
            std::istringstream ls(line);
            while (std::getline(ls, f, '\t'))
                fields.push_back(f);
            if (line.size() && line.back() == '\t')
                fields.emplace_back();
            if (fields.empty())
                continue;
            const std::string key = fields.front();
            fields.erase(fields.begin());
            r.emplace(key, fields);
        }
        return r;
    }

    std::string m_directory;
    int m_token = 0;
};

class WTPluginProcess : public WTHookClient
{
public:
    explicit WTPluginProcess(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        m_root = std::string(tmp ? tmp : "/tmp") + "/" + name;
        std::filesystem::remove_all(m_root);
        for (const char* d : {"/home", "/hooks"})
            std::filesystem::create_directories(m_root + d);
    }

    ~WTPluginProcess()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        ExpectNoToolkitWarnings();
    }

    // The plug-in's standard error goes to a file of its own, out of reach of tests/isolate's
    // check: a toolkit warning or critical there fails the test the same way.
    void ExpectNoToolkitWarnings() const
    {
        const char* check = std::getenv("WT_FAIL_ON_GTK_WARNINGS");
        if (m_pid <= 0 || !check || std::string(check) != "1")
            return;
        std::istringstream lines(Stderr());
        std::string line, found;
        // A display that refused the program (a start the test tries again) is the X server's.
        while (std::getline(lines, line))
            if ((line.find("Gtk-CRITICAL") != std::string::npos || line.find("Gtk-WARNING") != std::string::npos) &&
                line.find("cannot open display") == std::string::npos)
                found += line + "\n";
        EXPECT_TRUE(found.empty()) << m_program << " printed toolkit warnings:\n" << found;
    }

    static std::string AppDir()
    {
        const char* dir = std::getenv("WT_APP_DIR");
        return dir ? dir : "";
    }

    const std::string& Root() const { return m_root; }
    // The directory the program is given; it works in a folder named after itself there.
    std::string Hooks() const { return m_root + "/hooks"; }
    std::string ProgramHooks() const { return Hooks() + "/" + m_program; }

    void SetEnv(const std::string& name, const std::string& value) { m_env.emplace_back(name, value); }

    // Starts <app dir>/plugins/<program> with `args`.
    void Start(const std::string& program, const std::vector<std::string>& args)
    {
        m_program = program;
        std::filesystem::create_directories(ProgramHooks());
        SetDirectory(ProgramHooks());
        const std::string path = AppDir() + "/plugins/" + program;
        const std::string err = m_root + "/stderr";
        m_pid = ::fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            ::setenv("HOME", (m_root + "/home").c_str(), 1);
            ::setenv("WATTORA_TEST_HOOKS", Hooks().c_str(), 1);
            for (const auto& [k, v] : m_env)
                ::setenv(k.c_str(), v.c_str(), 1);
            if (::chdir(AppDir().c_str()) != 0)
                ::_exit(98);
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            std::vector<char*> argv{const_cast<char*>(path.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(99);
        }
    }

    // The exit code, -1 when the program is still running after `limitMs` (then killed).
    int WaitExit(int limitMs = kLimitMs)
    {
        if (m_exited)
            return m_code;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_exited = true;
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_code;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool IsRunning() override
    {
        if (m_exited || m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }

    std::string Stderr() const { return ReadFile(m_root + "/stderr"); }
    std::string Describe() const override { return "; stderr:\n" + Stderr(); }

private:
    std::string m_root;
    std::string m_program;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_code = -1;
    std::vector<std::pair<std::string, std::string>> m_env;
};

} // namespace ovk::test
