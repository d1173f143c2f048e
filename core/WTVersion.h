#pragma once

#include <wx/string.h>

namespace ovk {

// The program version every writer of a recording header or project stamps in; readers
// compare the first four characters of what they find against it.
inline constexpr const char* kProgramVersion = "1.13";
inline constexpr const char* kProductName = "Wattora";
inline constexpr int kProgramVersionMajor = 1;
inline constexpr int kProgramVersionMinor = 13;

const char* GetProgramVersion();

// "1.13", made from the two numbers.
wxString GetVersionString();
// The numbers of a text that starts with one digit, a point and two digits; -1 otherwise.
int ParseVersionMajor(const wxString& text);
int ParseVersionMinor(const wxString& text);
// Major first, then minor; an unreadable text counts -1 for both and so is older.
bool IsVersionOlder(const wxString& a, const wxString& b);
// An unreadable version counts as not newer.
bool IsVersionNotNewer(const wxString& text);

} // namespace ovk
