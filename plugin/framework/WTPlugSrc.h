#pragma once

#include <cstdint>

#include <wx/string.h>

namespace ovk {

class WTValueList;

// Where a plug-in window reads its records: one record per measuring cycle, a 64-bit stamp
// and one double per value. A value asked for beyond its record (or a record beyond the
// source) reads as NaN; nothing is ever read from outside the source's own storage.
//
// The source refers to the plug-in's value list (owned by the application object), whose
// length is the number of columns every window shows.
class WTPlugSrc
{
public:
    explicit WTPlugSrc(WTValueList& values) : m_values(values) {}
    virtual ~WTPlugSrc() = default;

    WTPlugSrc(const WTPlugSrc&) = delete;
    WTPlugSrc& operator=(const WTPlugSrc&) = delete;

    // Copies GetValueCount(record) values; false (nothing written) for a record outside.
    virtual bool GetRecord(int record, double* out) = 0;
    virtual double GetValue(int record, int index) = 0;
    // Records first..last, each right behind the one before; returns the doubles written.
    int GetRecords(int first, int last, double* out);
    virtual int GetCount() const = 0;
    virtual int GetValueCount(int record) const = 0;
    virtual int64_t GetStamp(int record) const = 0;
    // The text of a value in the source's own format (recordings only); returns 0.
    virtual int GetText(int record, int column, wxString& out);
    virtual wxString GetName() const = 0;

    // The value in the format of its value-list entry; empty beyond the value list.
    wxString GetValueText(int record, int index);
    wxString GetValueName(int index) const;
    int GetColumnCount() const;

protected:
    WTValueList& m_values;
};

} // namespace ovk
