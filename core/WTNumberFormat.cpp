/*
 * Starts from the defaults and checks two stored entries independently, so a bad one leaves the
 * other in force, and the complaints about both gather in one text.
 */
#include "core/WTNumberFormat.h"

#include <wx/config.h>

namespace ovk {

const char* const WTNumberFormat::kDigitsName = "numdigits";
const char* const WTNumberFormat::kSeparatorName = "decimalseparator";
const char* const WTNumberFormat::kDigitsKey = "/settings/numdigits";
const char* const WTNumberFormat::kSeparatorKey = "/settings/decimalseparator";

WTNumberFormat WTNumberFormat::Read(wxConfigBase& config, wxString* problem)
{
    WTNumberFormat format;
    wxString bad;
    wxString text;
    if (config.Read(kDigitsKey, &text)) {
        long digits = 0;
        // Blanks around the number are accepted, but "5x" fails because ToLong wants the whole
        // text.
        if (text.Strip(wxString::both).ToLong(&digits) && IsValidDigits(digits))
            format.m_digits = static_cast<int>(digits);
        else
            bad += wxString::Format("%s=\"%s\" (not %d to %d); ", kDigitsKey, text, kMinDigits, kMaxDigits);
    }
    if (config.Read(kSeparatorKey, &text)) {
        if (IsValidSeparator(text))
            format.m_separator = static_cast<char>(text[0]);
        else
            bad += wxString::Format("%s=\"%s\" (not \",\" or \".\"); ", kSeparatorKey, text);
    }
    // Cuts the "; " that ends the last complaint; without complaints the caller's old text is
    // cleared.
    if (problem != nullptr)
        *problem = bad.empty() ? wxString() : bad.Left(bad.length() - 2);
    return format;
}

} // namespace ovk
