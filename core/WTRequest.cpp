/*
 * Moves a request between three forms, the object, the packed wire record and the attributes of an
 * XML element, and builds its display names and instrument query. Each record direction comes
 * twice: the plain one cuts or accepts whatever it finds, the checked one refuses and leaves its
 * destination untouched. The range methods compare two requests by value name, channel and list
 * limits alone; modes, unit, datatype and request string play no part in a match. An empty mode
 * set makes a request unset, which gives it no values, name or label.
 */
#include "core/WTRequest.h"

#include "core/WTXmlValue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tinyxml.h>

namespace ovk {

namespace {

// Cuts to size - 1 characters so the field always keeps its NUL; the bytes behind it are
// zeroed so that no stale memory goes onto the wire.
void PutText(char* field, size_t size, const wxString& text)
{
    const std::string bytes = ToLatin1(text);
    std::memset(field, 0, size);
    std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

// Up to the first NUL, never past the field.
wxString GetText(const char* field, size_t size)
{
    const void* nul = std::memchr(field, '\0', size);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
    return FromLatin1(std::string(field, n));
}

// ISO-8859-1 assigns characters to 0x20..0x7E and 0xA0..0xFF; the other positions (the C0 and
// C1 controls) carry no character of it, and in a name or a query they could only smuggle a
// line end or a command separator in.
bool IsLatin1Character(uint32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF);
}

// A text field from outside: it must end with a NUL inside the field, and every byte before it
// must be a character. False with the reason otherwise.
bool GetTextChecked(const char* field, size_t size, const char* name, wxString& text,
                    wxString& why)
{
    const void* nul = std::memchr(field, '\0', size);
    if (!nul) {
        why = wxString::Format("the %s fills its %zu-byte field without an end", name, size);
        return false;
    }
    const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - field);
    for (size_t i = 0; i < n; ++i) {
        // The cast matters where char is signed: the byte 0xE9 would otherwise turn negative,
        // become a huge uint32_t and be refused although it is a character.
        if (!IsLatin1Character(static_cast<unsigned char>(field[i]))) {
            why = wxString::Format("the %s holds the byte 0x%02X, which is no ISO-8859-1 character",
                                   name, unsigned(static_cast<unsigned char>(field[i])));
            return false;
        }
    }
    text = FromLatin1(std::string(field, n));
    return true;
}

// The same rules for a text about to go into a field.
bool PutTextChecked(char* field, size_t size, const char* name, const wxString& text,
                    wxString& why)
{
    // Characters can be counted instead of bytes because each one accepted below becomes a single
    // ISO-8859-1 byte. With both tests passed, PutText has nothing to cut or replace.
    if (text.length() > size - 1) {
        why = wxString::Format("the %s \"%s\" is longer than %zu characters", name, text, size - 1);
        return false;
    }
    for (wxUniChar c : text) {
        if (!IsLatin1Character(c.GetValue())) {
            why = wxString::Format("the %s \"%s\" holds a character outside ISO-8859-1", name,
                                   text);
            return false;
        }
    }
    PutText(field, size, text);
    return true;
}

} // namespace

WTRequest::WTRequest(const WTRequestRecord& record)
{
    FromRecord(record);
}

// Stores the pieces as given, without a check; HasValidRange tells afterwards whether the list
// limits are usable.
void WTRequest::Set(const wxString& value, const wxString& requestString, const KMXModeSet& modes,
                    int32_t datatype, const wxString& unit, int channel, int minlist, int maxlist)
{
    m_value = value;
    m_requestString = requestString;
    m_modes = modes;
    m_datatype = datatype;
    m_unit = unit;
    m_channel = channel;
    m_minlist = minlist;
    m_maxlist = maxlist;
}

int WTRequest::GetValueCount() const
{
    if (!IsValid())
        return 0;
    // A plain value counts as one, since -1 - (-1) + 1 is 1; the range 3..7 gives 5. The result
    // fits an int only for ranges that HasValidRange accepts.
    return m_maxlist - m_minlist + 1;
}

// With valid ranges a plain value and a list never contain each other: -1 lies below every list
// index, so one of the two limit tests fails.
bool WTRequest::Contains(const WTRequest& other) const
{
    return SameValue(other) && m_minlist <= other.m_minlist && other.m_maxlist <= m_maxlist;
}

