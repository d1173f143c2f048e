#pragma once

#include "core/WTRecordHeaderBase.h"

namespace ovk {

// The header of a values recording (".wtr"): one column per element of each request.
class WTRecordHeader : public WTRecordHeaderBase
{
public:
    WTRecordHeader() = default;
    explicit WTRecordHeader(const std::vector<WTRequest>& requests);

    // Replaces the requests and rebuilds the column map; the row count stays.
    void SetRequests(const std::vector<WTRequest>& requests);

    void WriteBody(TiXmlElement* head) const override;
    bool ReadBody(const TiXmlElement* head) override;
    const std::vector<WTRequest>& GetRequests() const override { return m_requests; }
    int GetColumnOf(const WTRequest& request) const override;
    int GetDatatype(int column) const override;
    const WTRequest& GetRequest(int column) const override;

    const std::vector<uint32_t>& GetColumnMap() const { return m_columnMap; }

private:
    std::vector<uint32_t> m_columnMap;
    std::vector<WTRequest> m_requests;
};

} // namespace ovk
