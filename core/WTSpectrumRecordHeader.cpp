#include "core/WTSpectrumRecordHeader.h"

namespace ovk {

int WTSpectrumRecordHeader::GetColumnOf(const WTRequest& request) const
{
    // Comparing the query text ("HUAM1") with the display name would miss every channel
    // below 1 and give every frequency request ("HFRQ", no channel in its query) the first
    // one's column; the name and the channel tell them apart.
    for (size_t i = 0; i < m_derived.size(); ++i)
        if (m_derived[i].GetValue() == request.GetValue() &&
            m_derived[i].GetChannel() == request.GetChannel())
            return int(i);
    return -1;
}

} // namespace ovk
