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

bool KMXLinkLimits::SetFromText(const std::string& text)
{
    KMXLinkLimits limits = Get();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq + 1 >= item.size() ||
            item.find_first_not_of("0123456789", eq + 1) != std::string::npos || item.size() - eq > 7)
            return false;
        const int ms = std::stoi(item.substr(eq + 1));
        const std::string name = item.substr(0, eq);
        if (name == "write")
            limits.writeMs = ms;
        else if (name == "answer")
            limits.answerMs = ms;
        else if (name == "opc")
            limits.opcMs = ms;
        else if (name == "block")
            limits.blockReadMs = ms;
        else if (name == "instep")
            limits.lateAnswerMs = ms;
        else
            return false;
    }
    Set(limits);
    return true;
}

void KMXLinkLimits::Restore()
{
    Set(KMXLinkLimits());
}

} // namespace ovk
