#include "instrument/io/KMXLinkLimits.h"

#include <mutex>

namespace ovk {

namespace {
KMXLinkLimits g_limits;
std::mutex g_mutex;
} // namespace

KMXLinkLimits KMXLinkLimits::Get()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_limits;
}

void KMXLinkLimits::Set(const KMXLinkLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_limits = limits;
}

void KMXLinkLimits::Restore()
{
    Set(KMXLinkLimits());
}

} // namespace ovk
