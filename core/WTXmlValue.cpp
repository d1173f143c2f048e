/*
 * Converts text to and from Latin-1 and moves typed values in and out of XML attributes. A value
 * is written through XmlFormatValue and read back through XmlParseValue; both use streams fixed to
 * the classic locale for numbers. A missing attribute reaches the parsers as a null pointer, which
 * they reject. When parsing fails, the caller's variable keeps its old value.
 */
#include "core/WTXmlValue.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace ovk {

std::string ToLatin1(const wxString& text)
{
    std::string out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 cp = c.GetValue();
        // U+00E4 becomes the single byte 0xE4, while the euro sign U+20AC becomes '?'.
        out += cp < 256 ? static_cast<char>(cp) : '?';
    }
    return out;
}

wxString Latin1Unkept(const wxString& text)
{
    wxString out;
    // `out` doubles as the record of characters already seen, which is why each is searched for
    // there before it is added.
    for (wxUniChar c : text)
        if (c.GetValue() >= 256 && out.Find(c) == wxNOT_FOUND)
            out += c;
    return out;
}

wxString FromLatin1(const std::string& bytes)
{
    wxString out;
    out.reserve(bytes.size());
    // Where char is signed, byte 0xE4 is negative and would widen to a huge code point without the
    // cast through unsigned char.
    for (char b : bytes)
        out += wxUniChar(wxUint32(static_cast<unsigned char>(b)));
    return out;
}

wxString FromLatin1(const char* bytes)
{
    // A std::string must not be built from a null pointer, so null is turned into an empty text
    // first.
    return bytes ? FromLatin1(std::string(bytes)) : wxString();
}

namespace {

std::ostringstream MakeOut()
{
    std::ostringstream os;
    // A global locale with digit grouping could otherwise write 1000000 as "1,000,000".
    os.imbue(std::locale::classic());
    os << std::fixed << std::setprecision(10);
    return os;
}

template <typename T>
bool StreamParse(const char* text, T& value)
{
    std::istringstream is{std::string(text)};
    is.imbue(std::locale::classic());
    // A failed extraction can still write to its target (0, or the type's limit on overflow), so
    // the number is read into a temporary first.
    T v{};
    is >> v;
    if (is.fail())
        return false;
    value = v;
    return true;
}

// Compares only as many characters as `word` has, so "infinity" matches "inf". `word` must be
// lower case. A shorter text is not read past its end, because its terminating zero already
// differs.
bool EqualsNoCase(const char* text, const char* word)
{
    const size_t n = std::strlen(word);
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

} // namespace

std::string XmlFormatValue(char value)
{
    return std::string(1, value);
}

std::string XmlFormatValue(int32_t value)
{
    auto os = MakeOut();
    os << value;
    return os.str();
}

std::string XmlFormatValue(uint32_t value)
{
    auto os = MakeOut();
    os << value;
    return os.str();
}

std::string XmlFormatValue(float value)
{
    auto os = MakeOut();
    os << value;
    return os.str();
}

bool XmlParseValue(const char* text, char& value)
{
    if (!text)
        return false;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (!*text)
        return false;
    value = *text;
    return true;
}

bool XmlParseValue(const char* text, int32_t& value)
{
    return text && StreamParse(text, value);
}

bool XmlParseValue(const char* text, uint32_t& value)
{
    return text && StreamParse(text, value);
}

bool XmlParseValue(const char* text, float& value)
{
    if (!text)
        return false;
    // The stream writes non-finite floats as "nan", "-nan", "inf" and "-inf" but does not
    // read them back; a recording whose instrument measured no frequency must still open.
    const char* p = text;
    // The special words are compared by hand, so the white space the stream would skip has to be
    // skipped here too.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    // The sign is passed over on a separate pointer; an ordinary number is still parsed from
    // `text`, sign included.
    const char* q = p;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
    }
    if (EqualsNoCase(q, "nan")) {
        value = negative ? -std::numeric_limits<float>::quiet_NaN()
                         : std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (EqualsNoCase(q, "inf")) {
        value = negative ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
        return true;
    }
    return StreamParse(text, value);
}

void XmlSetValue(TiXmlElement* element, const char* name, char value)
{
    element->SetAttribute(name, XmlFormatValue(value));
}

void XmlSetValue(TiXmlElement* element, const char* name, int32_t value)
{
    element->SetAttribute(name, XmlFormatValue(value));
}

void XmlSetValue(TiXmlElement* element, const char* name, uint32_t value)
{
    element->SetAttribute(name, XmlFormatValue(value));
}

void XmlSetValue(TiXmlElement* element, const char* name, float value)
{
    element->SetAttribute(name, XmlFormatValue(value));
}

bool XmlGetValue(const TiXmlElement* element, const char* name, char& value)
{
    return element && XmlParseValue(element->Attribute(name), value);
}

bool XmlGetValue(const TiXmlElement* element, const char* name, int32_t& value)
{
    return element && XmlParseValue(element->Attribute(name), value);
}

bool XmlGetValue(const TiXmlElement* element, const char* name, uint32_t& value)
{
    return element && XmlParseValue(element->Attribute(name), value);
}

bool XmlGetValue(const TiXmlElement* element, const char* name, float& value)
{
    return element && XmlParseValue(element->Attribute(name), value);
}

void XmlAddDateTime(TiXmlElement* parent, int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    // localtime_r fills the caller's own tm, where localtime would use a buffer shared between
    // threads.
    localtime_r(&t, &local);
    TiXmlElement date("date");
    // tm_year counts from 1900, so 124 is written as 2024; tm_mon is written as it is, so December
    // is 11.
    date.SetAttribute("year", local.tm_year + 1900);
    date.SetAttribute("month", local.tm_mon);
    date.SetAttribute("day", local.tm_mday);
    parent->InsertEndChild(date);
    TiXmlElement time("time");
    time.SetAttribute("hour", local.tm_hour);
    time.SetAttribute("minute", local.tm_min);
    time.SetAttribute("second", local.tm_sec);
    parent->InsertEndChild(time);
}

} // namespace ovk
