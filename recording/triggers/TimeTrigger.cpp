/*
 * Stores a trigger's time as text in a project element, reads it back and words it for lists.
 * Writing uses one fixed format, while reading tries that format first and then others in turn. A
 * time that cannot be read ends up as the invalid date, not as a failed read.
 */
#include "recording/triggers/TimeTrigger.h"

#include <tinyxml.h>
#include <wx/intl.h>

namespace ovk {

namespace {

constexpr const char* kStoredTimeFormat = "%Y-%m-%d %H:%M:%S";

// Parsing may stop before the end of the text, so the end check refuses "2009-03-02 14:30:00 x";
// out changes only on success.
bool ParseWhole(const wxString& text, const char* format, wxDateTime& out)
{
    wxDateTime t;
    wxString::const_iterator end;
    if (!t.ParseFormat(text, format, wxDefaultDateTime, &end) || end != text.end() || !t.IsValid())
        return false;
    out = t;
    return true;
}

} // namespace

bool TimeTrigger::WriteXml(TiXmlElement* element) const
{
    RecordingTrigger::WriteXml(element);
    element->SetAttribute("time", FormatXmlTime(m_time).ToStdString());
    return true;
}

bool TimeTrigger::ReadXml(const TiXmlElement* element)
{
    if (!ReadBaseXml(element))
        return false;
    const char* time = element->Attribute("time");
    if (time == nullptr)
        return false;
    m_time = ParseXmlTime(wxString::FromAscii(time));
    return true;
}

wxString TimeTrigger::GetDescription() const
{
    return _("at time ") + m_time.Format("%Y-%m-%d") + " " + m_time.Format("%H:%M:%S") + " " +
           ActionDescription(GetAction());
}

wxString TimeTrigger::FormatXmlTime(const wxDateTime& time)
{
    // An invalid time (never programmed by the panels) is written as an empty text, which
    // reads back as invalid and is dropped rather than firing at once.
    if (!time.IsValid())
        return wxString();
    return time.Format(kStoredTimeFormat);
}

wxDateTime TimeTrigger::ParseXmlTime(const wxString& text)
{
    wxDateTime t;
    // Blanks left around the time would fail the whole-text check.
    const wxString trimmed = wxString(text).Trim(true).Trim(false);
    for (const char* format : {kStoredTimeFormat, "%a %b %d %H:%M:%S %Y", "%x %X", "%X %x"})
        if (ParseWhole(trimmed, format, t))
            return t;
    return wxDateTime();
}

} // namespace ovk
