/*
 * Builds the records of measured values and turns two catalogue texts into numbers: the data type
 * name into its code, and the list range into a first and a last index. One constructor takes the
 * range as text and parses it, the other takes both numbers ready made.
 */
#include "instrument/catalogue/KMXMeasuringValue.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace ovk {

int KMXDatatypeFromText(const wxString& text)
{
    static const struct {
        const char* text;
        int code;
    } codes[] = {
        {"long", KMX_DT_LONG},         {"float", KMX_DT_FLOAT},
        {"time_t", KMX_DT_TIME_T},     {"msectime", KMX_DT_MSECTIME},
        {"bitfield", KMX_DT_BITFIELD}, {"string", KMX_DT_STRING},
        {"commaseparated", KMX_DT_COMMASEPARATED},
        {"date", KMX_DT_DATE},         {"time", KMX_DT_TIME},
        {"binarystringlist", KMX_DT_BINARYSTRINGLIST},
    };
    // The comparison is exact, including case: "float" is found, while "Float" or an empty text
    // gives KMX_DT_UNKNOWN.
    for (const auto& entry : codes)
        if (text == entry.text)
            return entry.code;
    return KMX_DT_UNKNOWN;
}

KMXMeasuringValue::KMXMeasuringValue() : KMXCommandBase(wxString(), "r", KMXModeSet(), 0, 0) {}

KMXMeasuringValue::KMXMeasuringValue(const wxString& name, const wxString& scpiname,
                                     const wxString& scriptname, const wxString& modes,
                                     int suffixCount, int groups, const wxString& list,
                                     const wxString& unit, const wxString& abstract, int datatype)
    : KMXCommandBase(name, "r", modes, suffixCount, groups), m_scpiname(scpiname),
      m_scriptname(scriptname), m_unit(unit), m_abstract(abstract), m_datatype(datatype)
{
    // Runs after the members have their initial values, which therefore remain when the list text
    // is empty.
    ParseListText(list, m_listFirst, m_listLast);
}

KMXMeasuringValue::KMXMeasuringValue(const wxString& name, const wxString& scpiname,
                                     const wxString& scriptname, const KMXModeSet& modes,
                                     int suffixCount, int groups, int listFirst, int listLast,
                                     const wxString& unit, const wxString& abstract, int datatype)
    : KMXCommandBase(name, "r", modes, suffixCount, groups), m_scpiname(scpiname),
      m_scriptname(scriptname), m_unit(unit), m_abstract(abstract), m_datatype(datatype),
      m_listFirst(listFirst), m_listLast(listLast)
{
}

wxString KMXMeasuringValue::BuildSet(const wxString&) const
{
    return "NOT IMPLEMENTED";
}

namespace {

// The leading decimal digits of a part (an optional sign allowed), 0 when there are none.
int LeadingNumber(const wxString& part)
{
    const long number = std::strtol(part.utf8_str().data(), nullptr, 10);
    // Where long is wider than int, a plain cast could wrap round; with the limits "3000000000"
    // becomes 2147483647.
    return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

} // namespace

void KMXMeasuringValue::ParseListText(const wxString& text, int& first, int& last)
{
    wxString stripped = text;
    stripped.Replace("(", "");
    stripped.Replace(")", "");
    // Nothing is left of "" or "()", and both numbers stay as the caller set them, so they must be
    // initialised beforehand.
    if (stripped.empty())
        return;
    const int colon = stripped.Find(':');
    if (colon == wxNOT_FOUND) {
        first = LeadingNumber(stripped);
        // A single number has no upper end, which is expressed by 0: "(5)" gives first 5 and last
        // 0.
        last = 0;
        return;
    }
    first = LeadingNumber(stripped.Left(colon));
    const wxString rest = stripped.Mid(colon + 1);
    // Anything after a second colon is dropped. "(1:20)" and "(1:20:3)" both give first 1 and last
    // 20, and "(1:)" gives last 0.
    last = LeadingNumber(rest.BeforeFirst(':'));
}

} // namespace ovk
