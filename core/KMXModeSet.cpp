/*
 * Turns measuring modes into numbers, names and lists, and lists back into sets. Numbers are
 * range-checked here before they reach the inherited bit operations, which would wrap them modulo
 * 32. Text output goes through Contains, so mask bits above mode 4 never show up in it.
 */
#include "core/KMXModeSet.h"

#include <wx/intl.h>
#include <wx/tokenzr.h>

#include <cerrno>
#include <cstdlib>

namespace ovk {

KMXMeasuringMode::KMXMeasuringMode(int number)
    : m_number(number >= 0 && number < Count ? number : Invalid)
{
}

wxString KMXMeasuringMode::GetRawName(int number)
{
    // Marked so that the catalogue holds them: GetName() looks them up at run time.
    static const char* const names[Count] = {wxTRANSLATE("Norm"), wxTRANSLATE("CEharm"),
                                             wxTRANSLATE("Flick"), wxTRANSLATE("Harm"),
                                             wxTRANSLATE("Trans")};
    if (number < 0 || number >= Count)
        return wxTRANSLATE("Invalid");
    return names[number];
}

wxString KMXMeasuringMode::GetName() const
{
    return wxGetTranslation(GetRawName(m_number));
}

wxString KMXMeasuringMode::Format() const
{
    return wxString::Format("%i", m_number);
}

namespace {

// A piece counts only when all of it is a decimal number; leading blanks are allowed.
bool ParseModeNumber(const wxString& piece, long& number)
{
    const wxScopedCharBuffer bytes = piece.utf8_str();
    const char* begin = bytes.data();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    number = std::strtol(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    // strtol also skips a sign after the blanks; a sign without digits ends at begin.
    return true;
}

} // namespace

// KMXModeSet(3) is therefore empty; FromMask(3) gives modes 0 and 1.
KMXModeSet::KMXModeSet(int n) : BitSet32(n == static_cast<int>(AllModes) ? AllModes : 0) {}

KMXModeSet::KMXModeSet(const wxString& text, const wxString& separator)
{
    // Empty pieces are returned too: "0;;3" yields "0", "" and "3", and the loop skips the middle
    // one.
    wxStringTokenizer pieces(text, separator, wxTOKEN_RET_EMPTY_ALL);
    while (pieces.HasMoreTokens()) {
        const wxString piece = pieces.GetNextToken();
        long number = 0;
        // The range check must come before Set: 32 would wrap to bit 0 and add mode 0.
        if (!piece.empty() && ParseModeNumber(piece, number) && number >= 0 &&
            number < KMXMeasuringMode::Count)
            Set(static_cast<int>(number), true);
    }
}

KMXModeSet KMXModeSet::FromMask(uint32_t mask)
{
    KMXModeSet set;
    set.SetMask(mask);
    return set;
}

KMXModeSet KMXModeSet::Single(const KMXMeasuringMode& mode)
{
    KMXModeSet set;
    // Invalid is -1, which Set would turn into bit 31, leaving a set that is not IsEmpty.
    if (mode.IsValid())
        set.Set(mode.GetNumber(), true);
    return set;
}

bool KMXModeSet::Contains(int mode) const
{
    // Without the bounds, Test(-1) would answer for bit 31, which a stored mask may have set.
    return mode >= 0 && mode < KMXMeasuringMode::Count && Test(mode);
}

wxString KMXModeSet::GetNames() const
{
    wxString names;
    for (int mode = 0; mode < KMXMeasuringMode::Count; ++mode) {
        if (!Contains(mode))
            continue;
        if (!names.empty())
            names += ",";
        names += KMXMeasuringMode(mode).GetName();
    }
    return names;
}

// Mask 9 (bits 0 and 3) gives "0;3", which the text constructor reads back as the same modes if
// given the same separator.
wxString KMXModeSet::Format(const wxString& separator) const
{
    wxString text;
    bool first = true;
    for (int mode = 0; mode < KMXMeasuringMode::Count; ++mode) {
        if (!Contains(mode))
            continue;
        if (!first)
            text += separator;
        text += wxString::Format("%i", mode);
        first = false;
    }
    return text;
}

} // namespace ovk
