#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>
#include <wx/string.h>

namespace ovk {

// Recording headers, projects and configurations are ISO-8859-1 documents. A character
// outside Latin-1 becomes '?' on the way out; every byte maps to its code point on the way
// in, so nothing depends on the process locale.
std::string ToLatin1(const wxString& text);
// The characters of text that ToLatin1 cannot keep, each once in the order they first occur.
wxString Latin1Unkept(const wxString& text);
wxString FromLatin1(const std::string& bytes);
wxString FromLatin1(const char* bytes);

// Typed attribute and list storage of the sampling records and parameter blocks: numbers in
// the C locale, floats in fixed notation with ten decimals (50 -> "50.0000000000"), integers
// in plain decimal, a char as the character itself. Reading skips leading white space and
// ignores what follows the number; a float also reads back the "nan" and "inf" texts that
// writing a non-finite value produces.
void XmlSetValue(TiXmlElement* element, const char* name, char value);
void XmlSetValue(TiXmlElement* element, const char* name, int32_t value);
void XmlSetValue(TiXmlElement* element, const char* name, uint32_t value);
void XmlSetValue(TiXmlElement* element, const char* name, float value);

bool XmlGetValue(const TiXmlElement* element, const char* name, char& value);
bool XmlGetValue(const TiXmlElement* element, const char* name, int32_t& value);
bool XmlGetValue(const TiXmlElement* element, const char* name, uint32_t& value);
bool XmlGetValue(const TiXmlElement* element, const char* name, float& value);

// The text forms used by the above, for one value.
std::string XmlFormatValue(char value);
std::string XmlFormatValue(int32_t value);
std::string XmlFormatValue(uint32_t value);
std::string XmlFormatValue(float value);
bool XmlParseValue(const char* text, char& value);
bool XmlParseValue(const char* text, int32_t& value);
bool XmlParseValue(const char* text, uint32_t& value);
bool XmlParseValue(const char* text, float& value);

// The "date" (year, month 0 to 11, day) and "time" (hour, minute, second) elements of the
// local time `seconds` since 1970, appended to parent: how recording headers and projects
// stamp when they were written.
void XmlAddDateTime(TiXmlElement* parent, int64_t seconds);

// A group element holding one item element per value, the value as the item's text.
template <typename T>
void XmlSetList(TiXmlElement* parent, const char* group, const char* item,
                const std::vector<T>& values)
{
    TiXmlElement groupElement(group);
    for (const T& v : values) {
        TiXmlElement itemElement(item);
        TiXmlText text(XmlFormatValue(v));
        itemElement.InsertEndChild(text);
        groupElement.InsertEndChild(itemElement);
    }
    parent->InsertEndChild(groupElement);
}

// Empties `values`; false when the group is missing or an item's text is missing or does not
// parse (the values before it stay). Children of other names are skipped.
template <typename T>
bool XmlGetList(const TiXmlElement* parent, const char* group, const char* item,
                std::vector<T>& values)
{
    values.clear();
    const TiXmlElement* groupElement = parent ? parent->FirstChildElement(group) : nullptr;
    if (!groupElement)
        return false;
    for (const TiXmlElement* e = groupElement->FirstChildElement(item); e;
         e = e->NextSiblingElement(item)) {
        T v{};
        const char* text = e->GetText();
        if (!text || !XmlParseValue(text, v))
            return false;
        values.push_back(v);
    }
    return true;
}

} // namespace ovk
