#pragma once

// The two folders every test asks for: its own temporary folder (tests/isolate gives each test
// program its TMPDIR) and the application directory the build fills (WT_APP_DIR).
#include <cstdlib>
#include <string>

namespace wttest {

inline std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

inline std::string AppDir()
{
    const char* d = std::getenv("WT_APP_DIR");
    return d && *d ? d : ".";
}

} // namespace wttest
