/*
 * Maps a request to its column index by comparing names in column order, -1 without a match.
 */
#include "core/WTWaveRecordHeader.h"

namespace ovk {

int WTWaveRecordHeader::GetColumnOf(const WTRequest& request) const
{
    const wxString name = request.GetName();
    for (size_t i = 0; i < m_sampleRequests.size(); ++i)
        if (m_sampleRequests[i].GetName() == name)
            return int(i);
    return -1;
}

} // namespace ovk
