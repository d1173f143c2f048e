#pragma once

// The processes of this machine that run a given program, for tests that follow plug-in
// programs their controller started (or that outlived it).

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace wttest {

// The processes running `program` (its full path) for which keep(pid) holds.
template <class Keep> std::vector<pid_t> ProcessesRunning(const std::string& program, Keep keep)
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        char exe[4096];
        const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<size_t>(n)) == program && keep(pid))
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// The parent of `pid`; 0 when it is gone.
inline pid_t ParentOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0)
            return static_cast<pid_t>(std::atoi(line.c_str() + 5));
    return 0;
}

} // namespace wttest
