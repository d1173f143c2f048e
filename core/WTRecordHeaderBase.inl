// Template part of WTRecordHeaderBase; included by its header only.
#include <tinyxml.h>

namespace ovk {

template <typename Request, typename ReadOne>
bool WTRecordHeaderBase::ReadRecordset(const TiXmlElement* head, std::vector<Request>& list,
                                       ReadOne readOne)
{
    const TiXmlElement* recordset = head->FirstChildElement("recordset");
    if (!recordset)
        return Fail("the header has no recordset");
    uint32_t rows = 0, requests = 0;
    if (!ParseUnsigned(recordset->Attribute("rows"), rows) ||
        !ParseUnsigned(recordset->Attribute("requests"), requests))
        return Fail("the recordset has no readable rows or requests");
    if (rows > uint32_t(INT32_MAX))
        return Fail("the recordset's row count is out of range");
    m_rows = int32_t(rows);
    SetColumnCount(0);
    list.clear();
    uint32_t count = 0;
    for (const TiXmlNode* node = recordset->FirstChild(); node; node = node->NextSibling()) {
        if (node->Type() == TiXmlNode::TINYXML_COMMENT)
            continue;
        const TiXmlElement* e = node->ToElement();
        if (!e || e->ValueStr() != "request")
            return Fail("the recordset holds something other than requests");
        if (++count > requests)
            return Fail("the recordset holds more requests than it says");
        Request r;
        // A request with a missing attribute would keep defaults that change the column
        // count and so the row size: every row would be misread.
        if (!readOne(r, e))
            return Fail(wxString::Format("request %u of the recordset is incomplete", count));
        list.push_back(r);
    }
    if (count != requests)
        return Fail("the recordset holds fewer requests than it says");
    return true;
}

} // namespace ovk
