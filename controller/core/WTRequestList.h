#pragma once

// The controller's single list of everything the instrument is asked to measure: the requests
// of every plug-in and of the controller merged into request blocks, the one instrument query
// built from them, the limits of that query, and the order of the numbers in every cycle (the
// blocks' value counts end to end, in list order).

#include "controller/core/WTRequestBlock.h"
#include "core/wxSHMBase.h"
#include "instrument/catalogue/KMXValueEntry.h"

#include <set>
#include <vector>

#include <wx/string.h>

namespace ovk {

class WTRequestList
{
public:
    // The instrument takes a query line of at most this many characters, its line feed included.
    static constexpr int kMaxQueryLength = 511;
    // A new request is taken while at most this many values are requested before it.
    static constexpr int kMaxValuesBefore = 4095;

    // Result codes of the add and remove operations (also the plug-in's last result code).
    enum Result
    {
        RESULT_DONE = 0,
        RESULT_NOT_RECORDED = 4,
        RESULT_ALREADY = 7,
        RESULT_MAXIMUM = 8,
        RESULT_NOTHING_REMOVED = 9,
        RESULT_NOT_AVAILABLE = 10,
        RESULT_QUERY_FULL = 14,
    };

    WTRequestList() = default;
    ~WTRequestList();
    WTRequestList(const WTRequestList&) = delete;
    WTRequestList& operator=(const WTRequestList&) = delete;

    WTRequestBlock* FindBlock(const WTRequest& request) const;
    int GetValueCount() const;
    int GetBitCount() const { return 32 * GetValueCount(); }
    int GetBlockOffset(const WTRequestBlock* block) const;

    wxString BuildQuery() const;
    // The query as it would be after the request was added (merges and widened bounds
    // included) stays within the instrument's line, the count before it within the cycle
    // limit, and the shared block's double buffer still fits the cycle.
    bool CanAdd(const WTRequest& request) const;

    // 0 when the catalogue offers the request, else 10. `built` receives the request as the
    // instrument will be asked for it: everything from the catalogue entry, only the name,
    // channel and range from the caller.
    static int IsInCatalogue(const WTRequest& request, const KMXValueEntryArray& catalogue,
                             WTRequest* built = nullptr);
    bool FindUnavailable(const std::vector<WTRequest*>& requests, const KMXValueEntryArray& catalogue,
                         std::vector<WTRequest*>& unavailable) const;

    bool IsCoveredBy(const WTRequest& request, const WTPluginConnection* plugin) const;
    std::vector<WTRequestBlock*> FindTouchingBlocks(const WTRequest& request) const;
    WTRequestBlock* MergeBlocks(const std::vector<WTRequestBlock*>& merged);
    void SplitIfDisconnected(WTRequestBlock* block);

    int AddForPlugin(const WTRequest& request, WTPluginConnection* plugin, WTRequest& added,
                     const KMXValueEntryArray& catalogue);
    int AddForController(const WTRequest& request);
    int RemoveForController(const WTRequest& request);
    int Remove(const WTRequest& request, WTPluginConnection* plugin, std::vector<WTRequestRecord>& changes);
    void RemovePlugin(WTPluginConnection* plugin);

    // The {offset, count} of every entry of the plug-in's list, in its order: where its
    // values lie in a cycle.
    std::vector<wxSHMRange> GetLayout(const WTPluginConnection* plugin) const;

    const std::vector<WTRequestBlock*>& GetBlocks() const { return m_blocks; }
    std::vector<WTRequest> GetBlockRequests() const;
    // Ordered by pointer value; its size is the number of semaphore pairs of a run.
    const std::set<WTPluginConnection*>& GetRequesters() const { return m_requesters; }
    bool IsEmpty() const { return m_blocks.empty(); }

private:
    void Erase(WTRequestBlock* block);
    void DropIfUnused(WTRequestBlock* block);
    void Projection(const WTRequest& request, int& queryLength, int& values) const;

    std::set<WTPluginConnection*> m_requesters;
    std::vector<WTRequestBlock*> m_blocks; // owned
};

} // namespace ovk
