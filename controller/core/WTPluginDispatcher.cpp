/*
 * Turns the messages of a plug-in into calls on the host, its session and run control. Handle
 * picks a handler by message type; the handler checks the payload, asks the session for permission
 * where the action needs it, and then acts. Outcomes are left as a result code in the plug-in's
 * record, which a later status message fetches and clears. Some of these calls can remove the
 * plug-in being served, so a handler must check IsConnected, or return, before it touches the
 * record again.
 */
#include "controller/core/WTPluginDispatcher.h"

#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTPluginHost.h"
#include "controller/core/WTPluginHostOwner.h"
#include "core/WTMessage.h"
#include "core/WTRequest.h"
#include "appbase/WTHtmlText.h"

#include <tinyxml.h>
#include <wx/intl.h>

namespace ovk {

// The plug-in may be gone when this returns, so the caller must not use the reference afterwards.
void WTPluginDispatcher::Handle(WTPluginConnection& plugin, const WTMessage& message)
{
    switch (message.GetType()) {
    case WTPROTOCOL_CONFIG: OnConfiguration(plugin, message); break;
    case WTPROTOCOL_EXCLUSIVE: OnExclusive(plugin); break;
    case WTPROTOCOL_ADDVALUES: OnAddValues(plugin, message); break;
    case WTPROTOCOL_REMOVEVALUES: OnRemoveValues(plugin, message); break;
    case WTPROTOCOL_STATUS: OnStatus(plugin); break;
    case WTPROTOCOL_SELECTVALUES: OnSelectValues(plugin, message); break;
    case WTPROTOCOL_HELLO: OnName(plugin, message); break;
    case WTPROTOCOL_CONFIGREQUEST: OnConfigRequest(plugin, message); break;
    case WTPROTOCOL_STOPACK: m_host.GetRunControl().OnPluginStopAck(plugin); break;
    case WTPROTOCOL_COMMAND: OnCommand(plugin, message); break;
    case WTPROTOCOL_CLOSE: OnClose(plugin); break;
    case WTPROTOCOL_CLOSEACK: m_host.GetRunControl().OnPluginCloseAck(plugin); break;
    default: plugin.resultCode = WTResult::Refused; break;
    }
}

void WTPluginDispatcher::OnConfiguration(WTPluginConnection& plugin, const WTMessage& message)
{
    // The flag starts out true and is cleared when the host asks, so each request lets one
    // configuration through and a repeated one is not stored twice.
    if (plugin.configAcknowledged) { // not asked for, or delivered twice
        plugin.resultCode = WTResult::Done;
        return;
    }
    size_t offset = 0;
    std::string program, config;
    // Both texts are read before anything is stored, so a truncated message adds nothing to the
    // project.
    if (!message.ReadText(offset, program) || !message.ReadText(offset, config)) {
        plugin.resultCode = WTResult::Refused;
        return;
    }
    WTPluginHostSession& session = m_host.GetSession();
    session.AddProjectPlugin(program, config);
    // Set before the question to run control below, so that the last plug-in to answer counts
    // itself and its answer finishes the project.
    plugin.configAcknowledged = true;
    plugin.resultCode = WTResult::Done;
    if (m_host.GetRunControl().AllConfigAcked())
        session.FinishSaveProject();
}

// Works as a switch: the same message asks for exclusive access and, sent again by the plug-in
// that holds it, gives it back. Three kinds of refusal are also shown to the user; other refusals
// only leave their code.
void WTPluginDispatcher::OnExclusive(WTPluginConnection& plugin)
{
    WTPluginHostSession& session = m_host.GetSession();
    const int r = session.CheckPermission(WTCtrlMode::kExclusiveRequest, plugin);
    if (r != 0) {
        if (r == WTCtrlMode::kRefusedRecording)
            session.Log(WTHostLog::ErrorBox, _("Exclusive plugins cannot be started while recording"));
        else if (r == WTCtrlMode::kRefusedInstrumentLent)
            TellInstrumentLent(_("The plugin cannot have the KMX now."));
        else if (r == WTCtrlMode::kRefusedExclusive)
            TellExclusiveTaken();
        plugin.resultCode = r;
        return;
    }
    // Both tests are needed: the mode alone does not tell whether this plug-in is the holder.
    if (session.GetMode() == WTCtrlMode::kExclusive && m_host.HoldsExclusive(plugin))
        m_host.GetRunControl().StopExclusive();
    else
        m_host.GetRunControl().GrantExclusive(plugin);
    plugin.resultCode = WTResult::Done;
}

void WTPluginDispatcher::TellExclusiveTaken()
{
    // The plug-in that asked ends on the owner message without a window the user would see;
    // without this the click on it in the launcher seems to be lost.
    const WTPluginConnection* owner = m_host.FindByNumber(m_host.GetExclusiveOwnerNumber());
    // The lookup gives null when the owner is no longer connected, hence the substitute name. The
    // name comes from the plug-in and the log text is HTML, so it is escaped.
    m_host.GetSession().Log(
        WTHostLog::Warning,
        wxString::Format(_("The plugin cannot start now: <i>%s</i> uses the KMX exclusively. Close it "
                           "first, then start the plugin again."),
                         HtmlEscape(owner ? owner->name : wxString(_("another plugin")))));
}

// The text goes into the log as it is, so a caller that puts a plug-in's words into it must escape
// them first, as OnAddValues does.
void WTPluginDispatcher::TellInstrumentLent(const wxString& what)
{
    m_host.GetSession().Log(WTHostLog::Warning, what + " " + m_host.GetSession().GetInstrumentLentReason());
}

void WTPluginDispatcher::OnAddValues(WTPluginConnection& plugin, const WTMessage& message)
{
    const int32_t length = message.GetLength();
    // The payload is a 4-byte flag followed by whole records. A length of exactly 4 passes and
    // yields an empty list.
    if (length < 4 || (length - 4) % WTRequestRecordSize != 0) {
        plugin.resultCode = WTResult::Refused;
        return;
    }
    int32_t flag = 0;
    message.ReadInt32(0, flag);
    std::vector<WTRequest> requests;
    // All records are decoded before the session sees one, so a single bad record refuses the
    // message as a whole and no value is added.
    for (size_t offset = 4; offset < static_cast<size_t>(length); offset += WTRequestRecordSize) {
        WTRequest request;
        if (!message.ReadRecordChecked(offset, request)) {
            plugin.resultCode = WTResult::Refused;
            return;
        }
        requests.push_back(request);
    }
    WTPluginHostSession& session = m_host.GetSession();
    // The codes are matched to the requests by index, and 0 means added. The loop below stops at
    // the shorter of the two lists.
    const std::vector<int> codes = session.AddValues(requests, &plugin, flag == 1);
    std::vector<size_t> failed;
    for (size_t i = 0; i < codes.size() && i < requests.size(); ++i)
        if (codes[i] != 0)
            failed.push_back(i);
    // Refused as a whole: the values may well be available, only not now.
    if (!failed.empty() && codes[failed[0]] == WTCtrlMode::kRefusedInstrumentLent) {
        TellInstrumentLent(failed.size() == 1
                               ? wxString::Format(_("Measuring value <i>%s</i> was not added."),
                                                  HtmlEscape(requests[failed[0]].GetName()))
                               : wxString::Format(_("%d measuring values were not added."), int(failed.size())));
        return;
    }
    if (failed.size() == 1) {
        session.Log(WTHostLog::Error,
                  wxString::Format(_("Error adding measuring value <i>%s</i>. This value is not "
                                     "available for the connected KMX."),
                                   HtmlEscape(requests[failed[0]].GetName())));
    } else if (!failed.empty()) {
        // One message however many records a plug-in sends: a frame may hold a quarter of a
        // million of them, and a line each would bury the window.
        constexpr size_t kNamed = 5;
        wxString names;
        for (size_t k = 0; k < failed.size() && k < kNamed; ++k)
            names += (k ? ", <i>" : "<i>") + HtmlEscape(requests[failed[k]].GetName()) + "</i>";
        // With seven failures the text gives the count 7, five names and the ellipsis; with
        // exactly five there is no ellipsis.
        if (failed.size() > kNamed)
            names += ", …";
        session.Log(WTHostLog::Error,
                  wxString::Format(_("Error adding %d measuring values (%s). They are not available "
                                     "for the connected KMX."),
                                   int(failed.size()), names));
    }
}

// Unlike adding, removing goes record by record: an unreadable record is skipped and the others
// are still removed. Bytes at the end that do not fill a record are ignored.
void WTPluginDispatcher::OnRemoveValues(WTPluginConnection& plugin, const WTMessage& message)
{
    WTPluginHostSession& session = m_host.GetSession();
    if (message.GetLength() == 0 ||
        session.CheckPermission(WTCtrlMode::kRemoveValues, plugin) != 0)
        return;
    bool refused = false;
    const size_t length = static_cast<size_t>(message.GetLength());
    for (size_t offset = 0; offset + WTRequestRecordSize <= length; offset += WTRequestRecordSize) {
        WTRequest request;
        if (!message.ReadRecordChecked(offset, request)) {
            refused = true;
            continue;
        }
        session.RemoveValue(request, &plugin);
        // Removing a value can lead to the plug-in itself being removed. IsConnected only compares
        // the pointer with the list, so it may be asked about a deleted record; anything else,
        // including the result code below, may not be touched then.
        if (!m_host.IsConnected(&plugin))
            return;
    }
    if (refused)
        plugin.resultCode = WTResult::Refused;
}

// Reading the code clears it: after a refusal the first status answer carries 10 and the next one
// 0, unless something was refused in between.
void WTPluginDispatcher::OnStatus(WTPluginConnection& plugin)
{
    WTMessage answer(WTPROTOCOL_STATUS);
    answer.AppendInt32(plugin.resultCode);
    plugin.Send(answer);
    plugin.resultCode = WTResult::Done;
}

// The dialog either runs inside this call or is left pending until the plug-ins have stopped. The
// maximum is stored only once permission is given, so a refused request leaves the earlier one in
// force.
void WTPluginDispatcher::OnSelectValues(WTPluginConnection& plugin, const WTMessage& message)
{
    int32_t maximum = 0;
    if (!message.ReadInt32(0, maximum) || maximum < 0) {
        plugin.resultCode = WTResult::Refused;
        return;
    }
    WTPluginHostSession& session = m_host.GetSession();
    if (session.CheckPermission(WTCtrlMode::kAddValues, plugin) != 0) {
        if (plugin.resultCode == WTCtrlMode::kRefusedInstrumentLent)
            TellInstrumentLent(_("No measuring values can be chosen now."));
        return;
    }
    plugin.maxValues = maximum;
    if (session.HasCommandList() || session.GetMode() != WTCtrlMode::kInteractive) {
        m_host.GetOwner().SetDialogPlugin(&plugin);
        // While this scope lives, plug-in events are queued and the answer clock is held, so the
        // time the user spends in the dialog does not count against plug-ins that owe an answer.
        WTPluginHost::ModalScope modal(m_host);
        m_host.GetOwner().RunValueDialog();
        return;
    }
    // The catalogue must first read the instrument's command list, which needs the instrument
    // to itself: stop everything and open the dialog once all plug-ins have stopped.
    m_host.GetRunControl().RestartPlugins();
    session.RefreshValueCatalogue();
    // The restart and the refresh may have removed the plug-in; its pointer must not be handed to
    // the owner then.
    if (!m_host.IsConnected(&plugin))
        return;
    // The requester is recorded now because this handler returns before the dialog opens.
    m_host.GetOwner().SetDialogPlugin(&plugin);
    session.SetFlags(WTCtrlMode::kValueDialogPending);
}

void WTPluginDispatcher::OnName(WTPluginConnection& plugin, const WTMessage& message)
{
    size_t offset = 0;
    std::string name;
    if (!message.ReadText(offset, name)) {
        plugin.resultCode = WTResult::Refused;
        return;
    }
    // In ISO 8859-1 every byte is a character, so the conversion cannot fail on odd bytes. The
    // name is set before OnNamed marks the plug-in as greeted, so that a greeted plug-in already
    // has its name.
    plugin.SetName(wxString(name.c_str(), wxConvISO8859_1));
    m_host.OnNamed(plugin);
}

// Builds an XML text with a window position and the session's configuration requests. Each element
// linked into the document belongs to it from then on and must not be deleted here.
std::string WTPluginDispatcher::BuildDefaultConfiguration() const
{
    const WTPluginHostSession& session = m_host.GetSession();
    int width = 0, height = 0;
    m_host.GetOwner().GetScreenSize(width, height);
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "iso8859-1", ""));
    auto* root = new TiXmlElement("config");
    document.LinkEndChild(root);
    auto* geometry = new TiXmlElement("geometry");
    // Centres a window of 640 by 480: a screen of 1920 by 1080 gives x 640 and y 300. On a screen
    // narrower than 640 x turns negative.
    geometry->SetAttribute("x", width / 2 - 320);
    geometry->SetAttribute("y", height / 2 - 240);
    geometry->SetAttribute("w", 640);
    geometry->SetAttribute("h", 480);
    root->LinkEndChild(geometry);
    for (const WTRequest& request : session.GetConfigurationRequests()) {
        auto* element = new TiXmlElement("request");
        request.WriteXml(element);
        root->LinkEndChild(element);
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    // The pointer belongs to the printer; the returned string copies the text before the printer
    // is destroyed.
    return printer.CStr();
}

