/*
 * Builds the shared parts of a source, record ranges and value texts, on the virtual single-record
 * calls and the value list.
 */
#include "plugin/framework/WTPlugSrc.h"

#include "plugin/framework/WTValueList.h"

namespace ovk {

int WTPlugSrc::GetRecords(int first, int last, double* out)
{
    int written = 0;
    // Ends at the first unreadable record, so the result counts only doubles from complete
    // records; first > last gives 0.
    for (int r = first; r <= last; ++r) {
        if (!GetRecord(r, out + written))
            break;
        written += GetValueCount(r);
    }
    return written;
}

int WTPlugSrc::GetText(int, int, wxString&)
{
    return 0;
}

wxString WTPlugSrc::GetValueText(int record, int index)
{
    if (index < 0 || index >= m_values.GetCount())
        return wxString();
    return m_values.Format(index, GetValue(record, index));
}

wxString WTPlugSrc::GetValueName(int index) const
{
    return m_values.GetLabel(index);
}

int WTPlugSrc::GetColumnCount() const
{
    return m_values.GetCount();
}

} // namespace ovk
