/*
 * Flattens the request list into one entry per element, so that a single index addresses a value
 * across all requests. Both setters store their argument and rebuild every entry, so a pointer
 * from GetEntry must not be kept across either call.
 */
#include "plugin/framework/WTValueList.h"

#include "core/KMXDatatype.h"

namespace ovk {

void WTValueList::SetRequests(const std::vector<WTRequest>& requests)
{
    m_requests = requests;
    Rebuild();
}

void WTValueList::SetNumberFormat(const WTNumberFormat& format)
{
    m_format = format;
    Rebuild();
}

void WTValueList::Rebuild()
{
    m_entries.clear();
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const WTRequest& r = m_requests[i];
        const int count = r.GetValueCount();
        // A request with a count of zero adds no entry, so requestIndex can skip numbers.
        for (int k = 0; k < count; ++k) {
            WTValueEntry e;
            e.requestIndex = static_cast<int>(i);
            const bool bits = r.GetDatatype() == KMX_DT_BITFIELD;
            e.formatter = WTValueFormatter(bits ? kDigits : m_format.GetDigits(), m_format.GetSeparator(),
                                           r.GetDatatype(), r.GetUnit(), true);
            e.formatter.SetWithUnit(false);
            e.label = r.GetLabel(k);
            m_entries.push_back(std::move(e));
        }
    }
}

const WTValueEntry* WTValueList::GetEntry(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

WTValueEntry* WTValueList::GetEntry(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

wxString WTValueList::GetLabel(int index) const
{
    const WTValueEntry* e = GetEntry(index);
    return e ? e->label : wxString();
}

wxString WTValueList::Format(int index, double value)
{
    WTValueEntry* e = GetEntry(index);
    return e ? e->formatter.Format(value) : wxString();
}

// Adds up the value counts of the requests before the match: with counts 1, 3 and 2, the third
// request starts at 4.
int WTValueList::IndexOfRequest(const WTRequest& request) const
{
    int index = 0;
    for (const WTRequest& r : m_requests) {
        if (r == request)
            return index;
        index += r.GetValueCount();
    }
    // The same 0 also stands for a match on the first request.
    return 0;
}

} // namespace ovk
