/*
 * Checks and converts script text, working on copies so that the caller's text stays unchanged. A
 * search finds the first character that cannot be sent, and its position can be turned into a line
 * and column for a message. The wire form shortens each CR LF to one character, so a position in
 * it must be mapped back before it fits the editor's text.
 */
#include "scripteditor/ScriptText.h"

#include <wx/intl.h>

#include <cstdlib>
#include <cstring>

namespace ovk {

namespace ScriptText {

bool IsTypedCharAllowed(int c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    // strchr also matches the terminating zero and converts its argument to char, so without the
    // range test 0 would pass, and 0x123 could pass as 0x23, the "#".
    return c > 0 && c < 128 && std::strchr("#$()*+,-./:;<=>[]^_", c) != nullptr;
}

long FindInvalidChar(const wxString& text)
{
    long position = 0;
    for (auto it = text.begin(); it != text.end(); ++it, ++position) {
        const wxUniChar c = *it;
        if (c == '\r') {
            auto next = it;
            ++next;
            if (next != text.end() && *next == '\n')
                continue;
            return position;
        }
        if (c == '"' || c.GetValue() > 0xFF)
            return position;
    }
    return -1;
}

wxString DescribeInvalidChar(const wxString& text, long position)
{
    long line = 1;
    long column = 1;
    long at = 0;
    for (auto it = text.begin(); it != text.end() && at < position; ++it, ++at) {
        if (*it == '\n') {
            ++line;
            column = 1;
        } else if (*it != '\r') {
            ++column;
        }
    }
    wxString shown;
    if (position >= 0 && static_cast<size_t>(position) < text.length()) {
        const wxUniChar c = text[static_cast<size_t>(position)];
        if (c.GetValue() < 32 || c.GetValue() == 127)
            shown = wxString::Format("0x%02X", static_cast<unsigned>(c.GetValue()));
        else
            shown = "'" + wxString(c) + "'";
    }
    return wxString::Format(_("Invalid character %s at line %ld, column %ld"), shown, line, column);
}

wxString ToWire(const wxString& text)
{
    wxString wire = text;
    wire.Replace("\t", " ");
    wire.Replace("\r\n", "\n");
    return wire;
}

wxString FromWire(const wxString& answer)
{
    wxString text = answer;
    text.Replace("\"", "");
    text.Replace(" ", "\t");
    return text;
}

// Walks both positions together: for "ab", CR LF, "cd", wire position 2 gives 2 and 3 gives 4.
// Tabs need no care, since ToWire swaps them one for one.
long WireToTextPosition(const wxString& text, long wirePosition)
{
    long wire = 0;
    long position = 0;
    for (auto it = text.begin(); it != text.end(); ++it, ++position, ++wire) {
        if (wire == wirePosition)
            return position;
        auto next = it;
        ++next;
        // A CR LF is one line feed on the wire: a fault on it stands at the end of its line,
        // where the CR is; the caret there stays on the line the instrument named.
        if (*it == '\r' && next != text.end() && *next == '\n') {
            it = next;
            ++position;
        }
    }
    return position;
}

long LeadingInteger(const wxString& answer)
{
    return std::strtol(answer.utf8_str(), nullptr, 10);
}

wxString ToUnixLineEnds(const wxString& text)
{
    wxString out = text;
    out.Replace("\r\n", "\n");
    return out;
}

bool IsEmptyScript(const wxString& text)
{
    for (wxUniChar c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

long CountLines(const wxString& text)
{
    const long feeds = static_cast<long>(text.Freq('\n'));
    // "a", LF, "b" counts 2 lines, "a", LF counts 1 and an empty text 0.
    return feeds + (!text.empty() && text.Last() != '\n' ? 1 : 0);
}

} // namespace ScriptText

} // namespace ovk
