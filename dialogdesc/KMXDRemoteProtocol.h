#pragma once

// The short commands the remote setup speaks to the instrument, the time limits of its probe
// and poll, and the reading of their replies. wxBase only.

#include <wx/string.h>

#include <string>

// The support probe and the poll of menu state and error queue.
inline constexpr char KMXD_PROBE_QUERY[] = "*tst? 12\n";
inline constexpr char KMXD_POLL_QUERY[] = "*tst? 12;errall?\n";

// The four setup pages in the order the window shows them; the labels are the instrument's
// own names and stay untranslated.
struct KMXDPageQuery
{
    const char* label;
    const char* query; // 9 bytes with the line feed
};
inline constexpr KMXDPageQuery KMXD_PAGES[4] = {{"Measure", "*tst? 13\n"},
                                                 {"Ranges", "*tst? 14\n"},
                                                 {"Misc.", "*tst? 15\n"},
                                                 {"IO Settings", "*tst? 16\n"}};
// Only these pages follow a changed menu; the others hold no state-dependent content.
inline constexpr int KMXD_REBUILT_PAGES = 2;

// A page's reply as its description: the reply is the description inside double quotes
// (single quotes quote inside it), and every double quote goes.
std::string KMXDPageText(const std::string& reply);

// Milliseconds; tests install shorter limits so that no test waits for a real one.
struct KMXRemoteLimits
{
    static constexpr int kProbeWriteMs = 1000;
    static constexpr int kProbeReadMs = 3000;
    static constexpr int kPollWriteMs = 500;
    static constexpr int kPollReadMs = 500;
    static constexpr int kPollIntervalMs = 200;

    int probeWriteMs = kProbeWriteMs;
    int probeReadMs = kProbeReadMs;
    int pollWriteMs = kPollWriteMs;
    int pollReadMs = kPollReadMs;
    int pollIntervalMs = kPollIntervalMs;

    // GUI thread only: the window reads them as it probes and polls.
    static const KMXRemoteLimits& Get();
    static void Set(const KMXRemoteLimits& limits);
    static void Restore();
};

// The probe's reply without its line feed: supported exactly when it has 3 characters.
inline bool KMXDProbeSupported(const std::string& reply)
{
    return reply.size() == 3;
}

// The poll's reply without its line feed: the 3-character menu state, ';', then the error
// queue's answer ("0,\"No error\"" or "<code>,\"<text>\"", several joined by ',').
struct KMXDPollState
{
    bool menuChanged = false;
    bool refused = false;
    wxString reason; // the instrument's text for the first refusal
};
KMXDPollState KMXDParsePoll(const std::string& reply);
