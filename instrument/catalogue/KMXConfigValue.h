#pragma once

#include "instrument/catalogue/KMXCommandArray.h"
#include "instrument/catalogue/KMXCommandBase.h"

class TiXmlElement;

namespace ovk {

// One instrument setting to transfer: read from the instrument as its answer text and sent
// back unchanged, in ascending priority. Read-only settings are read but never sent.
class KMXConfigValue : public KMXCommandBase
{
public:
    KMXConfigValue();
    KMXConfigValue(const wxString& name, const wxString& modes, int suffixCount, int groups,
                   bool readonly, int priority, const wxString& value);
    KMXConfigValue(const KMXConfigValue&) = default;
    KMXConfigValue& operator=(const KMXConfigValue&) = default;
    ~KMXConfigValue() override = default;

    // Empty for a read-only value or a value that cannot be sent (BuildSet); error, when
    // given, then says why (left empty for a read-only value, which is not an error).
    wxString BuildSetCommand(wxString* error = nullptr) const;

    // Attributes "name", "suffix", "group", "modes", "priority", "value" in this order;
    // texts in ISO-8859-1 like every XML document the programs write.
    void WriteXml(TiXmlElement* element) const;
    // Reads the six attributes back (type "rw", not read-only); the first missing one ends it
    // with false, and what was read before stays in the record.
    bool ReadXml(const TiXmlElement* element);

    bool IsReadOnly() const { return m_readonly; }
    void SetReadOnly(bool readonly);
    int GetPriority() const { return m_priority; }
    void SetPriority(int priority) { m_priority = priority; }
    const wxString& GetValue() const { return m_value; }
    void SetValue(const wxString& value) { m_value = value; }

private:
    bool m_readonly = false;
    int m_priority = 0;
    wxString m_value;
};

class KMXConfigValueArray : public KMXCommandArray<KMXConfigValue>
{
};

} // namespace ovk
