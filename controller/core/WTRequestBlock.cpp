/*
 * Tracks the index ranges that several owners want from one list request and keeps the request's
 * bounds wide enough to cover them. A block stores the ranges with their owners, and its user
 * count is one per range plus one while the controller holds it. Adding and removing go through
 * range subtraction and then recompute the bounds. Removal also returns before/after pairs, which
 * an owner's entry list replays to stay in step with the block. Once gaps appear, the block can
 * count its separate runs and build a new block for each.
 */
#include "controller/core/WTRequestBlock.h"

#include <algorithm>

namespace ovk {

namespace {

// The search for the smallest first index starts here, so a block's first bound is never
// above 100 (the instrument's lists are indexed from 0; the orders of a harmonic analysis
// run to 100).
constexpr int32_t kFirstBoundSearchStart = 100;

// Works on a copy, so the block's own order of ranges stays as it was.
std::vector<WTRequestRange> SortedByFirst(const std::vector<WTRequestRange>& ranges)
{
    std::vector<WTRequestRange> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WTRequestRange& a, const WTRequestRange& b) { return a.first < b.first; });
    return sorted;
}

} // namespace

bool WTRequestRange::Overlaps(const WTRequestRange& other) const
{
    if (owner != other.owner)
        return false;
    // The first two tests look for an end of the other range inside this one; the third catches
    // this range lying wholly inside the other, as 4..5 does in 0..9.
    return (first <= other.first && other.first <= last) || (first <= other.last && other.last <= last) ||
           (other.first <= first && last <= other.last);
}

std::vector<WTRequestRange> WTRequestRange::Subtract(const WTRequestRange& other) const
{
    if (!Overlaps(other))
        return {*this};
    // A hole in the middle leaves two pieces: 0..10 without 3..5 gives 0..2 and 6..10.
    if (first < other.first && other.last < last)
        return {{first, other.first - 1, owner}, {other.last + 1, last, owner}};
    // At most one side survives from here on. 5..10 without 0..7 moves the start to 8; 0..7
    // without 5..10 moves the end to 4. When the other range covers this one both ends move and
    // cross, so 3..5 without 0..10 becomes 11..-1, which counts as empty.
    int32_t a = first;
    int32_t c = last;
    if (first >= other.first)
        a = other.last + 1;
    if (other.last >= last)
        c = other.first - 1;
    if (c < a || (a == -1 && c == -1))
        return {};
    return {{a, c, owner}};
}

WTRequest WTPluginRequest::ToRequest() const
{
    // The block's request may span more than this entry, so the copy is narrowed to the entry's
    // own range.
    WTRequest r = block ? block->request : WTRequest();
    r.SetRange(first, last);
    return r;
}

WTRequestBlock::WTRequestBlock(const WTRequest& request, bool held)
    : request(request), users(held ? 1 : 0)
{
    if (held) {
        m_heldFirst = request.GetMinList();
        m_heldLast = request.GetMaxList();
    }
}

bool WTRequestBlock::HasOwner(const WTPluginConnection* owner) const
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [owner](const WTRequestRange& r) { return r.owner == owner; });
}

void WTRequestBlock::Hold(int32_t first, int32_t last)
{
    // The controller counts as one user however often it holds; a further hold just widens its
    // range, so 2..5 followed by 4..9 becomes 2..9. A negative bound leaves an existing hold
    // unchanged.
    if (!IsHeld()) {
        ++users;
        m_heldFirst = first;
        m_heldLast = last;
    } else if (first >= 0 && last >= 0) {
        m_heldFirst = m_heldFirst < 0 ? first : std::min(m_heldFirst, first);
        m_heldLast = std::max(m_heldLast, last);
    }
    RecomputeBounds();
}

void WTRequestBlock::Release()
{
    if (!IsHeld())
        return;
    --users;
    m_heldFirst = m_heldLast = -1;
    RecomputeBounds();
}

