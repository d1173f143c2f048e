#pragma once

#include "core/KMXModeSet.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include <wx/string.h>

class TiXmlElement;

namespace ovk {

class KMXValueEntry;

// The wire form of a request as plug-in messages carry it: 62 bytes, no padding. Text fields
// are ISO-8859-1 with a terminating NUL when they are shorter than the field; a field filled
// to its last byte has none. Sequences of requests are plain concatenations of records.
#pragma pack(push, 1)
struct WTRequestRecord
{
    static constexpr size_t ValueSize = 16;
    static constexpr size_t RequestStringSize = 16;
    static constexpr size_t UnitSize = 10;

    char value[ValueSize];
    char request_string[RequestStringSize];
    int32_t modes;
    int32_t datatype;
    char unit[UnitSize];
    int32_t channel;
    int32_t minlist;
    int32_t maxlist;
};
#pragma pack(pop)

static_assert(sizeof(WTRequestRecord) == 62, "the request record is 62 bytes on the wire");
static_assert(offsetof(WTRequestRecord, modes) == 32 && offsetof(WTRequestRecord, unit) == 40 &&
                  offsetof(WTRequestRecord, maxlist) == 58,
              "field offsets are fixed by the protocol");
// The integers travel little-endian; the record is copied to and from the wire as it lies in
// memory, which is only right on a little-endian host.
static_assert(std::endian::native == std::endian::little, "little-endian host expected");

// One measured value (or one contiguous range of a list value) that a plug-in or the
// controller wants in every cycle. An empty mode set marks an unset request, which counts
// as empty everywhere.
class WTRequest
{
public:
    static constexpr int32_t DefaultDatatype = 2; // 32-bit float

    WTRequest() = default;
    explicit WTRequest(const WTRequestRecord& record);

    // Defined with the value catalogue (which owns KMXValueEntry), so that programs that never
    // see the catalogue do not link it.
    bool SetFromValue(const KMXValueEntry& entry, int channel, int minlist, int maxlist);
    // The same from the pieces of a catalogue entry.
    void Set(const wxString& value, const wxString& requestString, const KMXModeSet& modes,
             int32_t datatype, const wxString& unit, int channel, int minlist, int maxlist);

    bool IsValid() const { return !m_modes.IsEmpty(); }
    // A plain value (-1, -1) or a list range with 0 <= minlist <= maxlist whose count fits an
    // int. Records from a plug-in are checked with it before their counts size anything.
    bool HasValidRange() const
    {
        return (m_minlist == -1 && m_maxlist == -1) ||
               (0 <= m_minlist && m_minlist <= m_maxlist && m_maxlist < INT32_MAX);
    }
    int GetValueCount() const;

    bool Contains(const WTRequest& other) const;
    // Asymmetric by design: an unset request on the left equals anything.
    bool operator==(const WTRequest& other) const;
    bool Overlaps(const WTRequest& other) const;
    bool OverlapsOrAdjoins(const WTRequest& other) const;

    wxString GetName() const;
    wxString GetLabel(int index) const;
    wxString GetQuery() const;

    // For records the controller builds from its own catalogue: texts longer than their
    // field are cut to the field, characters outside ISO-8859-1 become '?'.
    void ToRecord(WTRequestRecord& record) const;
    // Takes each text up to its NUL or the whole field, as it comes.
    void FromRecord(const WTRequestRecord& record);

    // For records from outside (a plug-in's messages), which must not be changed on the way:
    // false, with the request left as it was and the reason in `why`, when a text field has no
    // NUL inside it (the text is longer than the field allows) or holds a byte that is no
    // ISO-8859-1 character (the controls 0x01..0x1F and 0x7F..0x9F), when the request string
    // holds a ";" (it goes into the instrument query, where it would start another command), or
    // when the range is neither plain (-1, -1) nor 0 <= minlist <= maxlist. The controller
    // answers such a record with result code 10.
    bool FromRecordChecked(const WTRequestRecord& record, wxString* why = nullptr);
    // The sending side's counterpart: false, with the record untouched, when a text is longer
    // than its field allows (15, 15 and 9 characters) or holds a character outside
    // ISO-8859-1, instead of sending a cut or altered request.
    bool ToRecordChecked(WTRequestRecord& record, wxString* why = nullptr) const;

    void WriteXml(TiXmlElement* element) const;
    bool ReadXml(const TiXmlElement* element);

    const wxString& GetValue() const { return m_value; }
    const wxString& GetRequestString() const { return m_requestString; }
    const KMXModeSet& GetModes() const { return m_modes; }
    int32_t GetDatatype() const { return m_datatype; }
    const wxString& GetUnit() const { return m_unit; }
    int32_t GetChannel() const { return m_channel; }
    int32_t GetMinList() const { return m_minlist; }
    int32_t GetMaxList() const { return m_maxlist; }

    void SetValue(const wxString& value) { m_value = value; }
    void SetRequestString(const wxString& text) { m_requestString = text; }
    void SetModes(const KMXModeSet& modes) { m_modes = modes; }
    void SetDatatype(int32_t datatype) { m_datatype = datatype; }
    void SetUnit(const wxString& unit) { m_unit = unit; }
    void SetChannel(int32_t channel) { m_channel = channel; }
    void SetRange(int32_t minlist, int32_t maxlist)
    {
        m_minlist = minlist;
        m_maxlist = maxlist;
    }

private:
    bool SameValue(const WTRequest& other) const
    {
        return m_value == other.m_value && m_channel == other.m_channel;
    }
    wxString GetBaseName() const;

    wxString m_value;
    wxString m_requestString;
    KMXModeSet m_modes;
    int32_t m_datatype = DefaultDatatype;
    wxString m_unit;
    int32_t m_channel = -1;
    int32_t m_minlist = -1;
    int32_t m_maxlist = -1;
};

} // namespace ovk
