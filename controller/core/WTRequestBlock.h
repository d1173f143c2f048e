#pragma once

// Bookkeeping under the merge of all requests into one instrument query: a block is one entry of
// the query, its ranges say which plug-in receives which part of it, and each plug-in keeps its
// own ordered list of what it receives (WTPluginRequestList, held by its connection).
//
// All indices are the instrument's list-element indices; first = last = -1 is a plain value.

#include "core/WTRequest.h"

#include <cstdint>
#include <vector>

namespace ovk {

class WTPluginConnection;
class WTRequestBlock;

// One plug-in's share of a block; both indices -1 for a plain value.
struct WTRequestRange
{
    int32_t first = -1;
    int32_t last = -1;
    WTPluginConnection* owner = nullptr;

    bool IsPlain() const { return first < 0 || last < 0; }
    // Same owner and the closed intervals share an index.
    bool Overlaps(const WTRequestRange& other) const;
    // This range minus the other, as zero, one or two ranges of the same owner.
    std::vector<WTRequestRange> Subtract(const WTRequestRange& other) const;
    bool operator==(const WTRequestRange& other) const
    {
        return first == other.first && last == other.last && owner == other.owner;
    }
};

// One entry of a plug-in's list of received values; its order is the order in which the
// plug-in receives its values.
struct WTPluginRequest
{
    WTRequestBlock* block = nullptr; // not owned
    int32_t first = -1;
    int32_t last = -1;

    bool IsPlain() const { return first < 0 || last < 0; }
    // The block's request as the plug-in sees it: its own first and last index.
    WTRequest ToRequest() const;
    bool operator==(const WTPluginRequest& other) const
    {
        return block == other.block && first == other.first && last == other.last;
    }
};

struct WTRangeChange
{
    WTPluginRequest before;
    WTPluginRequest after;
};

struct WTRangeMove
{
    WTPluginConnection* owner = nullptr;
    WTRangeChange change;
};

struct WTBlockGroup
{
    WTRequestBlock* block = nullptr; // new block, handed to the request list
    std::vector<WTRangeMove> moves;
};

// One entry of the instrument query; created and deleted by the request list.
//
// While the controller holds a list block (a trigger watches it) the block remembers the
// controller's own range and its bounds always cover that range and every plug-in range, so
// that every range a plug-in is told of lies inside what the instrument is asked for.
class WTRequestBlock
{
public:
    explicit WTRequestBlock(const WTRequest& request, bool held = false);

    bool IsHeld() const { return users == static_cast<int32_t>(ranges.size()) + 1; }
    bool HasOwner(const WTPluginConnection* owner) const;

    // Takes the hold for the controller's range [first, last] (the union with a range it
    // already holds); the bounds widen to cover it.
    void Hold(int32_t first, int32_t last);
    // Gives the hold up; the bounds then follow the plug-in ranges alone.
    void Release();
    int32_t GetHeldFirst() const { return m_heldFirst; }
    int32_t GetHeldLast() const { return m_heldLast; }

    void RecomputeBounds();
    int CountGroups() const;
    std::vector<WTRequestRange> AddRange(const WTRequestRange& range, bool recompute = true);
    std::vector<WTRequestRange> AddRanges(const std::vector<WTRequestRange>& list);
    std::vector<WTRangeChange> RemoveRange(const WTRequestRange& range);
    void RemoveOwner(const WTPluginConnection* owner);
    // The ranges cut into blocks of touching ranges; this block is left as it is.
    std::vector<WTBlockGroup> SplitGroups();

    WTRequest request;
    int32_t users = 0; // ranges, plus one while the controller holds the block
    std::vector<WTRequestRange> ranges;

private:
    int32_t m_heldFirst = -1;
    int32_t m_heldLast = -1;
};

// A plug-in's ordered list of received values (a member of its connection).
class WTPluginRequestList
{
public:
    WTRequestBlock* FindBlock(const WTRequest& request) const;
    void ReplaceRequest(const WTRangeChange& change);
    void AppendRequests(const std::vector<WTPluginRequest>& list);
    void ApplyChanges(const std::vector<WTRangeChange>& changes);
    // The blocks that hold something of the request, each once, in the order of this list.
    std::vector<WTRequestBlock*> CollectBlocks(const WTRequest& request) const;

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    std::vector<WTPluginRequest> entries;
};

} // namespace ovk
