#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovk {

// Turns one stored value of a column into the text tables, displays and exports show, by the
// column's data type code. Independent of the process locale: numbers always use "." before
// the separator is applied. Not for two threads at once (the result text is shared).
class WTValueFormatter
{
public:
    WTValueFormatter();
    WTValueFormatter(int digits, char separator, int datatype, const wxString& unit, bool gmt);

    void SetDigits(int digits) { m_digits = digits; }
    void SetSeparator(char separator) { m_separator = separator; }
    void SetUnit(const wxString& unit) { m_unit = unit; }
    void SetWithUnit(bool withUnit) { m_withUnit = withUnit; }
    void SetDatatype(int datatype) { m_datatype = datatype; }
    void SetGMT(bool gmt) { m_gmt = gmt; }

    int GetDigits() const { return m_digits; }
    char GetSeparator() const { return m_separator; }
    int GetDatatype() const { return m_datatype; }
    const wxString& GetUnit() const { return m_unit; }
    bool GetWithUnit() const { return m_withUnit; }
    bool GetGMT() const { return m_gmt; }

    // The text of a value of the formatter's data type; kept until the next call.
    const wxString& Format(double value);
    // Engineering notation: `digits` significant digits, exponent a multiple of three.
    const wxString& FormatFloat(double value);
    // `digits` characters of 0 and 1, bit 0 leftmost.
    const wxString& FormatBits(int value);

    const wxString& GetResult() const { return m_result; }

    // The text Format gives, appended to `out` as UTF-8 without building a wxString: what
    // exports do for every cell. The text of the last date second is kept between calls.
    void AppendUtf8(double value, std::string& out);
    // Forgets that kept date text (a new export, or the time zone may have changed).
    void ForgetCachedDate() { m_dateValid = false; }

private:
    // The float text with "." as the separator into buf (600 bytes), its length returned.
    size_t FloatChars(double value, char* buf) const;
    // The text of the types other than 2 and 8 into buf (512 bytes); size_t(-1) for "----".
    size_t PlainChars(double value, char* buf) const;

    int m_digits = 6;
    char m_separator = '.';
    int m_datatype = 2;
    wxString m_unit;
    bool m_withUnit = false;
    bool m_gmt = true;
    wxString m_result;
    bool m_dateValid = false;
    int64_t m_dateSecond = 0;
    std::string m_dateText;
};

} // namespace ovk
