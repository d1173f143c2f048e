/*
 * Holds one setting with the priority and read-only flag that steer its transfer, and carries it
 * to and from XML attributes. The flag and the type text of the base class change as a pair: "rc"
 * goes with true, "rw" with false. The flag itself is not written to XML, so a record that was
 * read back whole is writable.
 */
#include "instrument/catalogue/KMXConfigValue.h"

#include "core/WTXmlValue.h"

#include <tinyxml.h>

#include <cstdlib>
#include <string>

namespace ovk {

namespace {

bool ReadText(const TiXmlElement* element, const char* name, wxString& text)
{
    const char* attribute = element->Attribute(name);
    if (!attribute)
        return false;
    text = FromLatin1(attribute);
    return true;
}

bool ReadInt(const TiXmlElement* element, const char* name, int& number)
{
    const char* attribute = element->Attribute(name);
    if (!attribute)
        return false;
    // Only a missing attribute counts as a failure: "12abc" gives 12, and a text without leading
    // digits gives 0, both with true.
    number = static_cast<int>(std::strtol(attribute, nullptr, 10));
    return true;
}

} // namespace

KMXConfigValue::KMXConfigValue() : KMXCommandBase(wxString(), "rw", KMXModeSet(), 0, 0) {}

KMXConfigValue::KMXConfigValue(const wxString& name, const wxString& modes, int suffixCount,
                               int groups, bool readonly, int priority, const wxString& value)
    : KMXCommandBase(name, readonly ? "rc" : "rw", modes, suffixCount, groups),
      m_readonly(readonly), m_priority(priority), m_value(value)
{
}

void KMXConfigValue::SetReadOnly(bool readonly)
{
    m_readonly = readonly;
    m_type = readonly ? "rc" : "rw";
}

wxString KMXConfigValue::BuildSetCommand(wxString* error) const
{
    // Cleared before the read-only test, so a message left from an earlier call cannot be taken
    // for the reason of an empty result.
    if (error)
        error->clear();
    if (m_readonly)
        return wxString();
    return BuildSetChecked(m_value, error);
}

void KMXConfigValue::WriteXml(TiXmlElement* element) const
{
    element->SetAttribute("name", ToLatin1(m_name));
    element->SetAttribute("suffix", m_suffixCount);
    element->SetAttribute("group", m_groups);
    element->SetAttribute("modes", m_modes.GetMaskInt());
    element->SetAttribute("priority", m_priority);
    element->SetAttribute("value", ToLatin1(m_value));
}

bool KMXConfigValue::ReadXml(const TiXmlElement* element)
{
    if (!ReadText(element, "name", m_name))
        return false;
    m_type = "rw";
    if (!ReadInt(element, "suffix", m_suffixCount) || !ReadInt(element, "group", m_groups))
        return false;
    // Read into a local first, so a missing attribute leaves the mode set as it was.
    int mask = 0;
    if (!ReadInt(element, "modes", mask))
        return false;
    m_modes.SetMaskInt(mask);
    m_readonly = false;
    if (!ReadInt(element, "priority", m_priority))
        return false;
    return ReadText(element, "value", m_value);
}

} // namespace ovk
