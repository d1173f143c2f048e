#pragma once

#include "core/WTSocket.h"
#include "core/WTThread.h"

#include <atomic>
#include <memory>

class wxEvtHandler;

namespace ovk {

// The plug-in server: listens on the first free loopback port of a range and accepts on its
// own thread. A connection from a process of another user is closed at once (the kernel's
// TCP table names the peer socket's owner); an accepted one is handed to the GUI thread as a
// WTEVT_PLUGIN_ACCEPTED event, where the host greets it. Refusals are logged at most once per
// kind in RefusalLogMs, the next line saying how many were not logged, so a flood of them
// costs the GUI thread a few events rather than one per connection.
class WTServer
{
public:
    static constexpr int FirstPort = 4141;
    static constexpr int LastPort = 4199;
    static constexpr int RefusalLogMs = 5000;

    explicit WTServer(wxEvtHandler* target);
    WTServer(const WTServer&) = delete;
    WTServer& operator=(const WTServer&) = delete;
    ~WTServer();

    // Listens on the first port of first..last that can be opened and starts accepting.
    bool Open(int first = FirstPort, int last = LastPort);
    bool IsListening() const { return m_listener.GetPort() != 0; }
    int GetPort() const { return m_listener.GetPort(); }
    void Close();

    // The uid a peer must have; tests of the refusal put another one here.
    void SetAllowedUid(long uid) { m_allowedUid = uid; }
    // Tests shorten the time between two refusal lines.
    void SetRefusalLogMs(int ms) { m_refusalLogMs = ms; }

private:
    class AcceptThread;

    wxEvtHandler* m_target;
    WTLoopbackListener m_listener;
    std::unique_ptr<AcceptThread> m_thread;
    std::atomic<long> m_allowedUid;
    std::atomic<int> m_refusalLogMs{RefusalLogMs};
};

} // namespace ovk
