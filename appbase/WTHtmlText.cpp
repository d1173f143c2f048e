/*
 * Escapes plain text for HTML and turns simple HTML back into plain text. Both directions are
 * single passes over the input, so what a pass has written is not examined again: "&amp;lt;"
 * becomes "&lt;" and stays that. The way back looks entities up in a helper whose empty result
 * means that the "&" is kept as a character.
 */
#include "appbase/WTHtmlText.h"

namespace ovk {

wxString HtmlEscape(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) {
        switch (c.GetValue()) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

namespace {

// The character an entity stands for; empty when the name is none the log's texts use.
wxString EntityText(const wxString& name)
{
    if (name == "amp")
        return "&";
    if (name == "lt")
        return "<";
    if (name == "gt")
        return ">";
    if (name == "quot")
        return "\"";
    if (name == "apos")
        return "'";
    if (name == "nbsp")
        return " ";
    // Decimal and hexadecimal references both end here: "#39" is read from position 1 in base 10
    // and "#x27" from position 2 in base 16, and both give 39, the apostrophe.
    if (name.length() > 1 && name[0] == '#') {
        unsigned long code = 0;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        // The whole rest must be a number, so "#12a" gives empty, as do zero and values above
        // Unicode's last code point.
        if (name.Mid(hex ? 2 : 1).ToULong(&code, hex ? 16 : 10) && code > 0 && code <= 0x10FFFF)
            return wxString(wxUniChar(static_cast<wxUint32>(code)));
    }
    return wxString();
}

} // namespace

wxString HtmlToText(const wxString& markup)
{
    if (markup.find_first_of("<&") == wxString::npos)
        return markup;
    wxString out;
    out.reserve(markup.length());
    const size_t n = markup.length();
    size_t i = 0;
    while (i < n) {
        const wxUniChar c = markup[i];
        const bool opensTag = c == '<' && i + 1 < n && (wxIsalpha(markup[i + 1]) || markup[i + 1] == '/');
        const size_t end = opensTag ? markup.find('>', i) : wxString::npos;
        if (end != wxString::npos) {
            const wxString tag = markup.Mid(i + 1, end - i - 1).Lower();
            // Gives "br" for "br/" and an empty name for "/p", so a closing tag is dropped without
            // a line feed.
            const wxString name = tag.BeforeFirst(' ').BeforeFirst('/');
            if (name == "br" || (name == "p" && !out.empty()))
                out += '\n';
            i = end + 1;
        } else if (c == '&') {
            // At most nine characters may stand between "&" and ";", enough for "#x10FFFF"; a
            // semicolon further on belongs to ordinary text.
            const size_t semicolon = markup.find(';', i);
            const wxString shown = semicolon != wxString::npos && semicolon - i <= 10
                                       ? EntityText(markup.Mid(i + 1, semicolon - i - 1))
                                       : wxString();
            if (shown.empty()) {
                out += c;
                ++i;
            } else {
                out += shown;
                i = semicolon + 1;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace ovk
