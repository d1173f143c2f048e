/*
 * Stores, evaluates and describes a formula over digital input bits. The formula lies in three
 * parallel lists: condition k is input k with its wanted state, and operator k joins conditions k
 * and k + 1. WriteXml and ReadXml turn the lists into comma-separated attributes and back, and
 * ReadXml accepts only what IsConsistent passes. Holds and GetDescription bound their own reads,
 * since the constructor takes its lists unchecked.
 */
#include "recording/triggers/DigitalInputsTrigger.h"

#include <tinyxml.h>
#include <wx/intl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace ovk {

namespace {

std::string JoinInts(const std::vector<int>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(items[i]);
    }
    return out;
}

// An empty text has no token; otherwise every comma ends one, so "1,,2," gives four.
std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> tokens;
    // A formula of one input is stored with an empty operator list, which must read back as no
    // operator; the loop below would make one empty token of it.
    if (*text == '\0')
        return tokens;
    std::string current;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            tokens.push_back(current);
            current.clear();
            if (*p == '\0')
                break;
        } else {
            current += *p;
        }
    }
    return tokens;
}

// The token's leading decimal number, 0 when it has none.
int LeadingInt(const std::string& token)
{
    // Parsing stops at the first character that is no digit, so "3x" gives 3. A number outside the
    // int range gives 0, which IsConsistent refuses as an input.
    const long v = std::strtol(token.c_str(), nullptr, 10);
    if (v > 0x7fffffffL || v < -0x7fffffffL)
        return 0;
    return static_cast<int>(v);
}

} // namespace

bool DigitalInputsTrigger::WriteXml(TiXmlElement* element) const
{
    RecordingTrigger::WriteXml(element);
    element->SetAttribute("digitalinputs", JoinInts(m_inputs));
    std::string values;
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i > 0)
            values += ',';
        values += m_values[i] ? '1' : '0';
    }
    element->SetAttribute("digitalinputsvalues", values);
    element->SetAttribute("logicoperators", JoinInts(m_operators));
    return true;
}

bool DigitalInputsTrigger::ReadXml(const TiXmlElement* element)
{
    if (!ReadBaseXml(element))
        return false;
    const char* inputs = element->Attribute("digitalinputs");
    const char* values = element->Attribute("digitalinputsvalues");
    const char* operators = element->Attribute("logicoperators");
    if (inputs == nullptr || values == nullptr || operators == nullptr)
        return false;
    m_inputs.clear();
    m_values.clear();
    m_operators.clear();
    for (const std::string& t : Split(inputs))
        m_inputs.push_back(LeadingInt(t));
    // Every token other than "0" means a wanted state of 1, an empty one included.
    for (const std::string& t : Split(values))
        m_values.push_back(t != "0");
    for (const std::string& t : Split(operators))
        m_operators.push_back(LeadingInt(t));
    return IsConsistent();
}

bool DigitalInputsTrigger::IsConsistent() const
{
    if (m_inputs.empty() || m_values.size() != m_inputs.size() ||
        m_operators.size() + 1 != m_inputs.size())
        return false;
    for (int input : m_inputs)
        if (input < 1 || input > kMaxInput)
            return false;
    return true;
}

bool DigitalInputsTrigger::Condition(size_t k, unsigned word) const
{
    // Input 1 is bit 0. The modulo keeps the shift within the word for an unchecked input number:
    // 33 gives bit 0, and 0 wraps round to bit 31.
    const unsigned bit = static_cast<unsigned>(m_inputs[k] - 1) % 32u;
    return (((word >> bit) & 1u) != 0) == m_values[k];
}

// One pass gives AND its precedence: group is the AND chain being built, anyGroup the OR of the
// chains already closed. For D1=1 OR D2=1 AND D3=1 with word 1, OR moves true into anyGroup, the
// chain of D2 and D3 ends false, and the result is true.
bool DigitalInputsTrigger::Holds(unsigned word, std::vector<bool>* trace) const
{
    const size_t conditions = std::min(m_inputs.size(), m_values.size());
    if (conditions == 0)
        return false;
    bool group = Condition(0, word);
    bool anyGroup = false;
    for (size_t k = 0; k < m_operators.size() && k + 1 < conditions; ++k) {
        if (m_operators[k] == kAnd) {
            group = group && Condition(k + 1, word);
        } else if (m_operators[k] == kOr) {
            anyGroup = anyGroup || group;
            group = Condition(k + 1, word);
        }
        // The chain still open is not in the trace; it joins only in the return value.
        if (trace)
            trace->push_back(anyGroup);
    }
    return anyGroup || group;
}

wxString DigitalInputsTrigger::GetDescription() const
{
    wxString text = _("if digital inputs satisfy formula ");
    const size_t conditions = std::min(m_inputs.size(), m_values.size());
    auto condition = [&](size_t k) {
        return wxString::Format("D%d=%c ", m_inputs[k], m_values[k] ? '1' : '0');
    };
    if (conditions > 0)
        text += condition(0);
    for (size_t k = 0; k < m_operators.size() && k + 1 < conditions; ++k) {
        if (m_operators[k] == kAnd)
            text += "AND ";
        else if (m_operators[k] == kOr)
            text += "OR ";
        text += condition(k + 1);
    }
    return text + ActionDescription(GetAction());
}

} // namespace ovk
