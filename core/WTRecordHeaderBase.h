#pragma once

#include "core/WTRequest.h"

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

class TiXmlElement;

namespace ovk {

// The XML header of a recording file, one subclass per kind. The text is ISO-8859-1 and
// lives in the file's first 30000 bytes.
class WTRecordHeaderBase
{
public:
    // A row holds at most this many columns: 8 + 4 x 7498 bytes fill the 30000-byte row
    // buffer exactly. Counts read from a file above it are refused, never allocated.
    static constexpr int kMaxColumns = 7498;

    WTRecordHeaderBase() = default;
    virtual ~WTRecordHeaderBase() = default;

    virtual void WriteBody(TiXmlElement* head) const;
    virtual bool ReadBody(const TiXmlElement* head);
    virtual int GetRows() const { return m_rows; }
    virtual void AddRows(int n) { m_rows += n; }
    virtual void SetRows(int n) { m_rows = n; }
    virtual int GetColumnCount() const { return m_columns; }
    virtual int GetValueCount() const { return m_columns; }
    virtual int GetRowSize() const { return m_rowSize; }
    virtual const std::vector<WTRequest>& GetRequests() const = 0;
    virtual int GetColumnOf(const WTRequest& request) const = 0;
    virtual int GetDatatype(int column) const = 0;
    // An empty request for a column outside the header.
    virtual const WTRequest& GetRequest(int column) const = 0;
    virtual wxString GetColumnTitle(int column) const;

    void SetDate(int64_t date) { m_date = date; }
    int64_t GetDate() const { return m_date; }
    void SetDeviceIdn(const wxString& idn) { m_deviceIdn = idn; }
    const wxString& GetDeviceIdn() const { return m_deviceIdn; }
    void SetComment(const wxString& comment) { m_comment = comment; }
    const wxString& GetComment() const { return m_comment; }
    const wxString& GetVersion() const { return m_version; }

    // The printed document, ISO-8859-1 bytes.
    std::string ToXml() const;
    // The printed document when it stays below `limit` bytes, shortening the comment as far
    // as needed (the stored comment too, so that every later rewrite agrees); false when
    // even an empty comment does not make it fit.
    bool ToXmlWithin(size_t limit, std::string& text);
    bool ReadXml(const std::string& text);

    // Why the last ReadXml failed.
    const wxString& GetError() const { return m_error; }

protected:
    bool Fail(const wxString& why);
    // Reads a "recordset" element: rows, then one request element per child through
    // `readOne`, which must succeed for each.
    template <typename Request, typename ReadOne>
    bool ReadRecordset(const TiXmlElement* head, std::vector<Request>& list, ReadOne readOne);
    void SetColumnCount(int columns)
    {
        m_columns = columns;
        m_rowSize = 8 + 4 * columns;
    }

    int64_t m_date = 0;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    wxString m_version;
    wxString m_deviceIdn;
    wxString m_comment;
    int32_t m_rowSize = 8;
    wxString m_error;
};

// An unsigned decimal as the C format "%u" reads it (leading blanks, digits, the rest
// ignored); false without digits or beyond the 32 bits.
bool ParseUnsigned(const char* text, uint32_t& value);

} // namespace ovk

#include "core/WTRecordHeaderBase.inl"