// Because of the unset case the order of the operands matters: an unset request on the right is
// compared like any other and usually differs.
bool WTRequest::operator==(const WTRequest& other) const
{
    if (m_modes.IsEmpty())
        return true;
    return SameValue(other) && m_minlist == other.m_minlist && m_maxlist == other.m_maxlist;
}

bool WTRequest::Overlaps(const WTRequest& other) const
{
    if (!SameValue(other))
        return false;
    auto inside = [this](int32_t i) { return m_minlist <= i && i <= m_maxlist; };
    // The last test catches a range that encloses this one: for 3..7 against 0..10 neither 0 nor
    // 10 lies inside 3..7, yet they overlap.
    return inside(other.m_minlist) || inside(other.m_maxlist) ||
           (other.m_minlist <= m_minlist && m_maxlist <= other.m_maxlist);
}

bool WTRequest::OverlapsOrAdjoins(const WTRequest& other) const
{
    if (Overlaps(other))
        return true;
    // 0..3 and 4..6 adjoin, as 3 + 1 is 4. The additions need limits below INT32_MAX, which
    // HasValidRange demands.
    return SameValue(other) &&
           (m_maxlist + 1 == other.m_minlist || other.m_maxlist + 1 == m_minlist);
}

wxString WTRequest::GetBaseName() const
{
    wxString name = m_value;
    // Channels number from 1 in names; 0 and the default -1 add nothing, so "U" stays "U" while
    // channel 2 gives "U2".
    if (m_channel > 0)
        name << m_channel;
    return name;
}

wxString WTRequest::GetName() const
{
    if (!IsValid())
        return wxString();
    wxString name = GetBaseName();
    if (m_minlist >= 0)
        name += wxString::Format(" (%i:%i)", m_minlist, m_maxlist);
    return name;
}

// `index` counts from 0 within the range: with minlist 3, index 2 gives "(:5)". An index outside
// the range gives the whole range instead, as in "(3:7)".
wxString WTRequest::GetLabel(int index) const
{
    if (!IsValid())
        return wxString();
    wxString label = GetBaseName();
    if (m_minlist >= 0) {
        if (index >= 0 && index < GetValueCount())
            label += wxString::Format(" (:%i)", m_minlist + index);
        else
            label += wxString::Format(" (%i:%i)", m_minlist, m_maxlist);
    }
    if (!m_unit.empty())
        label += wxString::Format(" (%s)", m_unit);
    return label;
}

wxString WTRequest::GetQuery() const
{
    // A request string that already holds a "?" is a complete query, so neither channel nor range
    // is added to it.
    if (m_requestString.Find('?') != wxNOT_FOUND)
        return m_requestString;
    wxString query = m_requestString;
    if (m_channel >= 1)
        query += wxString::Format("%i?", m_channel);
    else
        query += "?";
    // The limits are padded to two digits: "READ" with channel 2 and the range 0..9 becomes
    // "READ2? (00:09)".
    if (m_minlist >= 0)
        query += wxString::Format(" (%.2i:%.2i)", m_minlist, m_maxlist);
    return query;
}

void WTRequest::ToRecord(WTRequestRecord& record) const
{
    PutText(record.value, sizeof(record.value), m_value);
    PutText(record.request_string, sizeof(record.request_string), m_requestString);
    record.modes = m_modes.GetMaskInt();
    record.datatype = m_datatype;
    PutText(record.unit, sizeof(record.unit), m_unit);
    record.channel = m_channel;
    record.minlist = m_minlist;
    record.maxlist = m_maxlist;
}

// Takes the numbers unchecked, so the range may be anything; call HasValidRange before a count
// from it sizes something.
void WTRequest::FromRecord(const WTRequestRecord& record)
{
    m_value = GetText(record.value, sizeof(record.value));
    m_requestString = GetText(record.request_string, sizeof(record.request_string));
    m_modes.SetMaskInt(record.modes);
    m_datatype = record.datatype;
    m_unit = GetText(record.unit, sizeof(record.unit));
    m_channel = record.channel;
    m_minlist = record.minlist;
    m_maxlist = record.maxlist;
}

