#pragma once

// Bookkeeping under the merge of all requests into one instrument query: a block is one entry of
// the query, its ranges say which plug-in receives which part of it, and each plug-in keeps its
// own ordered list of what it receives (WTPluginRequestList, held by its connection).
//
// Data only for now; the operations (Overlaps, Subtract, AddRange, RemoveRange, SplitGroups,
// the plug-in list's FindBlock/ReplaceRequest/ApplyChanges/...) live in WTRequestBlock.cpp.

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
};

// One entry of a plug-in's list of received values; its order is the order in which the
// plug-in receives its values.
struct WTPluginRequest
{
    WTRequestBlock* block = nullptr; // not owned
    int32_t first = -1;
    int32_t last = -1;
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
class WTRequestBlock
{
public:
    explicit WTRequestBlock(const WTRequest& request, bool held = false)
        : request(request), users(held ? 1 : 0)
    {
    }

    WTRequest request;
    int32_t users = 0; // ranges, plus one while the controller holds the block
    std::vector<WTRequestRange> ranges;
};

// A plug-in's ordered list of received values (a member of its connection).
class WTPluginRequestList
{
public:
    std::vector<WTPluginRequest> entries;
};

} // namespace ovk
