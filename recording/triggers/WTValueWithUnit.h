#pragma once

#include <wx/string.h>

namespace ovk {

// A threshold typed by the user: digits with an optional decimal point or comma, an optional
// SI prefix (n u m k M G T) and unit letters, blanks anywhere ("1,5k", "500mA", "12.5 %").
// The whole text must have that form; no sign and no exponent ("1e3" has the unit "e" and a
// digit after it, so it does not parse). The first prefix letter after the number is always
// the prefix: in "5mm" it is milli and the unit is "m".
class WTValueWithUnit
{
public:
    explicit WTValueWithUnit(const wxString& text);

    // Not-a-number when the text does not parse.
    double GetValue() const { return m_value; }
    // The unit letters after the prefix; empty when the text does not have the form above.
    const wxString& GetUnit() const { return m_unit; }
    bool IsValid() const;

private:
    double m_value;
    wxString m_unit;
};

} // namespace ovk
