/*
 * Reads the two numbers of a version text and orders texts by them. Parsing looks at the first
 * four characters only, so "1.13b" counts as 1.13, and other shapes give -1.
 */
#include "core/WTVersion.h"

namespace ovk {

const char* GetProgramVersion()
{
    return kProgramVersion;
}

wxString GetVersionString()
{
    return wxString::Format("%i.%i", kProgramVersionMajor, kProgramVersionMinor);
}

namespace {

bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

bool Matches(const wxString& t)
{
    return t.length() >= 4 && IsDigit(t[0]) && t[1] == '.' && IsDigit(t[2]) && IsDigit(t[3]);
}

} // namespace

int ParseVersionMajor(const wxString& text)
{
    return Matches(text) ? int(text[0].GetValue() - '0') : -1;
}

int ParseVersionMinor(const wxString& text)
{
    // "1.07" gives 0 * 10 + 7 = 7.
    return Matches(text) ? int(text[2].GetValue() - '0') * 10 + int(text[3].GetValue() - '0') : -1;
}

bool IsVersionOlder(const wxString& a, const wxString& b)
{
    // Two unreadable texts tie at -1 on both numbers, so neither is older.
    const int ma = ParseVersionMajor(a), mb = ParseVersionMajor(b);
    if (ma != mb)
        return ma < mb;
    return ParseVersionMinor(a) < ParseVersionMinor(b);
}

bool IsVersionNotNewer(const wxString& text)
{
    const int major = ParseVersionMajor(text);
    return major < kProgramVersionMajor ||
           (major == kProgramVersionMajor && ParseVersionMinor(text) <= kProgramVersionMinor);
}

} // namespace ovk
