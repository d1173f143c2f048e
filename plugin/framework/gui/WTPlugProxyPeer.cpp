// The instrument proxy's way to the controller: the running plug-in application.
#include "core/WTMessage.h"
#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/proxy/wxIOProxy.h"

#include <algorithm>

namespace ovk {

namespace {

// Keeps no state of its own: each call looks up the running application and passes the request to
// it.
class AppProxyPeer : public WTProxyPeer
{
public:
    bool HoldsExclusive() const override
    {
        // Once the close handshake is over (a box may still stand), nothing is held any more.
        const WTPlugApp& app = WTPlugApp::Get();
        return app.IsLinked() && !app.IsClosing() && app.GetSourceMode() == WTPlugApp::kExclusive &&
               app.IsGranted();
    }
    void RequestExclusiveMode() override { WTPlugApp::Get().RequestExclusiveMode(); }
    void ReleaseExclusiveMode() override { WTPlugApp::Get().ReleaseExclusiveMode(); }
    Status AskStatus(int& code) override
    {
        switch (WTPlugApp::Get().AskStatus(code)) {
        case WTPlugApp::StatusWait::Answered:
            return Status::Answered;
        case WTPlugApp::StatusWait::Late:
            return Status::Late;
        case WTPlugApp::StatusWait::LinkLost:
            break;
        }
        return Status::LinkLost;
    }
    void SendDeviceCommand(const std::string& bytes) override
    {
        // Latin-1 turns each byte into the character of the same number (0xB5 becomes U+00B5), so
        // no byte fails to convert; the explicit size keeps zero bytes inside the text.
        WTPlugApp::Get().SendDeviceCommand(wxString(bytes.data(), wxConvISO8859_1, bytes.size()));
    }
    bool WaitForRaw(int timeoutMs, std::string& bytes) override
    {
        // WaitForMessage takes 0 as no limit, so a timeout of 0 or less becomes 1 ms instead of an
        // endless wait.
        const WTMessage m = WTPlugApp::Get().WaitForMessage(WTPROTOCOL_EXCLUSIVE, std::max(timeoutMs, 1));
        // A wait that ran out returns type 0; bytes then keeps its former content.
        if (m.GetType() != WTPROTOCOL_EXCLUSIVE)
            return false;
        bytes.assign(reinterpret_cast<const char*>(m.GetData()), static_cast<size_t>(m.GetLength()));
        return true;
    }
};

} // namespace

// The peer is built on the first call and lasts until the program ends, so the reference stays
// valid for its callers.
WTProxyPeer& wxIOProxy::AppPeer()
{
    static AppProxyPeer peer;
    return peer;
}

} // namespace ovk