void WTPluginDispatcher::OnConfigRequest(WTPluginConnection& plugin, const WTMessage& message)
{
    int32_t slot = 0;
    if (!message.ReadInt32(0, slot)) {
        plugin.resultCode = WTResult::Refused;
        return;
    }
    std::string config;
    // Slot -1 is the one StartViewer passes on the command line; any other number is looked up in
    // the project.
    if (slot == -1)
        config = BuildDefaultConfiguration();
    else if (!m_host.GetSession().FindProjectConfig(slot, config))
        return; // nothing stored for that slot: no answer
    // The answer has the type of the message a plug-in sends its configuration with, but holds
    // only one text, without the program name.
    WTMessage answer(WTPROTOCOL_CONFIG);
    answer.AppendText(config);
    plugin.Send(answer);
}

void WTPluginDispatcher::OnCommand(WTPluginConnection& plugin, const WTMessage& message)
{
    WTPluginHostSession& session = m_host.GetSession();
    if (session.CheckPermission(WTCtrlMode::kInstrumentCommand, plugin) != 0)
        return;
    // The bytes go to the instrument as received, with no terminator added here; an empty command
    // writes nothing.
    if (message.GetLength() > 0)
        session.WriteInstrument(message.GetData(), static_cast<size_t>(message.GetLength()));
}

// Closing takes one of three ways: a plug-in without a name goes at once, in interactive mode all
// plug-ins are restarted, and in other modes only this one is told to stop.
void WTPluginDispatcher::OnClose(WTPluginConnection& plugin)
{
    WTPluginHostSession& session = m_host.GetSession();
    if (!plugin.greeted) {
        // Run control never stopped it, so there is no stop to wait for.
        plugin.SendType(WTPROTOCOL_CLOSEACK);
        // This deletes the record, so nothing may use the plug-in after it.
        m_host.RemovePlugin(&plugin);
        return;
    }
    // Set before either way of stopping, so that the wish to close is already on record when the
    // stop is acknowledged.
    plugin.closeRequested = true;
    if (session.GetMode() == WTCtrlMode::kInteractive) {
        m_host.GetRunControl().RestartPlugins();
        return;
    }
    plugin.SendType(WTPROTOCOL_STOP);
    // Marks the stop as owed and stamps the time. The plug-in's answer is handled as a later event
    // on this same thread, so it cannot slip in between the send and this call.
    m_host.Ask(plugin, WTCtrlMode::kStopAckAwaited);
}

} // namespace ovk
