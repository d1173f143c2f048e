/*
 * Cuts zero-terminated text into styled tokens, for the script and for the state pane. A caller
 * repeats the call until it gives false; each token takes at least one byte, so the lengths
 * together cover the text without gaps. Script words pass through the last-word buffer and are
 * then looked up in the command set, so a name added later shows only when the text is styled
 * again.
 */
#include "scripteditor/ScriptTokenizer.h"

#include <cstring>
#include <string>
#include <unordered_set>

namespace ovk {

namespace {

std::unordered_set<std::string>& CommandNames()
{
    static std::unordered_set<std::string> names;
    return names;
}

// Overwritten by each word token, keywords and function names included; other tokens leave it as
// it is.
char g_lastWord[kLastWordSize] = {0};

bool IsWordChar(unsigned char c)
{
    return IsScriptLetter(c) || IsScriptDigit(c) || c == '_';
}

bool IsKeyword(const char* word, std::size_t length)
{
    static const char* const keywords[] = {"if", "else", "fi", "and", "or"};
    for (const char* k : keywords)
        if (std::strlen(k) == length && std::memcmp(k, word, length) == 0)
            return true;
    return false;
}

} // namespace

bool IsScriptLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsScriptDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool NextScriptToken(const char*& cursor, int& length, int& style)
{
    const char* start = cursor;
    const unsigned char c = static_cast<unsigned char>(*start);
    if (c == 0)
        return false;
    const char* end = start + 1;
    if (c == '#') {
        // Stops before the line feed, which becomes a token of its own; a CR before it stays in
        // the comment.
        while (*end && *end != '\n')
            ++end;
        style = kScriptStyleComment;
    } else if (c == '$') {
        while (IsWordChar(static_cast<unsigned char>(*end)))
            ++end;
        style = kScriptStyleVariable;
    } else if (std::strchr("()*+-/:<=>[]^", c)) {
        style = kScriptStyleOperator;
    } else if (IsScriptDigit(c)) {
        // "1.2.3" is one number, while "-5" is an operator and then a number.
        while (IsScriptDigit(static_cast<unsigned char>(*end)) || *end == '.')
            ++end;
        style = kScriptStyleNumber;
    } else if (IsScriptLetter(c)) {
        while (IsWordChar(static_cast<unsigned char>(*end)))
            ++end;
        const std::size_t n = static_cast<std::size_t>(end - start);
        const std::size_t kept = n < kLastWordSize - 1 ? n : kLastWordSize - 1;
        std::memcpy(g_lastWord, start, kept);
        g_lastWord[kept] = 0;
        // The order decides: "if(" stays a keyword, and a command name directly before "(" is
        // styled as a function.
        if (IsKeyword(start, n))
            style = kScriptStyleKeyword;
        else if (*end == '(')
            style = kScriptStyleFunction;
        else if (IsCommandName(g_lastWord))
            style = kScriptStyleCommand;
        else
            style = kScriptStyleWord;
    } else {
        style = kScriptStyleDefault;
    }
    length = static_cast<int>(end - start);
    cursor = end;
    return true;
}

// Gives the style before the length, the reverse of NextScriptToken; both are int, so swapped
// arguments would still compile.
bool NextStateToken(const char*& cursor, int& style, int& length)
{
    const char* start = cursor;
    if (*start == 0)
        return false;
    const char* end = start + 1;
    if (*start == '!') {
        while (*end && *end != '\n')
            ++end;
        style = kStateStyleError;
    } else {
        style = kStateStyleText;
    }
    length = static_cast<int>(end - start);
    cursor = end;
    return true;
}

void AddCommandName(const wxString& name)
{
    if (!name.empty())
        CommandNames().insert(std::string(name.utf8_str()));
}

bool IsCommandName(const char* word)
{
    return word && CommandNames().count(word) > 0;
}

void ClearCommandNames()
{
    CommandNames().clear();
}

const char* GetLastWord()
{
    return g_lastWord;
}

} // namespace ovk
