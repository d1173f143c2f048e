/*
 * Derives an instrument query from quantity, kind and channel: GetName builds the base, GetQuery
 * adds the channel, and ToRequest combines both with the unit for all modes.
 */
#include "core/WTHarmRequest.h"

#include "core/WTXmlValue.h"

namespace ovk {

wxString WTHarmRequest::GetName() const
{
    if (kind == 'F')
        return "HFRQ";
    // Quantity 'U' gives "HUAM" for kind 'A' and "HUPH" for kind 'P'; on channel 1 GetQuery makes
    // "HUAM1" of the first.
    return wxString::Format("H%c%c%c", quantity, kind, kind == 'A' ? 'M' : 'H');
}

wxString WTHarmRequest::GetQuery() const
{
    if (kind == 'F')
        return "HFRQ";
    return GetName() + wxString::Format("%i", int(channel));
}

wxString WTHarmRequest::GetUnit() const
{
    // Tested before the quantity, because a phase is in degrees whatever it belongs to; 'P' as
    // quantity means watts.
    if (kind == 'P')
        return wxString(wxUniChar(0xB0));
    switch (quantity) {
    case 'F':
        return "Hz";
    case 'I':
        return "A";
    case 'P':
        return "W";
    case 'Q':
        return "var";
    case 'S':
        return "VA";
    case 'U':
        return "V";
    default:
        return wxString();
    }
}

WTRequest WTHarmRequest::ToRequest() const
{
    WTRequest r;
    r.Set(GetName(), GetQuery(), KMXModeSet::FromMask(KMXModeSet::AllModes), 2, GetUnit(),
          channel, -1, -1);
    return r;
}

void WTHarmRequest::WriteXml(TiXmlElement* element) const
{
    XmlSetValue(element, "name", quantity);
    XmlSetValue(element, "type", kind);
    XmlSetValue(element, "channel", channel);
}

bool WTHarmRequest::ReadXml(const TiXmlElement* element)
{
    return XmlGetValue(element, "name", quantity) && XmlGetValue(element, "type", kind) &&
           XmlGetValue(element, "channel", channel);
}

} // namespace ovk
