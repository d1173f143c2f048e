#pragma once

#include "instrument/catalogue/KMXMeasuringValue.h"

#include <vector>

namespace ovk {

// One value a plug-in may request: the measured value and the ready text that goes into the
// instrument query. Two entries are the same value when their names are equal (exactly).
class KMXValueEntry
{
public:
    KMXValueEntry() = default;
    KMXValueEntry(const KMXMeasuringValue& value, const wxString& query)
        : m_value(value), m_query(query)
    {
    }
    KMXValueEntry(const KMXValueEntry&) = default;
    KMXValueEntry& operator=(const KMXValueEntry&) = default;
    ~KMXValueEntry() = default;

    bool operator==(const KMXValueEntry& other) const
    {
        return m_value.GetName() == other.m_value.GetName();
    }

    const KMXMeasuringValue& GetValue() const { return m_value; }
    KMXMeasuringValue& GetValue() { return m_value; }
    const wxString& GetQuery() const { return m_query; }
    void SetQuery(const wxString& query) { m_query = query; }

private:
    KMXMeasuringValue m_value;
    wxString m_query;
};

using KMXValueEntryArray = std::vector<KMXValueEntry>;

} // namespace ovk
