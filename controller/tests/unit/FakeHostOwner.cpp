/*
 * Runs the plug-in host against a scripted controller within one test process. Frames the host
 * sends cross a socket pair and are read back through FakePlugin, while events queued at the
 * owner's target reach the host's handlers once BindHost has run and a pump function processes the
 * application's pending events. Modal questions return preset answers, and a viewing's table start
 * is recorded instead of launching a program.
 */
#include "FakeHostOwner.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "tests/support/WTTestDirs.h"

#include <wx/app.h>
#include <wx/file.h>
#include <wx/filefn.h>

namespace ovk::test {

FakeHostOwner::FakeHostOwner() = default;
FakeHostOwner::~FakeHostOwner() = default;

bool FakeHostOwner::ShowRecordingSummary()
{
    // Recorded before the callback, so code run inside the modal box already finds the call;
    // summaryView is read after it, so the callback can still change the answer.
    calls.push_back("ShowRecordingSummary");
    if (duringModal)
        duringModal();
    return summaryView;
}

void FakeHostOwner::RunValueDialog()
{
    calls.push_back("RunValueDialog");
    if (duringModal)
        duringModal();
}

bool FakeHostOwner::AskYesNo(const wxString&, const wxString&)
{
    calls.push_back("AskYesNo");
    if (duringModal)
        duringModal();
    return yes;
}

bool FakeHostOwner::AskDetach(const std::vector<int32_t>& numbers)
{
    // Kept apart from calls, so Called("AskDetach") stays false; a test looks in detachAsked.
    detachAsked.push_back(numbers);
    if (duringModal)
        duringModal();
    return detach;
}

bool FakeHostOwner::Called(const std::string& call) const
{
    // The whole entry must match, arguments included: SetMode(5) records "SetMode 5", which
    // Called("SetMode") does not find.
    for (const std::string& c : calls)
        if (c == call)
            return true;
    return false;
}

bool FakeHostOwner::Logged(WTHostLog level, const wxString& part) const
{
    for (const auto& [l, text] : logs)
        if (l == level && text.Contains(part))
            return true;
    return false;
}

FakePlugin::FakePlugin()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
        nearFd = fds[0];
        far = std::make_unique<WTSocket>(fds[1]);
    }
}

std::vector<WTMessage> FakePlugin::Take(bool wait)
{
    std::vector<WTMessage> messages;
    int timeout = wait ? 2000 : 0;
    while (true) {
        pollfd p{far->GetFd(), POLLIN, 0};
        if (::poll(&p, 1, timeout) <= 0)
            break;
        char probe;
        // Peeking leaves the byte for WTReceiveMessage. A closed near end also makes poll return,
        // but recv then gives 0 and the loop ends with the frames gathered so far.
        if (::recv(far->GetFd(), &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
            break;
        WTMessage message;
        if (!WTReceiveMessage(*far, message))
            break;
        messages.push_back(std::move(message));
        // The rest of the burst is there already: the host sends on the thread that calls it
        // or pumps its events, and that is this one, now waiting here.
        timeout = 0;
    }
    return messages;
}

std::vector<int32_t> FakePlugin::TakeTypes(bool wait)
{
    std::vector<int32_t> types;
    for (const WTMessage& m : Take(wait))
        types.push_back(m.GetType());
    return types;
}

bool FakePlugin::Send(int32_t type)
{
    return WTSendMessageType(*far, type);
}

bool FakePlugin::Send(const WTMessage& message)
{
    return WTSendMessage(*far, message);
}

void Pump(wxEvtHandler& target)
{
    // The application's list holds every handler with queued events, this one included.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessPendingEvents();
}

bool PumpUntil(wxEvtHandler& target, const std::function<bool()>& cond)
{
    for (int i = 0; i < 500; ++i) {
        Pump(target);
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Catches a condition that came true during the last sleep; no further events are handled.
    return cond();
}

void PumpFor(wxEvtHandler& target, int ms)
{
    // Time is counted in steps of 10 ms: for ms = 25 it sleeps three times, about 30 ms, and pumps
    // four times with the closing call.
    for (int waited = 0; waited < ms; waited += 10) {
        Pump(target);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Pump(target);
}

void BindHost(FakeHostOwner& owner, WTPluginHost& host)
{
    owner.target.Bind(WTEVT_PLUGIN_MESSAGE, &WTPluginHost::OnPluginMessage, &host);
    owner.target.Bind(WTEVT_PLUGIN_ACCEPTED, &WTPluginHost::OnPluginAccepted, &host);
    owner.target.Bind(WTEVT_PLUGIN_REFUSED, &WTPluginHost::OnPluginRefused, &host);
    owner.target.Bind(WTEVT_PLUGIN_GONE, &WTPluginHost::OnPluginGone, &host);
    owner.target.Bind(WTEVT_PROGRAM_ENDED, &WTPluginHost::OnViewerEnded, &host);
    owner.target.Bind(WTEVT_WATCHDOG_PING, &WTPluginHost::OnWatchdogPing, &host);
    owner.target.Bind(WTEVT_WATCHDOG_REPORT, &WTPluginHost::OnPluginsBlocked, &host);
}

FakeViewing::FakeViewing(WTPluginHost& host)
    : program(std::string(wttest::TempDir()) + "/plugin_grid")
{
    wxFile file(program, wxFile::write); // the run control starts only a table that exists
    WTPluginDescription table;
    table.programPath = program;
    host.SetDescriptions({table});
    // The starter holds this object's address, so the host must not start a table after it is
    // gone. Entry i of ends belongs to entry i of started.
    host.SetWatchedStarter([this](const std::vector<std::string>& argv, WTProgramEnded ended) {
        started.push_back(argv);
        ends.push_back(std::move(ended));
        return true;
    });
}

FakeViewing::~FakeViewing()
{
    wxRemoveFile(program);
}

void FakeViewing::Begin(FakeHostOwner& owner, WTRunControl& run)
{
    // Written directly rather than through SetMode and SetFlags, so calls, previousMode and
    // flagTimes stay untouched, and the assignment drops earlier flags such as the initial
    // kStopped. Both are in place before StopPlugins, which carries the viewing on to the table's
    // start.
    owner.mode = WTCtrlMode::kInteractive;
    owner.flags = WTCtrlMode::kViewRecordPending | WTCtrlMode::kRestartPending;
    run.StopPlugins();
}

WTPluginConnection* AcceptGreeted(WTPluginHost& host, const FakePlugin& plugin)
{
    WTPluginConnection* connection = host.AcceptConnection(plugin.nearFd);
    if (connection)
        connection->greeted = true;
    return connection;
}

} // namespace ovk::test
