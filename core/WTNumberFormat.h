#pragma once

#include <wx/string.h>

class wxConfigBase;

namespace ovk {

// How the plug-in windows write measured numbers: significant digits and decimal separator.
// The controller's options dialog stores it under "/settings"; each plug-in reads it once,
// when it starts, so a window never changes its format while it shows values.
class WTNumberFormat
{
public:
    static constexpr int kDefaultDigits = 6;
    static constexpr int kMinDigits = 3;
    static constexpr int kMaxDigits = 6;
    static constexpr char kDefaultSeparator = ',';
    // Entry names below "/settings", the names of the dialog's controls too.
    static const char* const kDigitsName;
    static const char* const kSeparatorName;
    static const char* const kDigitsKey;
    static const char* const kSeparatorKey;

    WTNumberFormat() = default;
    WTNumberFormat(int digits, char separator) : m_digits(digits), m_separator(separator) {}

    int GetDigits() const { return m_digits; }
    char GetSeparator() const { return m_separator; }

    static bool IsValidDigits(long digits) { return digits >= kMinDigits && digits <= kMaxDigits; }
    static bool IsValidSeparator(const wxString& text) { return text == "," || text == "."; }

    // The stored format. An entry that is missing keeps its default; one that is not a digit
    // count of the range or not one of the two separators keeps its default as well and is
    // named in `problem` (a hand-edited file must not give a window unreadable numbers).
    static WTNumberFormat Read(wxConfigBase& config, wxString* problem = nullptr);

    bool operator==(const WTNumberFormat& other) const
    {
        return m_digits == other.m_digits && m_separator == other.m_separator;
    }

private:
    int m_digits = kDefaultDigits;
    char m_separator = kDefaultSeparator;
};

} // namespace ovk
