#pragma once

#include <cstdint>

class TiXmlElement;

namespace ovk {

// Reading and writing the attribute values of the "exportsettings" element that carries one
// export's choices from the dialog to the export engine and its table writer. The value
// forms are those of formatted stream extraction in the C locale: leading white space
// skipped, the number ends at the first character that is not part of it ("12x" is 12), a
// leading minus on an unsigned value wraps modulo 2^32 ("-1" is 4294967295, "no limit").
namespace exportsettings {

// The largest "maxfilesize" in kilobytes that 32 bits of bytes hold; the export dialog's
// field allows more, which the writer refuses rather than wraps.
inline constexpr std::uint32_t kMaxFileSizeKilobytes = 4194303;

enum class Read
{
    Ok,
    Missing,
    Unreadable,
    // The number is well-formed but does not fit 32 bits; never wrapped.
    OutOfRange,
};

Read ParseUnsigned(const char* text, std::uint32_t& out);
Read ParseInt(const char* text, int& out);

Read GetUnsigned(const TiXmlElement& e, const char* name, std::uint32_t& out);
// Only the numbers 1 and 0.
Read GetYesNo(const TiXmlElement& e, const char* name, bool& out);
// The first character that is not white space.
Read GetFirstNonBlank(const TiXmlElement& e, const char* name, char& out);
// The first character, white space included (a tab or a space is a valid separator).
Read GetFirstChar(const TiXmlElement& e, const char* name, char& out);

void SetUnsigned(TiXmlElement& e, const char* name, std::uint64_t value);
void SetChar(TiXmlElement& e, const char* name, char c);

} // namespace exportsettings

} // namespace ovk
