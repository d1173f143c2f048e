/*
 * Keeps three lists in step: the sample requests as given, the ordinary requests derived from
 * them, and a map from column number to position in the derived list. SetRequests fills all three
 * and sets the column count to match; the constructor and ReadBody both go through it. WriteBody
 * puts the waveform parameters and then the recordset under the head element, and ReadBody takes
 * them back in that order.
 */
#pragma once

#include "core/WTRecordHeaderBase.h"
#include "core/WTWaveformParams.h"

#include <tinyxml.h>

namespace ovk {

// What the sampled-waveform and harmonics headers share: one float column per wave or
// harmonic request, the derived ordinary requests that viewers see, and the waveform
// parameter block.
template <typename Request>
class WTSampleRecordHeader : public WTRecordHeaderBase
{
public:
    WTSampleRecordHeader() = default;
    explicit WTSampleRecordHeader(const std::vector<Request>& requests) { SetRequests(requests); }

    void SetRequests(const std::vector<Request>& requests)
    {
        m_sampleRequests = requests;
        m_derived.clear();
        m_columnMap.clear();
        for (size_t i = 0; i < m_sampleRequests.size(); ++i) {
            m_derived.push_back(m_sampleRequests[i].ToRequest());
            m_columnMap.push_back(uint32_t(i));
        }
        SetColumnCount(int(m_columnMap.size()));
    }
    const std::vector<Request>& GetSampleRequests() const { return m_sampleRequests; }

    void SetWaveformParams(const WTWaveformParams& params) { m_params = params; }
    const WTWaveformParams& GetWaveformParams() const { return m_params; }
    WTWaveformParams& GetWaveformParams() { return m_params; }

    void WriteBody(TiXmlElement* head) const override
    {
        m_params.WriteXml(head);
        TiXmlElement recordset("recordset");
        recordset.SetAttribute("rows", GetRows());
        recordset.SetAttribute("requests", int(m_sampleRequests.size()));
        for (const Request& r : m_sampleRequests) {
            TiXmlElement e("request");
            r.WriteXml(&e);
            // InsertEndChild stores a copy, so an element must be complete before it is inserted;
            // the same holds for the recordset below.
            recordset.InsertEndChild(e);
        }
        head->InsertEndChild(recordset);
    }

    bool ReadBody(const TiXmlElement* head) override
    {
        if (!m_params.ReadXml(head))
            return Fail("the header's waveform parameters are incomplete");
        // Read into a local list and checked first, so a bad recordset leaves the present requests
        // as they were.
        std::vector<Request> list;
        if (!ReadRecordset(head, list,
                           [](Request& r, const TiXmlElement* e) { return r.ReadXml(e); }))
            return false;
        if (list.size() > size_t(kMaxColumns))
            return Fail("the recordset has more columns than a row can hold");
        SetRequests(list);
        return true;
    }

    const std::vector<WTRequest>& GetRequests() const override { return m_derived; }
    int GetDatatype(int) const override { return 2; }
    const WTRequest& GetRequest(int column) const override
    {
        static const WTRequest empty;
        // With three columns, 0 to 2 are valid, while -1 and 3 get the shared empty request. A
        // reference into m_derived lasts only until the next SetRequests.
        if (column < 0 || size_t(column) >= m_columnMap.size())
            return empty;
        return m_derived[m_columnMap[size_t(column)]];
    }

protected:
    std::vector<uint32_t> m_columnMap;
    std::vector<Request> m_sampleRequests;
    std::vector<WTRequest> m_derived;
    WTWaveformParams m_params;
};

} // namespace ovk
