/*
 * Converts export settings to and from XML attributes. The number parsers share ParseMagnitude,
 * which reads sign and digits, and then apply their own ranges; the getters fetch an attribute and
 * write their target only on Ok, so a caller can keep its value or choose a default. Build goes
 * the other way and joins an engine's state with a set of choices into one element for
 * WTExportBase::Run.
 */
#include "recording/export/WTExportSettings.h"

#include "core/WTFileExtension.h"
#include "recording/export/WTExportBase.h"

#include <tinyxml.h>

#include <climits>
#include <string>

namespace ovk::exportsettings {

namespace {

// The terminating zero is not blank, which stops the skipping loops at the end of the text.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Sign and magnitude of a leading decimal number; false when none begins the text.
Read ParseMagnitude(const char* text, bool& negative, std::uint64_t& magnitude)
{
    if (!text)
        return Read::Missing;
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The sign must touch the first digit, so "- 5" is unreadable. Text after the digits is
    // ignored: "12abc" gives 12.
    if (*p < '0' || *p > '9')
        return Read::Unreadable;
    magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Up to this bound, magnitude * 10 + 9 fits in 64 bits. Beyond it the value stays as it
        // is, so every later digit overflows too.
        if (magnitude > (UINT64_MAX - 9) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    }
    return overflow ? Read::OutOfRange : Read::Ok;
}

} // namespace

Read ParseUnsigned(const char* text, std::uint32_t& out)
{
    bool negative = false;
    std::uint64_t m = 0;
    const Read r = ParseMagnitude(text, negative, m);
    if (r != Read::Ok)
        return r;
    if (m > UINT32_MAX)
        return Read::OutOfRange;
    // A minus sign wraps around in 32 bits: "-1" gives 4294967295.
    out = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(m))
                   : static_cast<std::uint32_t>(m);
    return Read::Ok;
}

Read ParseInt(const char* text, int& out)
{
    bool negative = false;
    std::uint64_t m = 0;
    const Read r = ParseMagnitude(text, negative, m);
    if (r != Read::Ok)
        return r;
    // The negative side reaches one further, to -2147483648; its magnitude does not fit an int,
    // hence the negation as long long.
    if (m > (negative ? static_cast<std::uint64_t>(INT_MAX) + 1 : static_cast<std::uint64_t>(INT_MAX)))
        return Read::OutOfRange;
    out = negative ? static_cast<int>(-static_cast<long long>(m)) : static_cast<int>(m);
    return Read::Ok;
}

Read ParseSize(const char* text, std::uint64_t& out)
{
    bool negative = false;
    std::uint64_t m = 0;
    const Read r = ParseMagnitude(text, negative, m);
    if (r != Read::Ok)
        return r;
    // Negative sizes wrap in 32 bits as in ParseUnsigned, while positive ones keep all 64 and may
    // exceed 4 GiB.
    if (negative)
    {
        if (m > UINT32_MAX)
            return Read::OutOfRange;
        out = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(m));
        return Read::Ok;
    }
    out = m;
    return Read::Ok;
}

Read GetSize(const TiXmlElement& e, const char* name, std::uint64_t& out)
{
    return ParseSize(e.Attribute(name), out);
}

Read GetUnsigned(const TiXmlElement& e, const char* name, std::uint32_t& out)
{
    return ParseUnsigned(e.Attribute(name), out);
}

Read GetYesNo(const TiXmlElement& e, const char* name, bool& out)
{
    int v = 0;
    const Read r = ParseInt(e.Attribute(name), v);
    if (r != Read::Ok)
        return r;
    if (v != 0 && v != 1)
        return Read::Unreadable;
    out = v == 1;
    return Read::Ok;
}

Read GetFirstNonBlank(const TiXmlElement& e, const char* name, char& out)
{
    const char* text = e.Attribute(name);
    if (!text)
        return Read::Missing;
    while (IsBlank(*text))
        ++text;
    if (!*text)
        return Read::Unreadable;
    out = *text;
    return Read::Ok;
}

// Blanks count here, unlike in GetFirstNonBlank, so a tab or a space can be the CSV separator.
Read GetFirstChar(const TiXmlElement& e, const char* name, char& out)
{
    const char* text = e.Attribute(name);
    if (!text)
        return Read::Missing;
    if (!*text)
        return Read::Unreadable;
    out = *text;
    return Read::Ok;
}

void SetUnsigned(TiXmlElement& e, const char* name, std::uint64_t value)
{
    // Passed as text because TinyXML's integer overload takes an int, which cannot hold
    // 4294967295.
    e.SetAttribute(name, std::to_string(value).c_str());
}

void SetChar(TiXmlElement& e, const char* name, char c)
{
    const char text[2] = {c, '\0'};
    e.SetAttribute(name, text);
}

std::unique_ptr<TiXmlElement> Build(const WTExportBase& engine, const WTExportChoices& c)
{
    auto e = std::make_unique<TiXmlElement>("exportsettings");
    // The engine writes first, so that the choices below replace its attributes of the same name;
    // the columns and the row range stay the engine's.
    engine.WriteXml(*e);
    e->SetAttribute("filename", c.path.utf8_str().data());
    e->SetAttribute("writeheader", c.writeHeader ? "1" : "0");
    e->SetAttribute("writecolumheaders", c.writeColumnHeaders ? "1" : "0");
    SetUnsigned(*e, "nthvalue", c.nthValue);
    SetChar(*e, "decimalseparator", c.decimalSeparator);
    SetChar(*e, "csvseparator", c.csvSeparator);
    SetUnsigned(*e, "numdigits", static_cast<unsigned>(c.numDigits));
    if (c.maxRows)
        SetUnsigned(*e, "maxnumrows", *c.maxRows);
    // Widened before multiplying: 4194304 kilobytes are 4294967296 bytes, which 32 bits cannot
    // hold.
    if (c.maxFileSizeKilobytes)
        SetUnsigned(*e, "maxfilesize", static_cast<std::uint64_t>(*c.maxFileSizeKilobytes) * 1024u);
    return e;
}

wxString WithCsvExtension(const wxString& path)
{
    return WTWithDefaultExtension(path, "csv");
}

std::uint32_t MinimumLinesPerFile(bool writeHeader, bool writeColumnHeaders)
{
    // Three lines from WriteHeader, one of titles and one data row: 5 with both, 1 with neither.
    return (writeHeader ? 3u : 0u) + (writeColumnHeaders ? 1u : 0u) + 1u;
}

} // namespace ovk::exportsettings