void WTRequestBlock::RecomputeBounds()
{
    if (request.GetMinList() < 0 && request.GetMaxList() < 0)
        return; // a plain value has no bounds
    if (IsHeld()) {
        // The controller's range and every plug-in range, so nobody is told of indices
        // that are not queried.
        int32_t lo = m_heldFirst >= 0 ? m_heldFirst : request.GetMinList();
        int32_t hi = m_heldLast >= 0 ? m_heldLast : request.GetMaxList();
        for (const WTRequestRange& r : ranges) {
            // A plain range carries no indices, and its -1 would drag the lower bound below the
            // list.
            if (r.IsPlain())
                continue;
            lo = std::min(lo, r.first);
            hi = std::max(hi, r.last);
        }
        request.SetRange(lo, hi);
        return;
    }
    // With no ranges left the last bounds stay, rather than becoming 100..-1.
    if (ranges.empty())
        return;
    int32_t lo = kFirstBoundSearchStart;
    int32_t hi = -1;
    for (const WTRequestRange& r : ranges) {
        lo = std::min(lo, r.first);
        hi = std::max(hi, r.last);
    }
    request.SetRange(lo, hi);
}

int WTRequestBlock::CountGroups() const
{
    if (request.GetMinList() < 0 || IsHeld())
        return 1;
    const std::vector<WTRequestRange> sorted = SortedByFirst(ranges);
    if (sorted.empty())
        return 1;
    int groups = 1;
    int32_t reach = sorted.front().last;
    for (size_t i = 1; i < sorted.size(); ++i) {
        // Adjacent ranges need no split: 0..3 and 4..6 are one group, 0..3 and 5..6 are two.
        if (reach < sorted[i].first - 1)
            ++groups;
        // The furthest end so far counts, not the previous range's: after 0..10 and 2..3, a range
        // 12..14 is measured against 10.
        reach = std::max(reach, sorted[i].last);
    }
    return groups;
}

// Stores just the parts the same owner does not have yet and returns them, so that its ranges do
// not overlap and no index is counted twice. With 3..5 and 8..9 present, adding 0..10 stores 0..2,
// 6..7 and 10..10, three more users. Plain ranges skip this and are added again each time.
std::vector<WTRequestRange> WTRequestBlock::AddRange(const WTRequestRange& range, bool recompute)
{
    std::vector<WTRequestRange> pieces{range};
    if (!range.IsPlain() && HasOwner(range.owner)) {
        for (const WTRequestRange& existing : ranges) {
            if (existing.IsPlain() || existing.owner != range.owner)
                continue;
            // Runs backwards because a piece may be replaced by none or two, which shifts just the
            // positions already handled.
            for (size_t i = pieces.size(); i-- > 0;) {
                std::vector<WTRequestRange> rest = pieces[i].Subtract(existing);
                pieces.erase(pieces.begin() + static_cast<long>(i));
                pieces.insert(pieces.begin() + static_cast<long>(i), rest.begin(), rest.end());
            }
            if (pieces.empty())
                return {};
        }
    }
    ranges.insert(ranges.end(), pieces.begin(), pieces.end());
    users += static_cast<int32_t>(pieces.size());
    if (recompute)
        RecomputeBounds();
    return pieces;
}

std::vector<WTRequestRange> WTRequestBlock::AddRanges(const std::vector<WTRequestRange>& list)
{
    std::vector<WTRequestRange> added;
    for (const WTRequestRange& r : list) {
        // Each call sees the ranges added before it, so 0..5 followed by 3..8 adds 0..5 and 6..8.
        // The bounds are computed once, after the last.
        std::vector<WTRequestRange> pieces = AddRange(r, false);
        added.insert(added.end(), pieces.begin(), pieces.end());
    }
    RecomputeBounds();
    return added;
}

std::vector<WTRangeChange> WTRequestBlock::RemoveRange(const WTRequestRange& range)
{
    std::vector<WTRangeChange> changes;
    if (range.IsPlain()) {
        // One matching entry goes per call, mirroring the way plain ranges are added one by one.
        auto it = std::find(ranges.begin(), ranges.end(), range);
        if (it != ranges.end()) {
            ranges.erase(it);
            --users;
            changes.push_back({{this, -1, -1}, {this, -1, -1}});
        }
        RecomputeBounds();
        return changes;
    }
    for (size_t i = ranges.size(); i-- > 0;) {
        const WTRequestRange existing = ranges[i];
        if (existing.IsPlain() || !existing.Overlaps(range))
            continue;
        const WTPluginRequest before{this, existing.first, existing.last};
        std::vector<WTRequestRange> pieces = existing.Subtract(range);
        if (pieces.size() == 1) {
            changes.push_back({before, {this, pieces[0].first, pieces[0].last}});
            ranges[i] = pieces[0];
        } else if (pieces.size() == 2) {
            // Both halves carry the same "before" and stand next to each other; ApplyChanges
            // recognises a split by exactly that.
            changes.push_back({before, {this, pieces[0].first, pieces[0].last}});
            changes.push_back({before, {this, pieces[1].first, pieces[1].last}});
            ranges[i] = pieces[0];
            ranges.insert(ranges.begin() + static_cast<long>(i) + 1, pieces[1]);
            ++users;
        } else {
            // An "after" of -1, -1 tells the entry list to drop the entry.
            changes.push_back({before, {this, -1, -1}});
            ranges.erase(ranges.begin() + static_cast<long>(i));
            --users;
        }
    }
    RecomputeBounds();
    return changes;
}

