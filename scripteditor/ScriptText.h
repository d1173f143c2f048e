#pragma once

#include <wx/string.h>

namespace ovk {

// The forms a script takes between the editor, script files and the instrument. The
// instrument keeps the script as one quoted text, so nothing that could end that text early
// or that the instrument's language cannot hold may reach it.
namespace ScriptText {

// Whether the character can be typed into the script control.
bool IsTypedCharAllowed(int c);

// The position (in characters) of the first character a script cannot contain: anything the
// control refuses when typed except the tab, the blank and the line feed (a CR only right
// before a line feed). -1 when the text is clean.
long FindInvalidChar(const wxString& text);
// "Invalid character %s at line %d, column %d", for the state pane.
wxString DescribeInvalidChar(const wxString& text, long position);

// What goes between the quotes of "FORM": every tab a blank and every CR LF a line feed.
wxString ToWire(const wxString& text);
// The editor's text from the instrument's answer: the quotes go, blanks become tabs.
wxString FromWire(const wxString& answer);
// The editor position of the character at `wirePosition` of ToWire(text); a position beyond
// the end gives the text's end.
long WireToTextPosition(const wxString& text, long wirePosition);

// The leading integer of an answer, as atoi reads it: 0 when it starts with none.
long LeadingInteger(const wxString& answer);

// Every CR LF as LF (files opened, and files saved with Unix line ends).
wxString ToUnixLineEnds(const wxString& text);

} // namespace ScriptText

} // namespace ovk
