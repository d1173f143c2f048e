/*
 * Applies typed and pasted digits to a fixed-width time text. TypeText feeds each digit through
 * TypeDigit, which asks IsAllowedDigit before overwriting a character. Work is done on copies, and
 * the caller's text and caret are assigned only after success.
 */
#include "ui/datetime/TimeTyping.h"

namespace ovk::TimeTyping {

namespace {

constexpr int kMilliseconds = 2;

bool IsDigit(wxChar c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool IsColon(long p)
{
    return p == 2 || p == 5 || p == 8;
}

bool IsAllowedDigit(const wxString& text, int kind, long p, wxChar c)
{
    if (!IsDigit(c))
        return false;
    // The millisecond digits take every digit (the colon before them included).
    if (kind == kMilliseconds && p >= 8)
        return true;
    if (c <= '2')
        return true;
    if (c == '3')
        return p != 0;
    // From 4 up, an hour's second digit needs a tens digit of 0 or 1: 19 passes, 24 does not.
    if (p == 1) {
        const wxChar hourTens = text.length() > 0 ? static_cast<wxChar>(text[0]) : '0';
        return hourTens == '0' || hourTens == '1';
    }
    if (c == '4' || c == '5')
        return p > 1;
    return p == 4 || p == 7;
}

bool TypeDigit(wxString& text, int kind, long& caret, wxChar c)
{
    if (!IsAllowedDigit(text, kind, caret, c))
        return false;
    const long target = IsColon(caret) ? caret + 1 : caret;
    if (target < 0 || target >= static_cast<long>(text.length()) || IsColon(target))
        return false;
    // With "19:30" and caret 0, typing 2 first turns the 9 into 3, giving "23:30".
    wxString typed = text;
    // "2" over an hour of 24 or more would leave no valid time.
    if (caret == 0 && c == '2' && typed.length() > 1 && !(typed[1] >= '0' && typed[1] <= '3'))
        typed[1] = '3';
    typed[static_cast<size_t>(target)] = c;
    // The caret skips the colons at 2 and 5 at once; at 8 it stops, and the next digit's target
    // becomes 9.
    long next = target + 1;
    if (next == 2 || next == 5)
        ++next;
    text = typed;
    caret = next;
    return true;
}

bool TypeText(wxString& text, int kind, long& caret, const wxString& pasted)
{
    wxString typed = text;
    long at = caret;
    bool any = false;
    for (wxChar c : pasted) {
        if (!IsDigit(c))
            continue;
        if (!TypeDigit(typed, kind, at, c))
            return false;
        any = true;
    }
    if (!any)
        return false;
    text = typed;
    caret = at;
    return true;
}

} // namespace ovk::TimeTyping
