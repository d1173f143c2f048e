#pragma once

#include "core/WTRequest.h"
#include "recording/triggers/RecordingTrigger.h"

namespace ovk {

// Compares the current value of one measured value with a threshold; fires at every
// evaluation in which the comparison holds (the fired flag is not consulted).
class MeasuringValueTrigger : public RecordingTrigger
{
public:
    // Comparison operators: 0 never tested, 1 <, 2 <=, 3 ==, 4 >=, 5 >.
    enum Operator
    {
        NoOperator = 0,
        Less = 1,
        LessEqual = 2,
        Equal = 3,
        GreaterEqual = 4,
        Greater = 5,
    };

    MeasuringValueTrigger() = default;
    MeasuringValueTrigger(const WTRequest& request, int op, double triggerValue, int action)
        : RecordingTrigger(action), m_request(request), m_operator(op), m_triggerValue(triggerValue)
    {
    }

    // "measuringvaluetrigger": "action", the request's attributes, "compop", "triggervalue".
    bool WriteXml(TiXmlElement* element) const override;
    // False without "action", with a request that does not read, without "compop" (an
    // unknown text gives operator 0) or without a "triggervalue" that is a complete number.
    bool ReadXml(const TiXmlElement* element);

    // "if value of U1 > 230.000000 stop recording".
    wxString GetDescription() const;

    // Whether `value` satisfies the comparison; false for operator 0 and unknown codes.
    bool Holds(double value) const;

    const WTRequest& GetRequest() const { return m_request; }
    int GetOperator() const { return m_operator; }
    double GetTriggerValue() const { return m_triggerValue; }

    static wxString OperatorToXml(int op);
    static bool XmlToOperator(const wxString& text, int& op);
    static wxString OperatorDescription(int op);

    // "%f" in the C locale when that reads back to the same double (230 -> "230.000000"),
    // otherwise a C-locale form with as many significant digits as that takes (1e-07), so that no threshold is
    // changed by a project save.
    static wxString FormatTriggerValue(double value);
    // "%f" in the C locale, for descriptions and debug lines.
    static wxString FormatFixed(double value);

private:
    WTRequest m_request;
    int m_operator = NoOperator;
    double m_triggerValue = 0.0;
};

} // namespace ovk
