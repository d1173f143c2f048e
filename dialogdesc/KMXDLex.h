#pragma once

// Lexical helpers of the dialog-description language. A description is a NUL-ended run of
// ISO-8859-1 bytes; positions are pointers into it and the end of the text is the NUL.

#include <wx/string.h>

#include <string>
#include <vector>

// Blanks (space, TAB) and a comment up to, not over, its line feed.
const char* KMXDSkipBlanks(const char* pos);
// Blanks, line feeds and comments.
const char* KMXDSkipSpace(const char* pos);
// The first blank, line feed or end of text at or behind pos.
const char* KMXDTokenEnd(const char* pos);

// A decimal integer as the language reads numbers: leading blanks and a sign, digits up to the
// first other character, no digits gives 0. Returns false when the digits stand for a number
// outside the signed 32-bit range (the instrument is outside input: never wrap silently).
bool KMXDReadNumber(const std::string& value, int& out);

// Appends the ';'-separated integers of value to list; false (and the message) when malformed.
bool KMXDParseIntList(const std::string& value, std::vector<int>& list);

// Descriptions and the commands built from them are ISO-8859-1 whatever the locale is.
wxString KMXDFromLatin1(const std::string& bytes);
wxString KMXDFromLatin1(const char* begin, const char* end);
std::string KMXDToLatin1(const wxString& text);
