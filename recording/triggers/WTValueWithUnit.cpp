/*
 * Parses a typed threshold in one left-to-right pass over the text without its blanks, then scales
 * the number by its prefix. "1,5k" gives whole "1", fraction "5" and factor 1e3, hence 1500. The
 * value starts as not-a-number, so each early return leaves the object invalid.
 */
#include "recording/triggers/WTValueWithUnit.h"

#include <cmath>
#include <limits>

namespace ovk {

namespace {

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

bool IsUnitChar(wxUniChar c)
{
    // The degree sign is the Latin-1 byte 0xB0, U+00B0.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || c == wxUniChar(0xB0);
}

// Returns 0.0 for a letter that is no prefix; the constructor then leaves that letter to the unit.
double PrefixFactor(wxUniChar c)
{
    switch (static_cast<wxChar>(c.GetValue())) {
    case 'n':
        return 1e-9;
    case 'u':
        return 1e-6;
    case 'm':
        return 1e-3;
    case 'k':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    case 'T':
        return 1e12;
    default:
        return 0.0;
    }
}

} // namespace

WTValueWithUnit::WTValueWithUnit(const wxString& text) : m_value(std::numeric_limits<double>::quiet_NaN())
{
    wxString s;
    for (wxUniChar c : text)
        if (c != ' ')
            s += c;

    // ^([0-9]*)([.,]?)([0-9]*)([numkMGT]?)([a-zA-Z%°]*)$
    size_t i = 0;
    const size_t n = s.length();
    wxString whole, fraction;
    while (i < n && IsDigit(s[i]))
        whole += s[i++];
    if (i < n && (s[i] == '.' || s[i] == ','))
        ++i;
    while (i < n && IsDigit(s[i]))
        fraction += s[i++];
    double factor = 1.0;
    if (i < n && PrefixFactor(s[i]) != 0.0)
        factor = PrefixFactor(s[i++]);
    const size_t unitStart = i;
    while (i < n && IsUnitChar(s[i]))
        ++i;
    // Leftover text: "1e3" stops at the 3 and keeps an empty unit.
    if (i != n)
        return;
    const wxString unit = s.Mid(unitStart);

    // Joined with a point and read by C locale rules, so the user's locale does not matter.
    const wxString number = whole + "." + fraction;
    double v = 0.0;
    if (whole.empty() && fraction.empty()) {
        m_unit = unit;
        return;
    }
    if (!number.ToCDouble(&v)) {
        m_unit = unit;
        return;
    }
    m_unit = unit;
    m_value = v * factor;
}

bool WTValueWithUnit::IsValid() const
{
    return !std::isnan(m_value);
}

} // namespace ovk
