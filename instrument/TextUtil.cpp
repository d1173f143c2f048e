/*
 * Converts numbers to and from text and splits strings, independently of the user's locale. The
 * functions share no state. Parsing reports failure by its result, while rounding clamps to the
 * int range.
 */
#include "instrument/TextUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ovk {

wxString IntToString(int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%i", value);
    return wxString::FromAscii(buf);
}

wxString LongToString(long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%li", value);
    return wxString::FromAscii(buf);
}

// The buffer holds the longest finite double: 309 digits, a sign, the point and 6 decimals make
// 317 characters.
wxString DoubleToString(double value)
{
    // to_chars never looks at the locale: "%lf" in the C locale whatever setlocale says.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (res.ec != std::errc())
        return wxString();
    return wxString::FromAscii(buf, static_cast<size_t>(res.ptr - buf));
}

bool StringToUInt(const wxString& text, unsigned int& value)
{
    if (text.empty())
        return false;
    unsigned long long v = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c.GetValue() - '0');
        // Checked after each digit, so v is at most 4294967295 before the next multiplication and
        // cannot overflow 64 bits. On failure the caller's value stays unchanged.
        if (v > std::numeric_limits<unsigned int>::max())
            return false;
    }
    value = static_cast<unsigned int>(v);
    return true;
}

int RoundToInt(float value)
{
    // Written as a negated comparison so that NaN gives 0 too.
    if (!(value >= 0.5f))
        return 0;
    double r = std::floor(static_cast<double>(value) + 0.5);
    // Converting a double beyond the int range is undefined, so large values and infinity stop at
    // the maximum.
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

std::vector<wxString> SplitString(const wxString& text, const wxString& separator)
{
    std::vector<wxString> pieces;
    // An empty separator would be found at start without advancing it, and the loop would never
    // end.
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        if (pos == wxString::npos) {
            // The rest after the last separator: "a,,b" gives "a", "" and "b", and "a," ends with
            // an empty piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, pos - start));
        start = pos + separator.length();
    }
}

} // namespace ovk
