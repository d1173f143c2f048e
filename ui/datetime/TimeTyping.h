#pragma once

#include <wx/string.h>

namespace ovk {

// The editing rules of the time-of-day text, apart from any window: a typed digit overwrites
// the digit at the caret in place (stepping over a colon), and only digits that keep the
// text a valid time are taken. The text is "HH:MM", "HH:MM:SS" or "HH:MM:SS:mmm" by kind
// (0, 1, 2); colons stand at 2, 5 and 8.
namespace TimeTyping {

bool IsColon(long p);

// Whether the digit c may be typed at caret position p of text.
bool IsAllowedDigit(const wxString& text, int kind, long p, wxChar c);

// Types c at caret: on success text holds the new time and caret its next position (past
// a colon). False, with text and caret unchanged, when c is not taken there (not a digit,
// not allowed, or the caret at the end).
bool TypeDigit(wxString& text, int kind, long& caret, wxChar c);

// Types the digits of pasted in turn from caret; every other character only separates them.
// All or nothing: false, with text and caret unchanged, when the text holds no digit or one
// of them is not taken, so that a paste never leaves half a time.
bool TypeText(wxString& text, int kind, long& caret, const wxString& pasted);

} // namespace TimeTyping

} // namespace ovk