bool WTRequest::FromRecordChecked(const WTRequestRecord& record, wxString* why)
{
    // The texts go into locals first and reach the members only after the last check, which keeps
    // the request whole on a refusal.
    wxString value, requestString, unit, reason;
    if (!GetTextChecked(record.value, sizeof(record.value), "value name", value, reason) ||
        !GetTextChecked(record.request_string, sizeof(record.request_string), "request string",
                        requestString, reason) ||
        !GetTextChecked(record.unit, sizeof(record.unit), "unit", unit, reason)) {
        if (why)
            *why = reason;
        return false;
    }
    if (requestString.Contains(";")) {
        if (why)
            *why = "the request string holds a \";\", which would start another command";
        return false;
    }
    // A scratch request that exists only to apply the range rule of HasValidRange to the record's
    // limits. Modes, datatype and channel are taken over without a check.
    WTRequest checked;
    checked.m_minlist = record.minlist;
    checked.m_maxlist = record.maxlist;
    if (!checked.HasValidRange()) {
        if (why)
            *why = wxString::Format("the list range %i..%i is neither plain nor ascending",
                                    int(record.minlist), int(record.maxlist));
        return false;
    }
    m_value = value;
    m_requestString = requestString;
    m_modes.SetMaskInt(record.modes);
    m_datatype = record.datatype;
    m_unit = unit;
    m_channel = record.channel;
    m_minlist = record.minlist;
    m_maxlist = record.maxlist;
    return true;
}

bool WTRequest::ToRecordChecked(WTRequestRecord& record, wxString* why) const
{
    // Built aside and copied at the end, so a refusal halfway leaves the caller's record as it
    // was.
    WTRequestRecord r{};
    wxString reason;
    if (!PutTextChecked(r.value, sizeof(r.value), "value name", m_value, reason) ||
        !PutTextChecked(r.request_string, sizeof(r.request_string), "request string",
                        m_requestString, reason) ||
        !PutTextChecked(r.unit, sizeof(r.unit), "unit", m_unit, reason)) {
        if (why)
            *why = reason;
        return false;
    }
    r.modes = m_modes.GetMaskInt();
    r.datatype = m_datatype;
    r.channel = m_channel;
    r.minlist = m_minlist;
    r.maxlist = m_maxlist;
    record = r;
    return true;
}

void WTRequest::WriteXml(TiXmlElement* element) const
{
    element->SetAttribute("value", ToLatin1(m_value));
    element->SetAttribute("request_string", ToLatin1(m_requestString));
    element->SetAttribute("modes", m_modes.GetMaskInt());
    element->SetAttribute("datatype", m_datatype);
    element->SetAttribute("unit", ToLatin1(m_unit));
    element->SetAttribute("channel", m_channel);
    element->SetAttribute("minlist", m_minlist);
    element->SetAttribute("maxlist", m_maxlist);
}

// Every attribute is required, and each is tested before its conversion because atoi must not get
// a null pointer. Reading stops at the first one missing, with the fields before it already
// replaced, so a request that returned false should not be used.
bool WTRequest::ReadXml(const TiXmlElement* element)
{
    const char* a = element->Attribute("value");
    if (!a)
        return false;
    m_value = FromLatin1(a);
    if (!(a = element->Attribute("request_string")))
        return false;
    m_requestString = FromLatin1(a);
    // Only present-or-not: a request read back from a file is taken as valid in every mode,
    // whatever mask was stored.
    if (!element->Attribute("modes"))
        return false;
    // The full mask also makes IsValid true; with an empty one the request would count as unset
    // and have no values.
    m_modes.SetMask(0xFFFFFFFFu);
    if (!(a = element->Attribute("datatype")))
        return false;
    m_datatype = std::atoi(a);
    if (!(a = element->Attribute("unit")))
        return false;
    m_unit = FromLatin1(a);
    if (!(a = element->Attribute("channel")))
        return false;
    m_channel = std::atoi(a);
    if (!(a = element->Attribute("minlist")))
        return false;
    m_minlist = std::atoi(a);
    if (!(a = element->Attribute("maxlist")))
        return false;
    m_maxlist = std::atoi(a);
    return true;
}

} // namespace ovk
