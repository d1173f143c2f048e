#include "dialogdesc/KMXDCommand.h"

#include "dialogdesc/KMXDHandler.h"
#include "dialogdesc/KMXDLex.h"

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include <climits>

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

KMXDValue KMXDWidgetValue(int kind, const wxString& text, bool checked, int min, int max)
{
    KMXDValue v;
    v.ok = true;
    switch (kind) {
    case KMXD_INPUT:
        v.value = text;
        v.value.Replace(",", ".");
        break;
    case KMXD_DATE: {
        wxArrayString parts = wxSplit(text, '.', '\0');
        if (!parts.empty() && parts.back().empty())
            parts.pop_back(); // "24.12.2008." still names three parts
        if (parts.size() < 3) {
            v.ok = false;
            v.error = _("The date needs day, month and year (DD.MM.YYYY).");
            break;
        }
        v.value = parts[2] + "," + parts[1] + "," + parts[0];
        break;
    }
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
        if (u > 0xff) {
            error = wxString::Format(_("The instrument cannot show the character '%s'."), wxString(c));
            return false;
        }
    }
    wxString text = iface;
    if (quoted)
        text.Replace("@@", "\"" + value + "\"");
    else
        text.Replace("@", value);
    command = KMXDToLatin1(text);
    return true;
}
