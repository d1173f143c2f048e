/*
 * Changes which values a plug-in receives and keeps the plug-in and the instrument's run in step
 * with the change. Adding and removing for a plug-in first ask the owner for permission, then
 * change the shared request list, then send a message that ends with the plug-in's complete list
 * as it now stands. A null plug-in stands for the controller itself, which needs no permission and
 * gets no message. While interactive measuring runs, a plug-in's change restarts the whole run; in
 * other running modes that plug-in alone is stopped and started. The same list supplies the
 * columns of a new recording file.
 */
#include "controller/core/WTValueRequests.h"

#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTRequestList.h"
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"

namespace ovk {

namespace {

// WTCtrlMode::kRecordStartPending: a recording is starting, its header has been made from the
// list, the frame assembler is not reset yet. A change now would put rows under another
// column's name.

bool InRecording(WTRecordFile* file, const WTRequest& request)
{
    // Without a file nothing counts as recorded, so AddValues then refuses the request in both
    // recording modes.
    if (!file)
        return false;
    for (const WTRequest& r : file->GetRequests())
        if (r.Contains(request))
            return true;
    return false;
}

} // namespace

WTValueRequests::WTValueRequests(WTValueRequestOwner& owner, WTRequestList& list)
    : m_owner(owner), m_list(list)
{
}

bool WTValueRequests::IsStopped() const
{
    return (m_owner.GetFlags() & WTCtrlMode::kStopped) != 0;
}

void WTValueRequests::AppendList(WTMessage& message, const WTPluginConnection& plugin) const
{
    // The entries go last in both messages and without a count of their own; the count written
    // earlier covers just the changed values.
    for (const WTPluginRequest& e : plugin.requests.entries)
        message.AppendRecord(e.ToRequest());
}

std::vector<int> WTValueRequests::AddValues(const std::vector<WTRequest>& requests, WTPluginConnection* plugin,
                                            bool flag)
{
    std::vector<int> codes;
    codes.reserve(requests.size());
    // Values added for the controller cause no restart here, whereas RemoveValue restarts a
    // running interactive run for the controller too.
    if (!plugin) {
        for (const WTRequest& r : requests)
            codes.push_back(m_list.AddForController(r));
        return codes;
    }
    // A refusal covers the whole batch: three requests give three copies of the same code, and the
    // list stays as it was.
    const int permission = m_owner.CheckPermission(WTCtrlMode::kAddValues, *plugin);
    if (permission != 0)
        return std::vector<int>(requests.size(), permission);

    const int mode = m_owner.GetMode();
    std::vector<WTRequest> added;
    // A refused request does not end the loop, so a batch can be added in part; codes keeps one
    // entry per request, in the same order.
    for (const WTRequest& r : requests) {
        int code;
        if (m_owner.GetFlags() & WTCtrlMode::kRecordStartPending) {
            code = WTRequestList::RESULT_NOT_RECORDED;
            plugin->resultCode = code;
        } else if ((mode == WTCtrlMode::kRecording || mode == WTCtrlMode::kViewRecord) && !InRecording(m_owner.GetRecordFile(), r)) {
            code = WTRequestList::RESULT_NOT_RECORDED;
            plugin->resultCode = code;
        } else {
            WTRequest built;
            code = WTRequestList::IsInCatalogue(r, m_owner.GetSelectableValues(), &built);
            // The limits are those of the text as it goes to the instrument.
            if (code == 0 && mode == WTCtrlMode::kInteractive && !m_list.CanAdd(built))
                code = WTRequestList::RESULT_QUERY_FULL;
            if (code == 0) {
                WTRequest one;
                code = m_list.AddForPlugin(r, plugin, one, m_owner.GetSelectableValues());
                if (code == 0)
                    added.push_back(one);
            }
        }
        codes.push_back(code);
    }
    // With nothing added, the plug-in gets no message and the run is not interrupted.
    if (added.empty())
        return codes;

    WTMessage list(MSG_ADDED);
    list.AppendInt32(flag ? 1 : 0);
    list.AppendInt32(static_cast<int32_t>(added.size()));
    for (const WTRequest& r : added)
        list.AppendRecord(r);
    AppendList(list, *plugin);
    // RestartRun stops every plug-in itself, so the list simply follows it. In the other running
    // modes the plug-in gets its new list between a stop and a start of its own.
    if (!IsStopped() && mode == WTCtrlMode::kInteractive) {
        m_owner.RestartRun();
        m_owner.SendToPlugin(*plugin, list);
    } else if (!IsStopped()) {
        m_owner.SendToPlugin(*plugin, WTMessage(MSG_STOP));
        m_owner.SendToPlugin(*plugin, list);
        m_owner.SendToPlugin(*plugin, WTMessage(MSG_START));
    } else {
        m_owner.SendToPlugin(*plugin, list);
    }
    return codes;
}

int WTValueRequests::AddValue(const WTRequest& request, WTPluginConnection* plugin, bool flag)
{
    // AddValues gives one code per request on every path, so front() is valid for this batch of
    // one.
    return AddValues({request}, plugin, flag).front();
}

int WTValueRequests::RemoveValue(const WTRequest& request, WTPluginConnection* plugin)
{
    const int mode = m_owner.GetMode();
    if (!plugin) {
        if (!IsStopped() && mode == WTCtrlMode::kInteractive)
            m_owner.RestartRun();
        m_list.RemoveForController(request);
        return 0;
    }
    const int permission = m_owner.CheckPermission(WTCtrlMode::kRemoveValues, *plugin);
    if (permission != 0)
        return permission;
    if (m_owner.GetFlags() & WTCtrlMode::kRecordStartPending) {
        plugin->resultCode = WTRequestList::RESULT_NOT_RECORDED;
        return WTRequestList::RESULT_NOT_RECORDED;
    }
    std::vector<WTRequestRecord> changes;
    m_list.Remove(request, plugin, changes);
    // An empty change list means there is nothing to announce, so the run goes on undisturbed.
    if (changes.empty())
        return WTRequestList::RESULT_NOTHING_REMOVED;
    if (!IsStopped()) {
        if (mode == WTCtrlMode::kInteractive)
            m_owner.RestartRun();
        else
            m_owner.SendToPlugin(*plugin, WTMessage(MSG_STOP));
    }
    WTMessage message(MSG_REMOVED);
    // The records come in pairs: four records give a count of 2, while all four are appended.
    message.AppendInt32(static_cast<int32_t>(changes.size() / 2));
    for (const WTRequestRecord& r : changes)
        message.AppendBytes(&r, sizeof r);
    AppendList(message, *plugin);
    m_owner.SendToPlugin(*plugin, message);
    // The flags are read afresh because RestartRun may have run above; with a restart pending, the
    // run control does the starting and a start from here would come too early.
    if (!IsStopped() && !(m_owner.GetFlags() & WTCtrlMode::kRestartPending))
        m_owner.SendToPlugin(*plugin, WTMessage(MSG_START));
    return 0;
}

WTRecordFile* WTValueRequests::CreateRecordFile(const wxString& path, int type, const wxString& idn)
{
    WTRecordHeaderBase* header = WTRecordFile::CreateHeader(m_list.GetBlockRequests());
    if (!header)
        return nullptr;
    header->SetDeviceIdn(idn);
    auto* file = new WTRecordFile(type, header);
    if (!file->Create(path)) {
        delete file;
        return nullptr;
    }
    return file;
}

} // namespace ovk
