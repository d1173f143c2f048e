#pragma once

#include "core/WTRequest.h"

#include <vector>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

class TiXmlElement;

namespace ovk {

// One line (or block of lines, for a list value) of the display: a request, its current
// values, and the font and colour it is drawn in.
class WTDisplayEntry
{
public:
    WTDisplayEntry() = default;
    explicit WTDisplayEntry(const WTRequest& r) : request(r) {}

    // The "request_display" element of the plug-in configuration.
    void WriteXml(TiXmlElement* element) const;
    // Reads what an element holds; a part whose attributes are missing or out of range
    // (colour components outside 0-255, a point size outside 1-1000) keeps what it was.
    void ReadXml(const TiXmlElement* element);

    // Unset unless the user chose one: the line is then drawn in the list's default text
    // colour, which follows the theme, and the configuration keeps no colour for it.
    wxColour colour;
    wxFont font;
    WTRequest request;
    int firstValue = 0;
    std::vector<double> values;
    int itemHeight = 0;
    int lineHeight = 0;
    wxString label;
    // The texts the line showed when it was last drawn (empty before).
    mutable std::vector<wxString> drawn;
};

} // namespace ovk
