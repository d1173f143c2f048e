#pragma once

#include <wx/string.h>

#include <vector>

// Text and number helpers of the whole controller; numbers always in the C locale, whatever
// the user's locale is.
namespace ovk {

wxString IntToString(int value);
wxString LongToString(long value);
wxString DoubleToString(double value);
// True only when the whole text is an unsigned decimal number that fits.
bool StringToUInt(const wxString& text, unsigned int& value);
// Halves round up; everything below 0.5, negative values included, gives 0.
int RoundToInt(float value);
// Every piece between separators, empty ones included; an empty text gives one empty piece.
std::vector<wxString> SplitString(const wxString& text, const wxString& separator);

} // namespace ovk
