#pragma once

#include "core/WTRequest.h"
#include "instrument/catalogue/KMXValueEntry.h"

#include <vector>

#include <wx/string.h>

namespace ovk {

class WTPluginConnection;

// What the value selection dialog asks of the controller. The dialog owns no request data:
// every change goes through AddValue and RemoveValue and it reads the result back. The
// plug-in is the controller's record, which the dialog only hands back here.
class WTValueDialogOwner
{
public:
    virtual ~WTValueDialogOwner() = default;

    // 0 added, 7 already received, 14 no room in the instrument query, anything else refused.
    virtual int AddValue(const WTRequest& request, WTPluginConnection* plugin, int flags) = 0;
    // 0 removed, anything else failed.
    virtual int RemoveValue(const WTRequest& request, WTPluginConnection* plugin) = 0;

    // The instrument query built from the request list ("ACTN...").
    virtual wxString GetRequestQuery() const = 0;
    virtual int GetRequestValueCount() const = 0;
    virtual int GetRequestBitCount() const = 0;
    // The controller's request blocks, in list order (shown when no plug-in is edited).
    virtual std::vector<WTRequest> GetBlockRequests() const = 0;

    // True in the interactive mode: the values are the instrument's catalogue, not a recording's.
    virtual bool IsInteractive() const = 0;
    // The catalogue's combined value list, indexed by position.
    virtual const KMXValueEntryArray& GetValueList() const = 0;

    // Facts of the edited plug-in's record.
    virtual wxString GetPluginName(const WTPluginConnection& plugin) const = 0;
    // The maximum number of values the plug-in takes (0: no limit of its own).
    virtual int GetPluginMaximum(const WTPluginConnection& plugin) const = 0;
    // Each received range as a request with the range's own first and last index, in order.
    virtual std::vector<WTRequest> GetPluginRequests(const WTPluginConnection& plugin) const = 0;
};

} // namespace ovk
