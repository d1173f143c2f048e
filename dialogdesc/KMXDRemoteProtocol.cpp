/*
 * Keeps the time limits in one shared object, which Set() replaces and Restore() returns to the
 * defaults, and takes apart the instrument's poll and page replies.
 */
#include "dialogdesc/KMXDRemoteProtocol.h"

#include "dialogdesc/KMXDLex.h"

#include <algorithm>

namespace {

KMXRemoteLimits& Current()
{
    static KMXRemoteLimits limits;
    return limits;
}

} // namespace

const KMXRemoteLimits& KMXRemoteLimits::Get()
{
    return Current();
}

void KMXRemoteLimits::Set(const KMXRemoteLimits& limits)
{
    Current() = limits;
}

void KMXRemoteLimits::Restore()
{
    Current() = KMXRemoteLimits();
}

KMXDPollState KMXDParsePoll(const std::string& reply)
{
    KMXDPollState state;
    // Too short for a menu state and its separator: reported as neither changed nor refused.
    if (reply.size() < 4)
        return state;
    state.menuChanged = reply[1] == '1';
    // The error queue's first character stands at index 4; a reply of exactly four
    // characters has none.
    if (reply.size() >= 5 && reply[4] == '-') {
        state.refused = true;
        // From 010;-113,"Undefined header" this takes Undefined header; without a closed pair of
        // quotes the reason is everything from the error code on.
        const size_t open = reply.find('"', 4);
        const size_t close = open == std::string::npos ? std::string::npos : reply.find('"', open + 1);
        if (close != std::string::npos)
            state.reason = KMXDFromLatin1(reply.substr(open + 1, close - open - 1));
        else
            state.reason = KMXDFromLatin1(reply.substr(4));
    }
    return state;
}

std::string KMXDPageText(const std::string& reply)
{
    std::string text = reply;
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}
