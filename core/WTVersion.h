#pragma once

namespace ovk {

// The program version every writer of a recording header or project stamps in; readers
// compare the first four characters of what they find against it.
inline constexpr const char* kProgramVersion = "1.13";
inline constexpr const char* kProductName = "Wattora";

const char* GetProgramVersion();

} // namespace ovk
