#pragma once

#include "instrument/KMXConfigValue.h"

#include <wx/string.h>

namespace ovk {

// The settings of one instrument as a device, a settings file or a project holds them: the
// values in transfer order plus who they came from and when.
class KMXConfigValueList
{
public:
    KMXConfigValueList() = default;

    KMXConfigValueArray& GetValues() { return m_values; }
    const KMXConfigValueArray& GetValues() const { return m_values; }
    // Replaces the values by copies; the identity and time stay.
    void SetValues(const KMXConfigValueArray& values) { m_values = values; }

    const wxString& GetIdentification() const { return m_identification; }
    void SetIdentification(const wxString& idn) { m_identification = idn; }
    const wxString& GetDate() const { return m_date; }
    const wxString& GetTime() const { return m_time; }
    void SetDateTime(const wxString& date, const wxString& time)
    {
        m_date = date;
        m_time = time;
    }

private:
    KMXConfigValueArray m_values;
    wxString m_identification;
    wxString m_date;
    wxString m_time;
};

} // namespace ovk
