#pragma once

// The controller's operations on its request list as plug-ins and dialogs use them: add and
// remove values, tell the plug-in what it now receives (messages 11 and 12), restart the run
// when the instrument's query changes, and make a recording file whose columns are the list's.
// GUI thread only.

#include "core/WTRequest.h"
#include "instrument/catalogue/KMXValueEntry.h"

#include <vector>

#include <wx/string.h>

namespace ovk {

class WTMessage;
class WTPluginConnection;
class WTRecordFile;
class WTRequestList;

class WTValueRequestOwner
{
public:
    virtual ~WTValueRequestOwner() = default;
    virtual int GetMode() const = 0;
    virtual int32_t GetFlags() const = 0;
    // The permission check (kinds 0 remove, 1 add); stores the code in the plug-in's record.
    virtual int CheckPermission(int kind, WTPluginConnection& plugin) = 0;
    // The recording being written (mode 3) or viewed (mode 5), or null.
    virtual WTRecordFile* GetRecordFile() = 0;
    virtual const KMXValueEntryArray& GetSelectableValues() = 0;
    // Flag 0x8 and the stop of every plug-in; the run control restarts afterwards.
    virtual void RestartRun() = 0;
    // A failed send is not reported.
    virtual void SendToPlugin(WTPluginConnection& plugin, const WTMessage& message) = 0;
};

class WTValueRequests
{
public:
    // Messages of the plug-in protocol that these operations send.
    enum Message
    {
        MSG_ADDED = 11,
        MSG_REMOVED = 12,
        MSG_STOP = 15,
        MSG_START = 16
    };

    WTValueRequests(WTValueRequestOwner& owner, WTRequestList& list);

    std::vector<int> AddValues(const std::vector<WTRequest>& requests, WTPluginConnection* plugin, bool flag);
    int AddValue(const WTRequest& request, WTPluginConnection* plugin, bool flag);
    int RemoveValue(const WTRequest& request, WTPluginConnection* plugin);
    // A values recording of the given type whose columns are the list's blocks, in order;
    // null (nothing left behind) when the file cannot be made.
    WTRecordFile* CreateRecordFile(const wxString& path, int type, const wxString& idn);

private:
    bool IsStopped() const;
    void AppendList(WTMessage& message, const WTPluginConnection& plugin) const;

    WTValueRequestOwner& m_owner;
    WTRequestList& m_list;
};

} // namespace ovk
