#pragma once

#include "core/WTRequest.h"

#include <wx/string.h>

class TiXmlElement;

namespace ovk {

// One result of the harmonic analysis: amplitude, phase or fundamental frequency of one
// quantity on one channel.
class WTHarmRequest
{
public:
    WTHarmRequest() = default;
    WTHarmRequest(char quantity, char kind, int channel)
        : quantity(quantity)
        , kind(kind)
        , channel(channel)
    {
    }

    // "HFRQ", or "H" + quantity + kind + 'M' (amplitude) or 'H' (phase).
    wxString GetName() const;
    // GetName with the channel, except for the frequency, which has none.
    wxString GetQuery() const;
    // The degree sign for phases, else the quantity's unit.
    wxString GetUnit() const;
    WTRequest ToRequest() const;

    void WriteXml(TiXmlElement* element) const;
    // Stops with false at the first missing or unreadable attribute.
    bool ReadXml(const TiXmlElement* element);

    bool operator==(const WTHarmRequest& other) const = default;

    char quantity = '?'; // 'I', 'U', 'P', 'Q', 'S', 'F'
    char kind = '?';     // 'A' amplitude, 'P' phase, 'F' frequency
    int32_t channel = -1;
};

} // namespace ovk
