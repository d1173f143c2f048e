/*
 * Scans the description's bytes for the parser and reads the numbers in parameter values. The
 * position helpers rely on the ending NUL and do not step over it. The number readers work on a
 * std::string with an index and share ReadInteger(), which leaves the range check to its callers.
 */
#include "dialogdesc/KMXDLex.h"

#include "core/WTXmlValue.h"

#include <wx/log.h>

#include <cstdint>
#include <limits>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads sign and digits from value[pos]; on return pos is behind the digits. hadDigits tells
// whether any digit was read; the magnitude saturates far above the 32-bit range so that a
// long run of digits cannot overflow.
std::int64_t ReadInteger(const std::string& value, std::size_t& pos, bool& hadDigits)
{
    while (pos < value.size() && IsBlank(value[pos]))
        ++pos;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '-' || value[pos] == '+')) {
        negative = value[pos] == '-';
        ++pos;
    }
    std::int64_t magnitude = 0;
    hadDigits = false;
    constexpr std::int64_t kSaturation = std::int64_t(1) << 40;
    while (pos < value.size() && IsDigit(value[pos])) {
        hadDigits = true;
        // From 2^40 on, digits are still consumed but no longer added: the result stays below
        // about 1.1e13, which fits 64 bits and still fails FitsInt().
        if (magnitude < kSaturation)
            magnitude = magnitude * 10 + (value[pos] - '0');
        ++pos;
    }
    return negative ? -magnitude : magnitude;
}

bool FitsInt(std::int64_t v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

} // namespace

const char* KMXDSkipBlanks(const char* pos)
{
    while (IsBlank(*pos))
        ++pos;
    // The line feed stays unread because it ends an element's pairs; running over it would pull
    // the next element into this line.
    if (*pos == '#') {
        while (*pos != '\0' && *pos != '\n')
            ++pos;
    }
    return pos;
}

const char* KMXDSkipSpace(const char* pos)
{
    for (;;) {
        pos = KMXDSkipBlanks(pos);
        if (*pos != '\n')
            return pos;
        ++pos;
    }
}

const char* KMXDTokenEnd(const char* pos)
{
    while (*pos != '\0' && !IsBlank(*pos) && *pos != '\n')
        ++pos;
    return pos;
}

bool KMXDReadNumber(const std::string& value, int& out)
{
    std::size_t pos = 0;
    bool hadDigits = false;
    // What follows the digits is not looked at, so "12px" reads as 12, while "2147483648" is
    // refused.
    const std::int64_t v = ReadInteger(value, pos, hadDigits);
    if (!FitsInt(v))
        return false;
    out = static_cast<int>(v);
    return true;
}

bool KMXDParseIntList(const std::string& value, std::vector<int>& list)
{
    std::size_t pos = 0;
    for (;;) {
        bool hadDigits = false;
        const std::int64_t v = ReadInteger(value, pos, hadDigits);
        // An empty entry is skipped, not stored as 0: "3;;5" gives 3 and 5. Entries read before a
        // malformed one stay in the list.
        if (hadDigits) {
            if (!FitsInt(v)) {
                wxLogError(wxS("failed to parse list"));
                return false;
            }
            list.push_back(static_cast<int>(v));
        }
        // A blank behind an entry ends the list, and the rest is not read: "3 5" gives 3 only.
        if (pos >= value.size() || IsBlank(value[pos]))
            return true;
        if (value[pos] != ';') {
            wxLogError(wxS("failed to parse list"));
            return false;
        }
        ++pos;
    }
}

wxString KMXDFromLatin1(const char* begin, const char* end)
{
    return begin == end ? wxString() : ovk::FromLatin1(std::string(begin, end));
}

wxString KMXDFromLatin1(const std::string& bytes)
{
    return ovk::FromLatin1(bytes);
}

// A character beyond Latin-1 (a user may type one) becomes '?', so a command keeps the rest.
std::string KMXDToLatin1(const wxString& text)
{
    return ovk::ToLatin1(text);
}
