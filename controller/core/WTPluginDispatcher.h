#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

namespace ovk {

class WTMessage;
class WTPluginConnection;
class WTPluginHost;

// Result codes the dispatcher itself leaves in a plug-in's record.
namespace WTResult {
inline constexpr int32_t Done = 0;
inline constexpr int32_t Refused = 10; // a message the controller does not take, or malformed
}

// What the controller does with each message a plug-in sends. Refusals only set the plug-in's
// result code (the plug-in fetches it with message 6); nothing here answers with an error
// message. Payloads are checked against their length before anything is read from them.
class WTPluginDispatcher
{
public:
    explicit WTPluginDispatcher(WTPluginHost& host) : m_host(host) {}

    void Handle(WTPluginConnection& plugin, const WTMessage& message);

    // The default configuration that a plug-in started for a slot of -1 receives.
    std::string BuildDefaultConfiguration() const;

private:
    void OnConfiguration(WTPluginConnection& plugin, const WTMessage& message);
    void OnExclusive(WTPluginConnection& plugin);
    // Tells the user why a plug-in asking for exclusive access cannot have it: another holds it.
    void TellExclusiveTaken();
    // `what` was refused because another part of the controller has the instrument: the user
    // is told which.
    void TellInstrumentLent(const wxString& what);
    void OnAddValues(WTPluginConnection& plugin, const WTMessage& message);
    void OnRemoveValues(WTPluginConnection& plugin, const WTMessage& message);
    void OnStatus(WTPluginConnection& plugin);
    void OnSelectValues(WTPluginConnection& plugin, const WTMessage& message);
    void OnName(WTPluginConnection& plugin, const WTMessage& message);
    void OnConfigRequest(WTPluginConnection& plugin, const WTMessage& message);
    void OnCommand(WTPluginConnection& plugin, const WTMessage& message);
    void OnClose(WTPluginConnection& plugin);

    WTPluginHost& m_host;
};

} // namespace ovk
