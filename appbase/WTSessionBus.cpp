#include "appbase/WTSessionBus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace ovk {

bool WTSessionBus::IsThere()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat info{};
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void WTSessionBus::QuietWithoutBus()
{
    if (IsThere())
        return;
    // The last argument 0 keeps a choice the user or a desktop made.
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
}

} // namespace ovk
