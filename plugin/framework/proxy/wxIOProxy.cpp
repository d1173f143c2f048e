#include "plugin/framework/proxy/wxIOProxy.h"

#include <algorithm>
#include <cstring>

namespace ovk {

namespace {

// The instrument's answers as text, which the proxy's users read.
const char kTextFormat[] = "FRMT 0\n";
// How many frames a read at its limit takes in its last look.
constexpr int kLastLookFrames = 64;

} // namespace

wxIOProxy::~wxIOProxy()
{
    if (IsOpen())
        CloseDevice();
    m_buffer.clear();
}

int wxIOProxy::OpenDevice()
{
    m_buffer.clear();
    DropPending();
    ForgetOwed();
    // The grant (the owner message) comes only once the controller has stopped the other
    // plug-ins, after the status answer: a command sent before it is refused and never reaches
    // the instrument. The text format is therefore owed until then and goes ahead of the first
    // command sent through the open proxy, also when the grant arrives while the status is
    // still awaited, or after an answer that came too late for the wait.
    m_formatOwed = true;
    m_peer.RequestExclusiveMode();
    int code = 2;
    switch (m_peer.AskStatus(code)) {
    case WTProxyPeer::Status::Answered:
        return code == 0 ? 0 : -1;
    case WTProxyPeer::Status::Late:
        return kAwaiting;
    case WTProxyPeer::Status::LinkLost:
        break;
    }
    return kNoLink;
}

int wxIOProxy::CloseDevice()
{
    m_buffer.clear();
    DropPending();
    ForgetOwed();
    m_formatOwed = false;
    if (!IsOpen())
        return -1;
    m_peer.ReleaseExclusiveMode();
    int code = 2;
    return m_peer.AskStatus(code) == WTProxyPeer::Status::Answered && code == 0 ? 0 : -1;
}

bool wxIOProxy::Take(int timeoutMs)
{
    std::string bytes;
    if (!m_peer.WaitForRaw(timeoutMs, bytes))
        return false;
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return !bytes.empty();
}

int wxIOProxy::ReadUntilEOS(std::string& result, const std::string& eos, int timeoutMs, char quote)
{
    const int rc = KMXIOBase::ReadUntilEOS(result, eos, timeoutMs, quote);
    if (rc != 0 || !IsOpen() || eos.empty())
        return rc;
    // The frames that have come by now (a look each, no wait; bounded, as an instrument that
    // streams would always have one more).
    for (int i = 0; i < kLastLookFrames && Take(0); ++i) {
    }
    if (m_buffer.empty())
        return rc;
    // At the limit the base hands out all it had and keeps nothing: with what came since
    // behind it, the end string is looked for once more, outside quotes as the base does.
    std::string all = result;
    all.append(m_buffer.begin(), m_buffer.end());
    m_buffer.clear();
    size_t quotes = 0;
    size_t from = 0;
    for (size_t pos = all.find(eos); pos != std::string::npos; pos = all.find(eos, pos + eos.size())) {
        if (quote)
            quotes += static_cast<size_t>(std::count(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                     all.begin() + static_cast<std::ptrdiff_t>(pos), quote));
        from = pos;
        if (quotes % 2 == 0) {
            result.assign(all, 0, pos);
            m_buffer.assign(all.begin() + static_cast<std::ptrdiff_t>(pos + eos.size()), all.end());
            return 1;
        }
    }
    result.swap(all);
    return 0;
}

int wxIOProxy::RawRead(char* buffer, size_t length)
{
    if (!IsOpen())
        return -1;
    if (m_buffer.size() < length)
        Take(1);
    const size_t k = std::min(m_buffer.size(), length);
    if (k == 0)
        return 0;
    std::copy_n(m_buffer.begin(), k, buffer);
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(k));
    return static_cast<int>(k);
}

int wxIOProxy::RawWrite(const char* buffer, size_t length, int)
{
    if (!IsOpen())
        return -1;
    // The controller writes the command text up to its NUL: a NUL inside would cut it.
    if (std::memchr(buffer, '\0', length) != nullptr)
        return -1;
    if (m_formatOwed) {
        m_formatOwed = false;
        m_peer.SendDeviceCommand(kTextFormat);
    }
    m_peer.SendDeviceCommand(std::string(buffer, length));
    return static_cast<int>(length);
}

int wxIOProxy::WaitReadable(int timeoutMs)
{
    if (!IsOpen())
        return -1;
    if (!m_buffer.empty())
        return 1;
    return Take(timeoutMs) ? 1 : 0;
}

} // namespace ovk
