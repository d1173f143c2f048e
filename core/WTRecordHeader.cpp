/*
 * Keeps a list of requests as the columns of a recording and carries it to and from the header's
 * XML. Setting the list expands it into a map with one entry per value, which column lookups then
 * index. Reading checks the column total first and only then replaces the list, so a refused
 * recordset leaves the old one in place.
 */
#include "core/WTRecordHeader.h"

#include <tinyxml.h>

namespace ovk {

namespace {

const WTRequest& EmptyRequest()
{
    static const WTRequest empty;
    return empty;
}

} // namespace

WTRecordHeader::WTRecordHeader(const std::vector<WTRequest>& requests)
{
    SetRequests(requests);
}

void WTRecordHeader::SetRequests(const std::vector<WTRequest>& requests)
{
    m_requests = requests;
    // Requests with 2 and 3 values give the map 0, 0, 1, 1, 1, so column 3 belongs to request 1.
    m_columnMap.clear();
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const int n = m_requests[i].GetValueCount();
        for (int k = 0; k < n; ++k)
            m_columnMap.push_back(uint32_t(i));
    }
    SetColumnCount(int(m_columnMap.size()));
}

void WTRecordHeader::WriteBody(TiXmlElement* head) const
{
    TiXmlElement recordset("recordset");
    recordset.SetAttribute("rows", GetRows());
    recordset.SetAttribute("requests", int(m_requests.size()));
    for (const WTRequest& r : m_requests) {
        TiXmlElement e("request");
        r.WriteXml(&e);
        recordset.InsertEndChild(e);
    }
    head->InsertEndChild(recordset);
}

bool WTRecordHeader::ReadBody(const TiXmlElement* head)
{
    std::vector<WTRequest> list;
    if (!ReadRecordset(head, list,
                       [](WTRequest& r, const TiXmlElement* e) { return r.ReadXml(e); }))
        return false;
    // Value counts come from the file: a reversed or huge list range must not turn into a
    // column map of billions of entries.
    int64_t columns = 0;
    for (const WTRequest& r : list) {
        // Widened before subtracting, since the span of two extreme 32-bit limits overflows an
        // int.
        const int64_t n = int64_t(r.GetMaxList()) - int64_t(r.GetMinList()) + 1;
        if (n < 0)
            return Fail("a request of the recordset has a reversed list range");
        columns += n;
        if (columns > kMaxColumns)
            return Fail("the recordset has more columns than a row can hold");
    }
    SetRequests(list);
    return true;
}

// The first containing request wins; -1 when none does. Behind a request of three values, list
// entry 6 of one starting at 5 is column 3 + 1 = 4.
int WTRecordHeader::GetColumnOf(const WTRequest& request) const
{
    int sum = 0;
    for (const WTRequest& r : m_requests) {
        if (r.Contains(request))
            return sum + (request.GetMinList() - r.GetMinList());
        sum += r.GetValueCount();
    }
    return -1;
}

int WTRecordHeader::GetDatatype(int column) const
{
    return GetRequest(column).GetDatatype();
}

const WTRequest& WTRecordHeader::GetRequest(int column) const
{
    if (column < 0 || size_t(column) >= m_columnMap.size())
        return EmptyRequest();
    return m_requests[m_columnMap[size_t(column)]];
}

} // namespace ovk
