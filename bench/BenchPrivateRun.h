#pragma once

// The whole-program benchmarks start a controller, a simulator and plug-ins. Each run takes
// shared-memory names and a temporary directory of its own (TMPDIR, where the simulator's link
// and the programs' files go), so that a second run at the same time, another checkout's, never
// takes over this one's link or block; the directory goes when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>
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
    }
    PrivateRun(const PrivateRun&) = delete;
    PrivateRun& operator=(const PrivateRun&) = delete;

private:
    std::string m_dir;
};

} // namespace benchrun
