/*
 * Keeps the blocks that make up the instrument query and brings the plug-ins' own lists in step
 * with them. An add looks for blocks of the same value that touch the new range, merges them if
 * there are several, and then enters the range. A removal takes the range out and splits or
 * deletes what is left. Plug-in entries hold raw pointers to blocks, so they are redirected or
 * dropped before a block is deleted. Query text, value offsets and layouts are all computed from
 * the current order of m_blocks, and a merge or split changes that order, so results taken earlier
 * no longer apply.
 */
#include "controller/core/WTRequestList.h"

#include "controller/core/WTPluginConnection.h"
#include "controller/core/WTValueAssembler.h"

#include <algorithm>

namespace ovk {

namespace {

// Compares name and channel but not the index range, so two different stretches of one list count
// as the same value.
bool SameValue(const WTRequest& a, const WTRequest& b)
{
    return a.GetValue() == b.GetValue() && a.GetChannel() == b.GetChannel();
}

// Has to agree with what BuildQuery appends per block, because Projection adds and subtracts these
// pieces from the length of the real query.
int QueryPiece(const WTRequest& request)
{
    return 1 + static_cast<int>(request.GetQuery().length()); // ";" and the query text
}

} // namespace

// Plug-in entries are not touched here, so their block pointers dangle once the list is gone.
WTRequestList::~WTRequestList()
{
    for (WTRequestBlock* b : m_blocks)
        delete b;
}

WTRequestBlock* WTRequestList::FindBlock(const WTRequest& request) const
{
    for (WTRequestBlock* b : m_blocks)
        if (b->request == request)
            return b;
    return nullptr;
}

int WTRequestList::GetValueCount() const
{
    int n = 0;
    for (const WTRequestBlock* b : m_blocks)
        n += b->request.GetValueCount();
    return n;
}

// Sums the value counts of the blocks ahead of this one. A block that is not in the list gives the
// total count rather than an error.
int WTRequestList::GetBlockOffset(const WTRequestBlock* block) const
{
    int offset = 0;
    for (const WTRequestBlock* b : m_blocks) {
        if (b == block)
            return offset;
        offset += b->request.GetValueCount();
    }
    return offset;
}

wxString WTRequestList::BuildQuery() const
{
    wxString query = "ACTN";
    for (const WTRequestBlock* b : m_blocks)
        query << ";" << b->request.GetQuery();
    query << "\n";
    return query;
}

// Computes the length and value count the query would have after an add, without changing a block.
// It starts from the present totals and swaps the pieces that the add would replace.
void WTRequestList::Projection(const WTRequest& request, int& queryLength, int& values) const
{
    queryLength = static_cast<int>(BuildQuery().length());
    values = GetValueCount();
    if (request.GetMinList() < 0) {
        // A plain value that already has a block is shared, so another receiver costs neither
        // query text nor values.
        if (!FindBlock(request)) {
            queryLength += QueryPiece(request);
            values += request.GetValueCount();
        }
        return;
    }
    const std::vector<WTRequestBlock*> touching = FindTouchingBlocks(request);
    if (touching.empty()) {
        queryLength += QueryPiece(request);
        values += request.GetValueCount();
        return;
    }
    // The block that the add leaves: the touching blocks merged, their bounds and the new
    // range covered. This is an upper bound of what RecomputeBounds will give, so the check
    // never lets a query through that turns out too long.
    WTRequest merged = touching.front()->request;
    int32_t lo = request.GetMinList();
    int32_t hi = request.GetMaxList();
    // Each touching block leaves the totals, and one block spanning them and the request comes in.
    // With blocks 1..3 and 7..9 and a request for 4..6, both pieces are taken off and a single
    // 1..9 is added.
    for (const WTRequestBlock* b : touching) {
        queryLength -= QueryPiece(b->request);
        values -= b->request.GetValueCount();
        lo = std::min(lo, b->request.GetMinList());
        hi = std::max(hi, b->request.GetMaxList());
    }
    merged.SetRange(lo, hi);
    queryLength += QueryPiece(merged);
    values += merged.GetValueCount();
}

bool WTRequestList::CanAdd(const WTRequest& request) const
{
    // Looks at the count before the add: 4095 values still pass this test and 4096 do not. The
    // size after the add is bounded separately by CycleFits below.
    if (GetValueCount() > kMaxValuesBefore)
        return false;
    int length = 0;
    int values = 0;
    Projection(request, length, values);
    return length <= kMaxQueryLength && wxSHMBase::CycleFits(values);
}

// Takes the first entry that passes all the tests; an entry that fails one only moves the search
// on, as a later entry may carry the same name. The output is written on success alone, so a
// refused request leaves it as it was.
int WTRequestList::IsInCatalogue(const WTRequest& request, const KMXValueEntryArray& catalogue,
                                 WTRequest* built)
{
    if (!request.HasValidRange())
        return RESULT_NOT_AVAILABLE;
    const int channel = request.GetChannel();
    for (const KMXValueEntry& entry : catalogue) {
        const KMXMeasuringValue& value = entry.GetValue();
        if (value.GetName() != request.GetValue())
            continue;
        const int channels = value.GetSuffixCount();
        // A value without suffixes exists as channel 1 only. One with three suffixes accepts
        // channels up to 3.
        if (!((channels == 0 && channel == 1) || channels >= channel))
            continue;
        // A script variable names its own index in its query text; every other value must
        // ask for a range its list has.
        const bool variable = entry.GetQuery().Contains("VAR");
        if (!variable && !(value.GetListFirst() <= request.GetMinList() &&
                           request.GetMaxList() <= value.GetListLast()))
            continue;
        WTRequest r;
        r.SetFromValue(entry, channel, request.GetMinList(), request.GetMaxList());
        // A query text that carries its own "?" is sent as it stands, so its range must be
        // the one the request claims, or the cycle would count other values than come.
        if (r.GetRequestString().Contains("?") && request.GetMinList() >= 0 &&
            (request.GetMinList() != value.GetListFirst() || request.GetMaxList() != value.GetListLast()))
            continue;
        if (!r.IsValid() || !WTValueAssembler::CanDecode(r.GetDatatype()))
            continue;
        if (built)
            *built = r;
        return RESULT_DONE;
    }
    return RESULT_NOT_AVAILABLE;
}

// Appends to the output without clearing it, and skips null pointers. The result tells whether
// this call added something, not whether the vector is non-empty.
bool WTRequestList::FindUnavailable(const std::vector<WTRequest*>& requests,
                                    const KMXValueEntryArray& catalogue,
                                    std::vector<WTRequest*>& unavailable) const
{
    bool any = false;
    for (WTRequest* r : requests) {
        if (r && IsInCatalogue(*r, catalogue) != RESULT_DONE) {
            unavailable.push_back(r);
            any = true;
        }
    }
    return any;
}

bool WTRequestList::IsCoveredBy(const WTRequest& request, const WTPluginConnection* plugin) const
{
    // The plug-in's own ranges of this value must cover the request; a block that other
    // plug-ins widened over it does not mean this plug-in receives it.
    std::vector<std::pair<int32_t, int32_t>> own;
    for (const WTPluginRequest& e : plugin->requests.entries)
        if (e.block && !e.IsPlain() && SameValue(e.block->request, request))
            own.emplace_back(e.first, e.last);
    // The plug-in's list is in the order of receipt, while the walk below needs rising start
    // indices to recognise a gap.
    std::sort(own.begin(), own.end());
    // The lowest index not yet known to be covered. For a request 2..6 and own ranges 1..3 and
    // 4..8 it goes from 2 to 4 to 9, which is past 6, so the request is covered. With 1..3 and
    // 5..8 it stops at 4, because 5 leaves a gap.
    int32_t next = request.GetMinList();
    for (const auto& [first, last] : own) {
        if (first > next)
            break;
        // The maximum keeps a range lying inside an earlier one from moving the mark back, as 2..3
        // after 1..9 would.
        next = std::max(next, last + 1);
        if (next > request.GetMaxList())
            return true;
    }
    return false;
}

std::vector<WTRequestBlock*> WTRequestList::FindTouchingBlocks(const WTRequest& request) const
{
    std::vector<WTRequestBlock*> touching;
    for (WTRequestBlock* b : m_blocks)
        if (b->request.OverlapsOrAdjoins(request))
            touching.push_back(b);
    return touching;
}

// Needs at least one block, and deletes the ones passed in: afterwards the caller may use the
// returned block only. The new block goes to the end of the list, so its values move to the end of
// the cycle.
WTRequestBlock* WTRequestList::MergeBlocks(const std::vector<WTRequestBlock*>& merged)
{
    WTRequestBlock* block = new WTRequestBlock(merged.front()->request);
    for (WTRequestBlock* b : merged) {
        for (const WTRequestRange& r : block->AddRanges(b->ranges))
            r.owner->requests.ReplaceRequest({{b, r.first, r.last}, {block, r.first, r.last}});
        // A trigger that watched one of the merged blocks keeps watching the merged one.
        if (b->IsHeld())
            block->Hold(b->GetHeldFirst(), b->GetHeldLast());
    }
    // Deleted only after the loop above has read their ranges and holds and redirected the owners'
    // entries to the new block.
    for (WTRequestBlock* b : merged)
        Erase(b);
    m_blocks.push_back(block);
    return block;
}

// When the ranges fall into several groups, the block is deleted and new ones take its place at
// the end of the list, so callers must not touch the pointer afterwards. With one group or none,
// nothing changes.
void WTRequestList::SplitIfDisconnected(WTRequestBlock* block)
{
    if (block->CountGroups() <= 1)
        return;
    for (const WTBlockGroup& g : block->SplitGroups()) {
        m_blocks.push_back(g.block);
        for (const WTRangeMove& m : g.moves)
            m.owner->requests.ReplaceRequest(m.change);
    }
    Erase(block);
}

int WTRequestList::AddForPlugin(const WTRequest& request, WTPluginConnection* plugin, WTRequest& added,
                                const KMXValueEntryArray& catalogue)
{
    // From here on the request built from the catalogue entry is used, not the caller's, so the
    // query follows the catalogue's data.
    WTRequest r;
    if (IsInCatalogue(request, catalogue, &r) != RESULT_DONE)
        return RESULT_NOT_AVAILABLE;
    // The limit counts list entries, not single numbers: an entry for 1..20 counts once. Zero or
    // less means no limit.
    if (plugin->maxValues > 0 && plugin->requests.size() >= static_cast<size_t>(plugin->maxValues))
        return RESULT_MAXIMUM;
    const WTRequestRange range{r.GetMinList(), r.GetMaxList(), plugin};

    if (r.GetMinList() < 0) {
        WTRequestBlock* block = FindBlock(r);
        if (block && block->HasOwner(plugin)) {
            plugin->resultCode = RESULT_ALREADY;
            return RESULT_ALREADY;
        }
        if (!block) {
            block = new WTRequestBlock(r);
            m_blocks.push_back(block);
        }
        block->AddRange(range);
        plugin->requests.AppendRequests({{block, -1, -1}});
        added = r;
    } else {
        if (IsCoveredBy(r, plugin)) {
            plugin->resultCode = RESULT_ALREADY;
            return RESULT_ALREADY;
        }
        const std::vector<WTRequestBlock*> touching = FindTouchingBlocks(r);
        WTRequestBlock* target = nullptr;
        if (touching.size() == 1) {
            target = touching.front();
        } else if (touching.size() > 1) {
            // The pointers in the touching list are dead after this call.
            target = MergeBlocks(touching);
        } else {
            target = new WTRequestBlock(r);
            m_blocks.push_back(target);
        }
        // One add can yield several pieces, and each becomes an entry of its own in the plug-in's
        // list.
        const std::vector<WTRequestRange> pieces = target->AddRange(range);
        std::vector<WTPluginRequest> entries;
        for (const WTRequestRange& p : pieces)
            entries.push_back({target, p.first, p.last});
        plugin->requests.AppendRequests(entries);
        if (!entries.empty())
            added = entries.back().ToRequest();
        // Keeps a block with neither a range nor a hold out of the query.
        DropIfUnused(target);
    }
    m_requesters.insert(plugin);
    return RESULT_DONE;
}

int WTRequestList::AddForController(const WTRequest& request)
{
    if (!request.IsValid() || !request.HasValidRange() || !WTValueAssembler::CanDecode(request.GetDatatype()))
        return RESULT_NOT_AVAILABLE;
    // Tested before the first change, so a refused request leaves the blocks as they were.
    if (!CanAdd(request))
        return RESULT_QUERY_FULL;
    if (request.GetMinList() < 0) {
        WTRequestBlock* block = FindBlock(request);
        if (!block)
            m_blocks.push_back(new WTRequestBlock(request, true));
        else if (!block->IsHeld())
            block->Hold(-1, -1);
        return RESULT_ALREADY;
    }
    const std::vector<WTRequestBlock*> touching = FindTouchingBlocks(request);
    if (touching.empty()) {
        m_blocks.push_back(new WTRequestBlock(request, true));
        return RESULT_DONE;
    }
    WTRequestBlock* target = touching.size() == 1 ? touching.front() : MergeBlocks(touching);
    target->Hold(request.GetMinList(), request.GetMaxList());
    return RESULT_DONE;
}

// Returns 0 when a hold was given up and 1 when the controller holds nothing that matches.
int WTRequestList::RemoveForController(const WTRequest& request)
{
    WTRequestBlock* block = FindBlock(request);
    if ((!block || !block->IsHeld()) && request.GetMinList() >= 0) {
        // A held list block may have grown over the controller's own range.
        block = nullptr;
        // Searches by the held range instead of the block's bounds. If the controller holds 1..4
        // and plug-ins have widened the block to 1..9, a request for 1..4 still finds it.
        for (WTRequestBlock* b : m_blocks)
            if (b->IsHeld() && SameValue(b->request, request) && b->GetHeldFirst() <= request.GetMinList() &&
                request.GetMaxList() <= b->GetHeldLast()) {
                block = b;
                break;
            }
    }
    if (!block || !block->IsHeld())
        return 1;
    // Without plug-in ranges the block existed for the controller alone and goes as a whole.
    if (block->ranges.empty()) {
        Erase(block);
        return 0;
    }
    block->Release();
    // The held range may have been what bridged the plug-in ranges. If 1..2 and 8..9 were joined
    // by a hold on 1..9, they become two blocks now.
    SplitIfDisconnected(block);
    return 0;
}

int WTRequestList::Remove(const WTRequest& request, WTPluginConnection* plugin,
                          std::vector<WTRequestRecord>& changes)
{
    const WTRequestRange range{request.GetMinList(), request.GetMaxList(), plugin};
    // Appends records in pairs, the state before and then the state after, so the reader has to
    // step through the output two at a time.
    auto record = [&changes](const std::vector<WTRangeChange>& list) {
        for (const WTRangeChange& c : list) {
            WTRequestRecord before{};
            WTRequestRecord after{};
            c.before.ToRequest().ToRecord(before);
            c.after.ToRequest().ToRecord(after);
            changes.push_back(before);
            changes.push_back(after);
        }
    };
    if (request.GetMinList() < 0) {
        if (WTRequestBlock* block = plugin->requests.FindBlock(request)) {
            const std::vector<WTRangeChange> list = block->RemoveRange(range);
            plugin->requests.ApplyChanges(list);
            // Must run before the block can be deleted below, since the request is read through
            // the entry's block pointer.
            record(list);
            DropIfUnused(block);
        }
    } else {
        // The blocks are collected into a separate vector first, as the loop changes the plug-in's
        // list. Each block appears once, so one deleted in a pass is not visited again.
        for (WTRequestBlock* block : plugin->requests.CollectBlocks(request)) {
            const std::vector<WTRangeChange> list = block->RemoveRange(range);
            plugin->requests.ApplyChanges(list);
            record(list);
            // A block that is still held or used by others stays, but taking out a middle part may
            // leave it in pieces: 1..9 without 4..6 leaves 1..3 and 7..9.
            if (block->IsHeld() || !block->ranges.empty())
                SplitIfDisconnected(block);
            else
                Erase(block);
        }
    }
    // Membership in this set follows the plug-in's list: the first add enters the plug-in, and
    // losing its last entry takes it out.
    if (plugin->requests.empty())
        m_requesters.erase(plugin);
    return 0;
}

// Drops everything the plug-in receives without producing change records. A plug-in that is not
// among the requesters is left alone.
void WTRequestList::RemovePlugin(WTPluginConnection* plugin)
{
    if (!m_requesters.erase(plugin))
        return;
    // Gathered before the entries are cleared, which are the way from the plug-in to its blocks.
    // Duplicates are left out because several entries can share a block, and a second visit could
    // reach a deleted one.
    std::vector<WTRequestBlock*> blocks;
    for (const WTPluginRequest& e : plugin->requests.entries)
        if (e.block && std::find(blocks.begin(), blocks.end(), e.block) == blocks.end())
            blocks.push_back(e.block);
    // Nothing may point into blocks that are about to go.
    plugin->requests.entries.clear();
    for (WTRequestBlock* block : blocks) {
        block->RemoveOwner(plugin);
        if (block->IsHeld() || !block->ranges.empty())
            SplitIfDisconnected(block);
        else
            Erase(block);
    }
}

std::vector<wxSHMRange> WTRequestList::GetLayout(const WTPluginConnection* plugin) const
{
    std::vector<wxSHMRange> layout;
    for (const WTPluginRequest& e : plugin->requests.entries) {
        const int offset = GetBlockOffset(e.block);
        if (e.IsPlain())
            layout.push_back({offset, 1});
        else
            layout.push_back({offset + e.first - e.block->request.GetMinList(), e.last - e.first + 1});
    }
    return layout;
}

std::vector<WTRequest> WTRequestList::GetBlockRequests() const
{
    std::vector<WTRequest> requests;
    requests.reserve(m_blocks.size());
    for (const WTRequestBlock* b : m_blocks)
        requests.push_back(b->request);
    return requests;
}

// Deletes the block even if it is not in the list. Plug-in entries are not updated here, so the
// caller must have redirected or removed those that point to it.
void WTRequestList::Erase(WTRequestBlock* block)
{
    auto it = std::find(m_blocks.begin(), m_blocks.end(), block);
    if (it != m_blocks.end())
        m_blocks.erase(it);
    delete block;
}

// May delete the block, so the pointer must not be used after the call.
void WTRequestList::DropIfUnused(WTRequestBlock* block)
{
    if (!block->IsHeld() && block->ranges.empty())
        Erase(block);
}

} // namespace ovk
