#pragma once

#include "core/WTMessage.h"
#include "core/WTSocket.h"
#include "core/WTThread.h"

#include <atomic>
#include <memory>

class wxEvtHandler;

namespace ovk {

// The plug-in server: listens on the first free loopback port of a range and accepts on its
// own thread. A connection from a process of another user is closed at once (the kernel's
// TCP table names the peer socket's owner); an accepted one is handed to the GUI thread as a
// WTEVT_PLUGIN_ACCEPTED event, where the host greets it. At most UnnamedLimit accepted
// connections may be waiting for their name (each holds a reader thread and a descriptor
// until then): one beyond it is closed at once, before any other work, so a flood of
// connections that never name themselves costs an accept and a close each and a real plug-in
// is not kept waiting behind them. The host gives a connection's place back when it has named
// itself or gone (ReleaseUnnamed). Refusals are logged as one line per kind and interval
// (RefusalLogMs): the event carries how many it stands for, which the log counts on that line,
// so a flood of them costs the GUI thread a few events rather than one per connection.
class WTServer
{
public:
    static constexpr int FirstPort = 4141;
    static constexpr int LastPort = 4199;
    static constexpr int RefusalLogMs = 5000;
    static constexpr int UnnamedLimit = WTUnnamedConnectionLimit;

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
    // Tests set a small limit of connections waiting for their name.
    void SetUnnamedLimit(int limit) { m_unnamedLimit = limit; }

    // Accepted connections handed on that have not named themselves or gone yet.
    int GetUnnamedCount() const { return m_unnamed.load(); }
    // An accepted connection named itself, or went before it did (GUI thread, once each).
    void ReleaseUnnamed() { m_unnamed.fetch_sub(1); }

private:
    class AcceptThread;

    wxEvtHandler* m_target;
    WTLoopbackListener m_listener;
    std::unique_ptr<AcceptThread> m_thread;
    std::atomic<long> m_allowedUid;
    std::atomic<int> m_refusalLogMs{RefusalLogMs};
    std::atomic<int> m_unnamedLimit{UnnamedLimit};
    std::atomic<int> m_unnamed{0};
};

} // namespace ovk
