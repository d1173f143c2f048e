/*
 * Stores, describes and tests a comparison of a measured value with a threshold. One operator
 * table serves the lookups by code and by XML text, and numbers are formatted through FormatC, so
 * that their text does not depend on the locale. FormatTriggerValue writes what ReadXml can turn
 * back into the same double, while descriptions settle for six decimals.
 */
#include "recording/triggers/MeasuringValueTrigger.h"

#include <tinyxml.h>
#include <wx/intl.h>

#include <iomanip>
#include <locale>
#include <sstream>

namespace ovk {

namespace {

struct OperatorName
{
    int op;
    const char* xml;
    const char* description;
};

// The empty XML text belongs to operator 0. OperatorToXml also returns an empty text for an
// unknown code, so such a trigger reads back as NoOperator.
constexpr OperatorName kOperators[] = {
    {MeasuringValueTrigger::NoOperator, "", "noop"},
    {MeasuringValueTrigger::Less, "<", "<"},
    {MeasuringValueTrigger::LessEqual, "<=", "<="},
    {MeasuringValueTrigger::Equal, "==", "="},
    {MeasuringValueTrigger::GreaterEqual, ">=", ">="},
    {MeasuringValueTrigger::Greater, ">", ">"},
};

// The precision counts decimals when fixed is set and significant digits otherwise: 230 with 6
// gives "230.000000" or "230".
wxString FormatC(double value, bool fixed, int precision)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (fixed)
        out << std::fixed;
    out << std::setprecision(precision) << value;
    return wxString::FromAscii(out.str().c_str());
}

} // namespace

bool MeasuringValueTrigger::WriteXml(TiXmlElement* element) const
{
    RecordingTrigger::WriteXml(element);
    m_request.WriteXml(element);
    element->SetAttribute("compop", OperatorToXml(m_operator).ToStdString());
    element->SetAttribute("triggervalue", FormatTriggerValue(m_triggerValue).ToStdString());
    return true;
}

bool MeasuringValueTrigger::ReadXml(const TiXmlElement* element)
{
    if (!ReadBaseXml(element))
        return false;
    if (!m_request.ReadXml(element))
        return false;
    const char* compop = element->Attribute("compop");
    if (compop == nullptr)
        return false;
    // XmlToOperator leaves its output alone when it finds nothing, so the old operator has to be
    // replaced here.
    if (!XmlToOperator(wxString::FromAscii(compop), m_operator))
        m_operator = NoOperator;
    const char* value = element->Attribute("triggervalue");
    if (value == nullptr)
        return false;
    double v = 0.0;
    if (!wxString::FromAscii(value).ToCDouble(&v))
        return false;
    m_triggerValue = v;
    return true;
}

wxString MeasuringValueTrigger::GetDescription() const
{
    return _("if value of ") + m_request.GetName() + " " + OperatorDescription(m_operator) + " " +
           FormatFixed(m_triggerValue) + " " + ActionDescription(GetAction());
}

// Equal is an exact comparison of doubles, and a NaN value satisfies no operator.
bool MeasuringValueTrigger::Holds(double value) const
{
    switch (m_operator) {
    case Less:
        return value < m_triggerValue;
    case LessEqual:
        return value <= m_triggerValue;
    case Equal:
        return value == m_triggerValue;
    case GreaterEqual:
        return value >= m_triggerValue;
    case Greater:
        return value > m_triggerValue;
    default:
        return false;
    }
}

wxString MeasuringValueTrigger::OperatorToXml(int op)
{
    for (const OperatorName& o : kOperators)
        if (o.op == op)
            return o.xml;
    return wxString();
}

bool MeasuringValueTrigger::XmlToOperator(const wxString& text, int& op)
{
    for (const OperatorName& o : kOperators)
        if (text == o.xml) {
            op = o.op;
            return true;
        }
    return false;
}

wxString MeasuringValueTrigger::OperatorDescription(int op)
{
    for (const OperatorName& o : kOperators)
        if (o.op == op)
            return o.description;
    return _("unknown operator");
}

wxString MeasuringValueTrigger::FormatTriggerValue(double value)
{
    // 1e-7 becomes "0.000000" here, which reads back as 0, so it goes on to the loop and ends as
    // "1e-07".
    const wxString fixed = FormatFixed(value);
    double back = 0.0;
    if (fixed.ToCDouble(&back) && back == value)
        return fixed;
    for (int precision = 15; precision < 17; ++precision) {
        const wxString text = FormatC(value, false, precision);
        if (text.ToCDouble(&back) && back == value)
            return text;
    }
    // Seventeen significant digits identify every finite double, so this needs no check. The sum
    // 0.1 + 0.2 gets here, as 15 and 16 digits both read back as 0.3.
    return FormatC(value, false, 17);
}

wxString MeasuringValueTrigger::FormatFixed(double value)
{
    return FormatC(value, true, 6);
}

} // namespace ovk
