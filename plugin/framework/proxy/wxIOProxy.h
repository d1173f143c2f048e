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
    // Source mode exclusive and granted, and the link alive: once it ends, every wait on the
    // instrument ends at once.
    virtual bool HoldsExclusive() const = 0;
    virtual void RequestExclusiveMode() = 0;
    virtual void ReleaseExclusiveMode() = 0;
    enum class Status { Answered, Late, LinkLost };
    // The controller's result code for the last request (Answered); Late when none came in
    // time while the link lives, LinkLost when the link ended.
    virtual Status AskStatus(int& code) = 0;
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

    // OpenDevice's outcomes beyond 0 (the controller took the request) and -1 (it refused:
    // another plug-in holds the instrument, a recording runs).
    static constexpr int kAwaiting = 1; // no answer yet while the link lives: it may come late
    static constexpr int kNoLink = -2;  // the link ended
    // Asks for exclusive mode and switches the instrument to text answers. The grant itself
    // arrives as the owner message; the format command goes ahead of the first command
    // written after it, however late the grant comes.
    int OpenDevice();
    // Gives exclusive mode back; -1 when not held or the controller refused.
    int CloseDevice();
    int Close() override { return CloseDevice(); }
    bool IsOpen() const override { return m_peer.HoldsExclusive(); }

    // As the base reads, but a read that reaches its limit looks once more at what has come:
    // the limit may have passed while this program was held up with the answer already there
    // (the remote menus' probe was asked again although the instrument had answered at once).
    int ReadUntilEOS(std::string& result, const std::string& eos, int timeoutMs, char quote) override;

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
