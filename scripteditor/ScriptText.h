#pragma once

#include <wx/string.h>

namespace ovk {

// The forms a script takes between the editor, script files and the instrument. The
// instrument keeps the script as one quoted text, so nothing that could end that text early
// may reach it; what else the script holds is the instrument's to judge.
namespace ScriptText {

// Whether the character can be typed into the script control. Typing is narrower than what
// a script may hold: the instrument's own scripts carry units such as "Eff.%" and files may
// hold ISO-8859-1 letters in their comments.
bool IsTypedCharAllowed(int c);

// The position (in characters) of the first character that cannot travel inside the quoted
// script: a double quote (it would end the text and let the rest run as commands), a CR
// that does not start a CR LF (the instrument's line end), and a character that is not one
// ISO-8859-1 byte (it would reach the instrument as another one). -1 when the text can go.
long FindInvalidChar(const wxString& text);
// "Invalid character %s at line %d, column %d", for the state pane.
wxString DescribeInvalidChar(const wxString& text, long position);

// What goes between the quotes of "FORM": every tab a blank and every CR LF a line feed.
wxString ToWire(const wxString& text);
// The editor's text from the instrument's answer: the quotes go, blanks become tabs.
wxString FromWire(const wxString& answer);
// The editor position of the character at `wirePosition` of ToWire(text): the line feed of a
// CR LF maps to its CR, the end of the line it ends; a position beyond the end gives the
// text's end.
long WireToTextPosition(const wxString& text, long wirePosition);

// The leading integer of an answer, as atoi reads it: 0 when it starts with none.
long LeadingInteger(const wxString& answer);

// Whether the text holds nothing but blanks, tabs and line ends: sent, it would leave the
// instrument without a script.
bool IsEmptyScript(const wxString& text);
// The number of lines of a text: every line feed ends one, and text after the last one is
// a line too.
long CountLines(const wxString& text);

// Every CR LF as LF (files opened, and files saved with Unix line ends).
wxString ToUnixLineEnds(const wxString& text);

} // namespace ScriptText

} // namespace ovk
