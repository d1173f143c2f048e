#pragma once

#include <wx/string.h>

#include <cstddef>

namespace ovk {

// Styles of the script control, one per token kind.
enum ScriptStyle
{
    kScriptStyleDefault = 0, // single characters: blank, tab, line end, "," ";" "." ...
    kScriptStyleComment = 1,
    kScriptStyleNumber = 2,
    kScriptStyleNone = 3, // defined, never produced
    kScriptStyleVariable = 4,
    kScriptStyleFunction = 5,
    kScriptStyleOperator = 6,
    kScriptStyleKeyword = 7,
    kScriptStyleWord = 8,
    kScriptStyleCommand = 9
};

// Styles of the state pane: lines of results green, error lines (from "!") red.
enum StateStyle
{
    kStateStyleText = 1,
    kStateStyleError = 10
};

// The last-word buffer holds this many bytes with its terminating zero.
constexpr std::size_t kLastWordSize = 32;

// Character classes of the script language by byte value. Only ASCII letters and digits
// count: bytes from 0x80 up (UTF-8 sequences, Latin-1 letters) are single characters of
// style 0 whatever the C library's locale says.
bool IsScriptLetter(unsigned char c);
bool IsScriptDigit(unsigned char c);

// One token of the zero-terminated script text at cursor: advances the cursor past it and
// gives its length in bytes and its style; false at the terminating zero.
bool NextScriptToken(const char*& cursor, int& length, int& style);
// The same for the state pane's text.
bool NextStateToken(const char*& cursor, int& style, int& length);

// The program-wide list of script command names, looked up case-sensitively.
void AddCommandName(const wxString& name);
bool IsCommandName(const char* word);
void ClearCommandNames();
// The most recent word the script tokenizer read (at most its first 31 bytes).
const char* GetLastWord();

} // namespace ovk
