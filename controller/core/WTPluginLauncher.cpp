#include "controller/core/WTPluginLauncher.h"

#include "core/WTStartedBy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ovk {

namespace {

void ReapLater(pid_t pid, WTProgramEnded ended)
{
    std::thread([pid, ended = std::move(ended)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ended)
            ended();
    }).detach();
}

// fork and exec rather than posix_spawn: a plug-in's death signal can only be asked for in the
// child before the program runs. Everything the child touches is made before the fork, and the
// child calls only async-signal-safe functions (other threads may hold locks at the fork).
bool Spawn(const std::vector<std::string>& argv, char** envp, bool tied, WTProgramEnded ended)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child reports a failed exec through the pipe; a successful one closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        if (tied) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The controller may have ended between the fork and the line above: then the
            // signal was never armed, and nothing is started.
            if (getppid() != parent)
                _exit(127);
            // A fresh program hears the death signal whatever the starting thread had set.
            signal(SIGTERM, SIG_DFL);
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            sigprocmask(SIG_UNBLOCK, &term, nullptr);
        }
        execve(args[0], args.data(), envp);
        const int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n = 0;
    do
        n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    ReapLater(pid, std::move(ended));
    return true;
}

} // namespace

bool WTStartProgram(const std::vector<std::string>& argv)
{
    return Spawn(argv, environ, false, {});
}

bool WTStartPluginProgram(const std::vector<std::string>& argv, WTProgramEnded ended)
{
    static const std::string stamp = WTOwnStartedByValue();
    const size_t nameLength = std::strlen(kWTStartedByVariable);
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kWTStartedByVariable, nameLength) != 0 || (*e)[nameLength] != '=')
            entries.emplace_back(*e);
    if (!stamp.empty()) {
        std::string entry(kWTStartedByVariable);
        entry.append(1, '=').append(stamp);
        entries.push_back(std::move(entry));
    }
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The death signal follows the thread that forks, not the process.
    const bool mainThread = gettid() == getpid();
    return Spawn(argv, envp.data(), mainThread, std::move(ended));
}

} // namespace ovk
