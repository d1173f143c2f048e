#include "controller/core/WTServer.h"

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPeerCheck.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <wx/intl.h>

namespace ovk {

class WTServer::AcceptThread : public WTThread
{
public:
    explicit AcceptThread(WTServer& server) : m_server(server) {}
    ~AcceptThread() override { Stop(); }

    void RequestEnd() { m_end = true; }

protected:
    int Entry() override
    {
        while (!m_end && !TestDestroy()) {
            // Woken now and then without a connection, so that the count of refusals not yet
            // logged is reported when a flood ends.
            pollfd p{m_server.m_listener.GetFd(), POLLIN, 0};
            if (::poll(&p, 1, FlushPollMs) <= 0) {
                for (Refusals& kind : m_refusals)
                    Report(kind);
                continue;
            }
            const int fd = m_server.m_listener.Accept();
            if (m_end) {
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            if (fd < 0)
                continue;
            if (m_server.m_unnamed.load() >= m_server.m_unnamedLimit.load()) {
                Refuse(fd, m_refusals[2],
                       wxString::Format(_("A plugin connection was refused: %d connections have not sent their "
                                          "names yet."),
                                        m_server.m_unnamedLimit.load()));
                continue;
            }
            const long uid = WTPeerUid(fd);
            if (uid < 0 || uid != m_server.m_allowedUid) {
                Refuse(fd, m_refusals[uid < 0 ? 0 : 1],
                       uid < 0 ? wxString(_("A plugin connection was refused: its owner could not be determined."))
                               : wxString::Format(_("A plugin connection of another user (uid %ld) was refused."), uid));
                continue;
            }
            m_server.m_unnamed.fetch_add(1);
            WTEvent event(WTEVT_PLUGIN_ACCEPTED);
            event.SetInt(fd);
            m_server.m_target->AddPendingEvent(event);
        }
        return 0;
    }

private:
    static constexpr int FlushPollMs = 250;

    struct Refusals
    {
        wxString text;    // of the latest refusal
        int pending = 0;  // refused and not logged yet
        std::chrono::steady_clock::time_point logged{};
        bool everLogged = false;
    };

    // Closes a refused connection with a reset, so that it leaves no closing state behind in
    // the kernel's table (which the owner check reads), and counts it.
    void Refuse(int fd, Refusals& kind, const wxString& text)
    {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        kind.text = text;
        ++kind.pending;
        Report(kind);
    }

    // Posts the latest refusal of a kind with the number of refusals it stands for, unless a
    // line of that kind went less than the server's interval ago; the flush after an idle
    // poll posts what a flood left over. The log counts a repeated text on its row, so a
    // flood of one kind stays one row.
    void Report(Refusals& kind)
    {
        if (kind.pending == 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (kind.everLogged &&
            now - kind.logged < std::chrono::milliseconds(m_server.m_refusalLogMs.load()))
            return;
        WTEvent event(WTEVT_PLUGIN_REFUSED);
        event.SetString(kind.text);
        event.SetInt(kind.pending);
        kind.pending = 0;
        kind.logged = now;
        kind.everLogged = true;
        m_server.m_target->AddPendingEvent(event);
    }

    WTServer& m_server;
    std::atomic<bool> m_end{false};
    Refusals m_refusals[3]; // owner unknown, another user, too many waiting for their names
};

WTServer::WTServer(wxEvtHandler* target)
    : m_target(target), m_allowedUid(static_cast<long>(::geteuid()))
{
}

WTServer::~WTServer()
{
    Close();
}

bool WTServer::Open(int first, int last)
{
    Close();
    for (int port = first; port <= last; ++port) {
        if (!m_listener.Listen(port))
            continue;
        m_thread = std::make_unique<AcceptThread>(*this);
        if (m_thread->Run() != wxTHREAD_NO_ERROR) {
            m_thread.reset();
            m_listener.Close();
            return false;
        }
        return true;
    }
    return false;
}

void WTServer::Close()
{
    if (m_thread) {
        // The accept thread blocks in accept: wake it with a connection of our own.
        m_thread->RequestEnd();
        WTSocket wake;
        wake.ConnectLoopback(m_listener.GetPort());
        m_thread->Stop();
        m_thread.reset();
    }
    m_listener.Close();
}

} // namespace ovk
