#pragma once

// How a widget's change becomes the instrument command that carries it: the value as the
// element's kind writes it, the template's place holders, and the checks that keep a typed
// value from adding commands of its own. wxBase only, so the binding is tested headless.

#include <wx/string.h>

#include <string>

// The value a widget sends, or why it sends nothing.
struct KMXDValue
{
    bool ok = false;
    wxString value;
    wxString error; // the reason shown when ok is false
};

// The value of a widget of the given kind from its text (CHECK: its state). INPUT turns ','
// into '.', TIME ':' into ','; DATE reads the text as day.month.year (KMXDDateValue takes
// the page's own order). SPIN: the text as the clamped integer (see KMXDClampNumber).
KMXDValue KMXDWidgetValue(int kind, const wxString& text, bool checked, int min = 0, int max = 100);

// Where year, month and day stand (0, 1 or 2) among the dot-separated parts of a date.
struct KMXDDateOrder
{
    int year = 2;
    int month = 1;
    int day = 0;
};

// The order of the date a page shows (its DATE element's VALUE): the year is the part of
// more than two digits (else one above 31); of the other two the month comes first when the
// year leads ("2026.12.16") and second when it trails ("16.12.2026"), unless that part is
// above 12 and the other is not ("12.16.2026"). A text that tells nothing: day.month.year.
KMXDDateOrder KMXDReadDateOrder(const wxString& shown);

// A typed date read in the page's order, written year,month,day, the order the instrument's
// clock command takes. Three parts of digits are needed; the reason names the page's order.
KMXDValue KMXDDateValue(const wxString& text, const KMXDDateOrder& order);

// The number in text (leading blanks and a sign, digits up to the first other character,
// none: 0) clamped to [min, max]; with max < min only the integer is taken.
int KMXDClampNumber(const wxString& text, int min, int max);

// The command from the element's template: "@@" stands for the value in double quotes,
// otherwise each "@" for the value. False with the reason when the value holds what would
// end the command or start another (line ends, NUL, ';'), a double quote where the value is
// quoted, or a character the instrument's character set lacks. The command is in that
// character set (ISO-8859-1), without its line end.
bool KMXDBuildCommand(const wxString& iface, const wxString& value, std::string& command, wxString& error);
