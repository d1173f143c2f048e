#pragma once

#include "tools/kmxsim/KMXSimCore.h"

#include <string>

namespace ovk::test {

// The answer to one line, up to its end (or what came within a short wait).
inline std::string AskSim(KMXSimCore& core, const std::string& line)
{
    const std::string bytes = line + "\n";
    core.Receive(bytes.data(), bytes.size());
    std::string out;
    char buf[8192];
    for (;;) {
        // An answer is complete at its line end; a command without one gets a short wait.
        size_t n = core.TakeOutput(buf, sizeof buf, !out.empty() && out.back() == '\n' ? 1 : 30);
        if (n == 0)
            return out;
        out.append(buf, n);
    }
}

} // namespace ovk::test
