#include "plugin/framework/WTPlugStarter.h"

#include "core/WTStartedBy.h"

#include <atomic>
#include <csignal>
#include <string>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <unistd.h>

namespace ovk {

namespace {

bool g_known = false;
WTProcessStamp g_stamp;
char g_statPath[40] = {};
long g_firstParent = 0;

// Two texts, so that the handler never reads the one being replaced.
std::string g_texts[2];
std::atomic<int> g_current{0};
std::atomic<bool> g_ending{false};

void SetText(const wxString& text)
{
    const int next = 1 - g_current.load();
    g_texts[next] = std::string(text.utf8_str()) + "\n";
    g_current.store(next);
}

bool StarterLivesSafe()
{
    return WTStampedProcessLives(g_statPath, g_stamp.start);
}

// The death signal comes from the controller's own exit (its pid is the sender) while the
// controller may still read as running for a moment; a SIGTERM of anyone else finds it alive.
extern "C" void OnTerm(int signal, siginfo_t* info, void*)
{
    const bool fromStarter = info && info->si_code == SI_USER && info->si_pid == g_stamp.pid;
    if (fromStarter && g_ending.load())
        ::_exit(0);
    if (fromStarter || !StarterLivesSafe()) {
        const std::string& text = g_texts[g_current.load()];
        ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
        (void)ignored;
        ::_exit(1);
    }
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal); // delivered as the handler returns
}

} // namespace

void WTPlugStarter::Load()
{
    if (g_firstParent == 0)
        g_firstParent = static_cast<long>(::getppid());
    wxString value;
    if (!wxGetEnv(kWTStartedByVariable, &value))
        return;
    wxUnsetEnv(kWTStartedByVariable);
    WTProcessStamp stamp;
    if (!WTParseStartedBy(value.utf8_str(), stamp)) {
        wxLogWarning("%s is not \"<pid>:<start time>\" (%s); the plugin takes its parent for its controller.",
                     kWTStartedByVariable, value);
        return;
    }
    g_stamp = stamp;
    WTProcessStatPath(stamp.pid, g_statPath);
    g_known = true;
    if (g_texts[g_current.load()].empty())
        SetText(GoneText());
    struct sigaction action = {};
    action.sa_sigaction = &OnTerm;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    // A fresh program hears it whatever its starter's thread had blocked.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
}

bool WTPlugStarter::Lives()
{
    if (g_known)
        return StarterLivesSafe();
    return g_firstParent == 0 || static_cast<long>(::getppid()) == g_firstParent;
}

wxString WTPlugStarter::GoneText()
{
    return _("The Wattora that started this plugin has ended; the plugin closes and connects to no other Wattora.");
}

void WTPlugStarter::TranslateGoneText()
{
    if (g_known)
        SetText(GoneText());
}

void WTPlugStarter::SetEnding()
{
    g_ending.store(true);
}

void WTPlugStarter::TellGone()
{
    wxLogWarning("%s", GoneText());
}

} // namespace ovk
