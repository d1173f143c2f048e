/*
 * Keeps one process-wide set of link time limits behind a mutex and hands it out by value; a
 * change is built as a whole set first and then goes in through Set.
 */
#include "instrument/io/KMXLinkLimits.h"

#include "core/WTNamedNumbers.h"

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
    // Starts from the limits in force, so "answer=300" changes answerMs alone; a bad entry spoils
    // just this copy. Get has released the mutex before Set locks it again.
    KMXLinkLimits limits = Get();
    const bool read = ReadNamedNumbers(text, [&limits](const std::string& name, int ms) {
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
        return true;
    });
    if (read)
        Set(limits);
    return read;
}

void KMXLinkLimits::Restore()
{
    Set(KMXLinkLimits());
}

} // namespace ovk
