/*
 * Keeps three wait limits in atomics that begin at the header's defaults, so a setter in one
 * thread and a getter in another do not race; the overrides from the environment go through the
 * same setters.
 */
#include "plugin/framework/WTPlugLimits.h"

#include <atomic>
#include <cstdlib>

namespace ovk {

namespace {

std::atomic<int> g_closeMs{WTPlugLimits::kCloseHandshakeMs};
std::atomic<int> g_statusMs{WTPlugLimits::kStatusWaitMs};
std::atomic<int> g_retryMs{WTPlugLimits::kRefusedRetryMs};

void FromEnvironment(const char* name, void (*set)(int))
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    // The whole text must be a number: "250" is taken, while "250ms" leaves end on the m and
    // changes nothing. The upper bound also drops the value strtol clamps to on overflow and keeps
    // the cast to int lossless.
    if (end != nullptr && *end == '\0' && ms > 0 && ms < 3600000)
        set(static_cast<int>(ms));
}

} // namespace

int WTPlugLimits::CloseHandshakeMs()
{
    return g_closeMs.load();
}

void WTPlugLimits::SetCloseHandshakeMs(int ms)
{
    g_closeMs = ms > 0 ? ms : kCloseHandshakeMs;
}

int WTPlugLimits::StatusWaitMs()
{
    return g_statusMs.load();
}

void WTPlugLimits::SetStatusWaitMs(int ms)
{
    g_statusMs = ms > 0 ? ms : kStatusWaitMs;
}

int WTPlugLimits::RefusedRetryMs()
{
    return g_retryMs.load();
}

void WTPlugLimits::SetRefusedRetryMs(int ms)
{
    g_retryMs = ms > 0 ? ms : kRefusedRetryMs;
}

void WTPlugLimits::LoadFromEnvironment()
{
    FromEnvironment("WATTORA_PLUGIN_RETRY_LIMIT_MS", &WTPlugLimits::SetRefusedRetryMs);
    FromEnvironment("WATTORA_PLUGIN_CLOSE_LIMIT_MS", &WTPlugLimits::SetCloseHandshakeMs);
    FromEnvironment("WATTORA_PLUGIN_STATUS_WAIT_MS", &WTPlugLimits::SetStatusWaitMs);
}

} // namespace ovk
