#pragma once

// The instrument connection of a plug-in: the controller's link, reached through the
// plug-in link while the plug-in holds exclusive mode. Command bytes go to the controller as
// device commands (message 18), the instrument's raw answer bytes come back as message 2.
// Code written against an instrument connection (the remote setup pages) runs over it
// unchanged.

#include "instrument/io/KMXIOBase.h"

#include <deque>
#include <string>

namespace ovk {

// What the proxy needs of the plug-in application; WTPlugApp serves it (wxIOProxy::ForApp).
class WTProxyPeer
{
public:
    virtual ~WTProxyPeer() = default;
    // Source mode exclusive and granted.
    virtual bool HoldsExclusive() const = 0;
    virtual void RequestExclusiveMode() = 0;
    virtual void ReleaseExclusiveMode() = 0;
    // The controller's result code for the last request; 2 when none came in time.
    virtual int QueryStatus() = 0;
    virtual void SendDeviceCommand(const std::string& bytes) = 0;
    // The payload of one message 2 that came within timeoutMs; false when none came.
    virtual bool WaitForRaw(int timeoutMs, std::string& bytes) = 0;
};

class wxIOProxy : public KMXIOBase
{
public:
    explicit wxIOProxy(WTProxyPeer& peer) : m_peer(peer) {}
    ~wxIOProxy() override;

    // The peer over the running plug-in application.
    static WTProxyPeer& AppPeer();

    // Asks for exclusive mode and switches the instrument to text answers; 0 when the
    // controller took the request, -1 when it refused (another plug-in holds the instrument,
    // a recording runs) or did not answer. The grant itself arrives as the owner message; the
    // format command goes with the first command written after it.
    int OpenDevice();
    // Gives exclusive mode back; -1 when not held or the controller refused.
    int CloseDevice();
    int Close() override { return CloseDevice(); }
    bool IsOpen() const override { return m_peer.HoldsExclusive(); }

    static const char* ClassName() { return "wxIOProxy"; }
    size_t Buffered() const { return m_buffer.size(); }

protected:
    int RawRead(char* buffer, size_t length) override;
    int RawWrite(const char* buffer, size_t length, int timeoutMs) override;
    int WaitReadable(int timeoutMs) override;

private:
    // Waits for one message 2 and keeps its bytes; true when some came.
    bool Take(int timeoutMs);

    WTProxyPeer& m_peer;
    std::deque<char> m_buffer;
    bool m_formatOwed = false;
};

} // namespace ovk
