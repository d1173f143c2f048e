#pragma once

// The whole-program benchmarks start a controller, a simulator and plug-ins. Each run takes
// shared-memory names and a temporary directory of its own (TMPDIR, where the simulator's link
// and the programs' files go), so that a second run at the same time, another checkout's, never
// takes over this one's link or block; the directory goes when the run ends, and so do the
// shared-memory objects made under those names (the block, its lock, the semaphores, the bare
// frames' block), whether the run ended well or not: a controller killed after a time-out
// leaves them.

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace benchrun {

class PrivateRun
{
public:
    // `prefix` starts the shared-memory names unless WATTORA_IPC_PREFIX is set already.
    explicit PrivateRun(const char* prefix)
    {
        if (!std::getenv("WATTORA_IPC_PREFIX"))
            ::setenv("WATTORA_IPC_PREFIX", (prefix + std::to_string(::getpid()) + "_").c_str(), 1);
        m_prefix = std::getenv("WATTORA_IPC_PREFIX");
        if (!m_prefix.empty() && m_prefix[0] == '/')
            m_prefix.erase(0, 1);
        // What the caller already had under its prefix is the caller's and stays.
        m_before = Objects();
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp ? tmp : "/tmp") + "/wt-bench.XXXXXX";
        if (::mkdtemp(dir.data())) {
            ::setenv("TMPDIR", dir.c_str(), 1);
            m_dir = dir;
        }
    }
    ~PrivateRun()
    {
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
        for (const std::string& name : Objects())
            if (!m_before.count(name))
                std::filesystem::remove(std::filesystem::path(kObjectDir) / name, ignored);
    }
    PrivateRun(const PrivateRun&) = delete;
    PrivateRun& operator=(const PrivateRun&) = delete;

private:
    static constexpr const char* kObjectDir = "/dev/shm";

    // This user's objects under the prefix: "<prefix>..." for blocks and locks,
    // "sem.<prefix>..." for semaphores.
    std::set<std::string> Objects() const
    {
        std::set<std::string> names;
        // Without a prefix the names are every program's: none of them is this run's alone.
        if (m_prefix.empty())
            return names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(kObjectDir, error)) {
            const std::string name = entry.path().filename().string();
            const std::string bare = name.rfind("sem.", 0) == 0 ? name.substr(4) : name;
            if (bare.rfind(m_prefix, 0) != 0)
                continue;
            struct stat st{};
            if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid == ::geteuid())
                names.insert(name);
        }
        return names;
    }

    std::string m_dir;
    std::string m_prefix;
    std::set<std::string> m_before;
};

} // namespace benchrun
