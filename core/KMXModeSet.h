#pragma once

#include "core/BitSet32.h"

#include <wx/string.h>

namespace ovk {

// The instrument's measuring mode as "MODE?" reports it: 0..4, or -1 for anything else.
class KMXMeasuringMode
{
public:
    enum { Invalid = -1, Norm = 0, CEharm = 1, Flick = 2, Harm = 3, Trans = 4, Count = 5 };

    KMXMeasuringMode() = default;
    explicit KMXMeasuringMode(int number);

    int GetNumber() const { return m_number; }
    bool IsValid() const { return m_number != Invalid; }

    bool operator==(const KMXMeasuringMode& other) const { return m_number == other.m_number; }
    bool operator!=(const KMXMeasuringMode& other) const { return m_number != other.m_number; }

    // The translated name ("Norm", "CEharm", "Flick", "Harm", "Trans", "Invalid").
    wxString GetName() const;
    // The untranslated name of a mode number, "Invalid" outside 0..4.
    static wxString GetRawName(int number);
    wxString Format() const;

private:
    int m_number = Invalid;
};

// A set of measuring modes: bit n is mode n. Wherever a set is stored or sent its mask
// travels as a plain 32-bit integer, so a stored mask may have bits beyond the five modes
// (a request read back from XML holds all 32); Contains looks only at modes 0..4.
class KMXModeSet : public BitSet32
{
public:
    static constexpr uint32_t AllModes = 31;

    KMXModeSet() = default;
    // All five modes when n is 31, otherwise empty: no other number is taken as a mask.
    explicit KMXModeSet(int n);
    // A list of mode numbers such as "0;3"; pieces that are not a mode number are ignored.
    explicit KMXModeSet(const wxString& text, const wxString& separator = ";");

    static KMXModeSet FromMask(uint32_t mask);
    static KMXModeSet Single(const KMXMeasuringMode& mode);

    bool IsEmpty() const { return GetMask() == 0; }
    void SetAll() { SetMask(AllModes); }

    bool Contains(int mode) const;
    bool Contains(const KMXMeasuringMode& mode) const { return Contains(mode.GetNumber()); }
    bool Intersects(const KMXModeSet& other) const { return (GetMask() & other.GetMask()) != 0; }

    // Translated names of the contained modes, ascending, joined by "," without blanks.
    wxString GetNames() const;
    // The contained mode numbers, ascending, joined by separator ("0;3").
    wxString Format(const wxString& separator = ";") const;

    int32_t GetMaskInt() const { return static_cast<int32_t>(GetMask()); }
    void SetMaskInt(int32_t mask) { SetMask(static_cast<uint32_t>(mask)); }
};

} // namespace ovk
