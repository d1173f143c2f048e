/*
 * Stores a time span as whole seconds in XML and describes it in words. FormatSeconds makes the
 * text that ReadXml parses back, and m_span changes only once that text has passed the checks.
 */
#include "recording/triggers/DurationTrigger.h"

#include <tinyxml.h>
#include <wx/intl.h>

#include <cerrno>
#include <cstdlib>

namespace ovk {

bool DurationTrigger::WriteXml(TiXmlElement* element) const
{
    RecordingTrigger::WriteXml(element);
    element->SetAttribute("duration", FormatSeconds(m_span).ToStdString());
    return true;
}

bool DurationTrigger::ReadXml(const TiXmlElement* element)
{
    if (!ReadBaseXml(element))
        return false;
    const char* text = element->Attribute("duration");
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 10 is given so that the padded "08" is not taken for octal.
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    // A span beyond what 64-bit milliseconds hold is no stored span of ours.
    constexpr long long kMaxSeconds = 9223372036854775LL;
    // The limit times 1000 is 807 below the largest 64-bit value, so the multiplication below
    // cannot overflow.
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return false;
    m_span = wxTimeSpan::Milliseconds(wxLongLong(seconds) * 1000);
    return true;
}

wxString DurationTrigger::GetDescription() const
{
    return _("after timespan of ") + m_span.Format(_("%D days, %H hours, %M minutes, %S seconds ")) +
           ActionDescription(GetAction());
}

wxString DurationTrigger::FormatSeconds(const wxTimeSpan& span)
{
    const long long ms = span.GetMilliseconds().GetValue();
    const long long seconds = ms / 1000; // towards zero: the milliseconds are dropped
    const unsigned long long magnitude =
        seconds < 0 ? 0ULL - static_cast<unsigned long long>(seconds) : static_cast<unsigned long long>(seconds);
    // The sign is printed apart so that the padding counts digits only: -5000 ms gives "-05", and
    // -500 ms gives "00".
    return wxString::Format("%s%02llu", seconds < 0 ? "-" : "", magnitude);
}

} // namespace ovk
