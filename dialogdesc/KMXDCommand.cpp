/*
 * Turns the text of a dialog field into a command for the instrument. KMXDWidgetValue or
 * KMXDDateValue first brings the text into the form the command takes, then KMXDBuildCommand
 * checks that value and puts it in place of the mark in the command template. KMXDReadDateOrder
 * works out from a date already shown which part is which, and its result is the order
 * KMXDDateValue expects.
 */
#include "dialogdesc/KMXDCommand.h"

#include "dialogdesc/KMXDHandler.h"
#include "dialogdesc/KMXDLex.h"

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include <climits>
#include <utility>

// Reads blanks, one sign and digits, and ignores whatever follows; text without digits counts as
// 0, which is then limited like any other number. A max below min means no limits.
int KMXDClampNumber(const wxString& text, int min, int max)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i].GetValue() - '0');
        // The cap is one above INT_MAX so that a negated run of digits can still reach INT_MIN:
        // "-99999999999" gives -2147483648, and without the minus 2147483647.
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1; // a long run of digits saturates
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    if (n < INT_MIN)
        n = INT_MIN;
    if (max >= min) {
        if (n < min)
            n = min;
        if (n > max)
            n = max;
    }
    return static_cast<int>(n);
}

namespace {

// The dot-separated parts of a date; one empty part at the very end ("24.12.2008.") is none.
wxArrayString DateParts(const wxString& text)
{
    // The '\0' turns off wxSplit's escape character, so a backslash in the text stays an ordinary
    // character.
    wxArrayString parts = wxSplit(text, '.', '\0');
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();
    return parts;
}

bool AllDigits(const wxString& part)
{
    if (part.empty())
        return false;
    for (wxUniChar c : part)
        if (c < '0' || c > '9')
            return false;
    return true;
}

long PartNumber(const wxString& part)
{
    long n = 0;
    return part.ToLong(&n) ? n : 0;
}

} // namespace

KMXDDateOrder KMXDReadDateOrder(const wxString& shown)
{
    wxArrayString parts = DateParts(shown);
    for (wxString& part : parts)
        part.Trim(true).Trim(false);
    if (parts.size() != 3 || !AllDigits(parts[0]) || !AllDigits(parts[1]) || !AllDigits(parts[2]))
        return KMXDDateOrder();
    // A part longer than two characters is the year; failing that, the first part above 31, as 98
    // in "24.12.98". "24.12.08" has neither, so the default order is returned.
    int year = -1;
    for (int i = 0; i < 3 && year < 0; ++i)
        if (parts[i].length() > 2)
            year = i;
    for (int i = 0; i < 3 && year < 0; ++i)
        if (PartNumber(parts[i]) > 31)
            year = i;
    if (year < 0)
        return KMXDDateOrder();
    const int first = year == 0 ? 1 : 0;
    const int second = year == 2 ? 1 : 2;
    KMXDDateOrder order;
    order.year = year;
    // Year first: year.month.day; otherwise the day leads (day.month.year, day.year.month).
    order.month = year == 0 ? first : second;
    order.day = year == 0 ? second : first;
    // "12.24.2008" starts as day 12, month 24 and is swapped to month 12, day 24. When both are 12
    // or less nothing tells them apart and the day stays first.
    if (PartNumber(parts[order.month]) > 12 && PartNumber(parts[order.day]) <= 12)
        std::swap(order.month, order.day);
    return order;
}

KMXDValue KMXDDateValue(const wxString& text, const KMXDDateOrder& order)
{
    KMXDValue v;
    wxArrayString parts = DateParts(text);
    for (wxString& part : parts)
        part.Trim(true).Trim(false);
    // The size is tested first because the order's positions index the parts; parts after the
    // third are ignored.
    const bool readable = parts.size() >= 3 && AllDigits(parts[order.year]) && AllDigits(parts[order.month]) &&
                          AllDigits(parts[order.day]);
    if (!readable) {
        wxString shape[3];
        shape[order.year] = _("YYYY");
        shape[order.month] = _("MM");
        shape[order.day] = _("DD");
        v.error = wxString::Format(_("The date needs day, month and year (%s)."),
                                   shape[0] + "." + shape[1] + "." + shape[2]);
        return v;
    }
    v.ok = true;
    // The command takes year, month, day whatever the shown order, with the digits as typed:
    // "24.12.2008" read day first becomes "2008,12,24".
    v.value = parts[order.year] + "," + parts[order.month] + "," + parts[order.day];
    return v;
}

KMXDValue KMXDWidgetValue(int kind, const wxString& text, bool checked, int min, int max)
{
    KMXDValue v;
    v.ok = true;
    switch (kind) {
    case KMXD_INPUT:
        // A decimal comma becomes a point, "3,5" to "3.5".
        v.value = text;
        v.value.Replace(",", ".");
        break;
    case KMXD_DATE:
        return KMXDDateValue(text, KMXDDateOrder());
    case KMXD_TIME:
        v.value = text;
        v.value.Replace(":", ",");
        break;
    case KMXD_CHECK:
        v.value = wxString::Format(" %i", checked ? 1 : 0);
        break;
    case KMXD_SPIN:
        v.value = wxString::Format("%i", KMXDClampNumber(text, min, max));
        break;
    default:
        v.value = text;
        break;
    }
    return v;
}

bool KMXDBuildCommand(const wxString& iface, const wxString& value, std::string& command, wxString& error)
{
    // "@@" asks for the value in double quotes, which is why a quote inside the value is refused
    // only then.
    const bool quoted = iface.find("@@") != wxString::npos;
    for (wxUniChar c : value) {
        const wxUint32 u = c.GetValue();
        if (u == '\r' || u == '\n' || u == 0) {
            error = _("The value must not hold a line break.");
            return false;
        }
        if (u == ';') {
            error = _("The value must not hold ';'.");
            return false;
        }
        if (u == '"' && quoted) {
            error = _("The value must not hold a double quote.");
            return false;
        }
        // The command is sent as Latin-1, one byte a character, which ends at 0xff.
        if (u > 0xff) {
            error = wxString::Format(_("The instrument cannot show the character '%s'."), wxString(c));
            return false;
        }
    }
    wxString text = iface;
    // With the value abc, "@@" becomes "abc" including the quotes, while a template with single
    // marks takes the bare value at every "@". On a refused value, command is left untouched.
    if (quoted)
        text.Replace("@@", "\"" + value + "\"");
    else
        text.Replace("@", value);
    command = KMXDToLatin1(text);
    return true;
}
