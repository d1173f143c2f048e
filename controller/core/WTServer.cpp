#include "controller/core/WTServer.h"

#include "controller/core/WTHostEvents.h"
#include "controller/core/WTPeerCheck.h"

#include <unistd.h>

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
            const int fd = m_server.m_listener.Accept();
            if (m_end) {
                if (fd >= 0)
                    ::close(fd);
                break;
            }
            if (fd < 0)
                continue;
            const long uid = WTPeerUid(fd);
            if (uid < 0 || uid != m_server.m_allowedUid) {
                ::close(fd);
                WTEvent event(WTEVT_PLUGIN_REFUSED);
                event.SetString(
                    uid < 0 ? wxString(_("A plugin connection was refused: its owner could not be determined."))
                            : wxString::Format(_("A plugin connection of another user (uid %ld) was refused."), uid));
                m_server.m_target->AddPendingEvent(event);
                continue;
            }
            WTEvent event(WTEVT_PLUGIN_ACCEPTED);
            event.SetInt(fd);
            m_server.m_target->AddPendingEvent(event);
        }
        return 0;
    }

private:
    WTServer& m_server;
    std::atomic<bool> m_end{false};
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