// Drops the owner's plain and list ranges alike. No changes are returned, so the owner's entry
// list is not updated through this.
void WTRequestBlock::RemoveOwner(const WTPluginConnection* owner)
{
    for (size_t i = ranges.size(); i-- > 0;) {
        if (ranges[i].owner == owner) {
            ranges.erase(ranges.begin() + static_cast<long>(i));
            --users;
        }
    }
    RecomputeBounds();
}

// Uses the same gap test as CountGroups. The new blocks are allocated here and handed over as raw
// pointers, so the caller must take ownership. This block keeps its ranges; the moves tell which
// owner's entry goes from here to which new block.
std::vector<WTBlockGroup> WTRequestBlock::SplitGroups()
{
    std::vector<WTBlockGroup> groups;
    const std::vector<WTRequestRange> sorted = SortedByFirst(ranges);
    int32_t reach = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const WTRequestRange& r = sorted[i];
        if (i == 0 || reach < r.first - 1) {
            WTBlockGroup group;
            group.block = new WTRequestBlock(request);
            groups.push_back(group);
        }
        reach = i == 0 ? r.last : std::max(reach, r.last);
        WTBlockGroup& group = groups.back();
        group.block->ranges.push_back(r);
        ++group.block->users;
        group.moves.push_back({r.owner, {{this, r.first, r.last}, {group.block, r.first, r.last}}});
    }
    // Each new block starts with a copy of the old, wider bounds and can be narrowed once it has
    // all its ranges.
    for (WTBlockGroup& g : groups)
        g.block->RecomputeBounds();
    return groups;
}

WTRequestBlock* WTPluginRequestList::FindBlock(const WTRequest& request) const
{
    for (const WTPluginRequest& e : entries)
        if (e.block && e.block->request == request)
            return e.block;
    return nullptr;
}

void WTPluginRequestList::ReplaceRequest(const WTRangeChange& change)
{
    // The entry is swapped in place, keeping its position; without a match nothing changes.
    auto it = std::find(entries.begin(), entries.end(), change.before);
    if (it != entries.end())
        *it = change.after;
}

void WTPluginRequestList::AppendRequests(const std::vector<WTPluginRequest>& list)
{
    entries.insert(entries.end(), list.begin(), list.end());
}

void WTPluginRequestList::ApplyChanges(const std::vector<WTRangeChange>& changes)
{
    for (size_t i = 0; i < changes.size(); ++i) {
        auto it = std::find(entries.begin(), entries.end(), changes[i].before);
        if (it == entries.end())
            continue;
        const long k = it - entries.begin();
        entries.erase(it);
        if (changes[i].after.IsPlain())
            continue;
        entries.insert(entries.begin() + k, changes[i].after);
        // The second half of a split has to be taken together with the first: its "before" is
        // already erased and a search for it would fail. An entry 0..10 thus becomes 0..2 and
        // 6..10 at the same position.
        if (i + 1 < changes.size() && changes[i + 1].before == changes[i].before) {
            entries.insert(entries.begin() + k + 1, changes[i + 1].after);
            ++i;
        }
    }
}

std::vector<WTRequestBlock*> WTPluginRequestList::CollectBlocks(const WTRequest& request) const
{
    std::vector<WTRequestBlock*> blocks;
    for (const WTPluginRequest& e : entries) {
        if (!e.block)
            continue;
        // A list entry is tested with its own range, not the block's bounds, which may include
        // indices wanted by others.
        const bool hit = e.IsPlain() ? e.block->request == request : e.ToRequest().Overlaps(request);
        if (hit && std::find(blocks.begin(), blocks.end(), e.block) == blocks.end())
            blocks.push_back(e.block);
    }
    return blocks;
}

} // namespace ovk
