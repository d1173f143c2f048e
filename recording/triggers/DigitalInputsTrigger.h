#pragma once

#include "recording/triggers/RecordingTrigger.h"

#include <vector>

namespace ovk {

// A formula over the instrument's digital inputs: conditions "input n has the wanted state"
// joined left to right by AND (1) and OR (2), AND binding tighter. Fires at every evaluation
// in which the formula holds (the fired flag is not consulted).
class DigitalInputsTrigger : public RecordingTrigger
{
public:
    static constexpr int kAnd = 1;
    static constexpr int kOr = 2;
    // Input n is bit n-1 of a 32-bit input word.
    static constexpr int kMaxInput = 32;

    DigitalInputsTrigger() = default;
    DigitalInputsTrigger(const std::vector<int>& inputs, const std::vector<bool>& values,
                         const std::vector<int>& operators, int action)
        : RecordingTrigger(action), m_inputs(inputs), m_values(values), m_operators(operators)
    {
    }

    // "digitalinputstrigger": "action", "digitalinputs", "digitalinputsvalues",
    // "logicoperators", each a comma-separated list.
    bool WriteXml(TiXmlElement* element) const override;
    // False without one of the four attributes, and also when the lists do not make a formula
    // (IsConsistent): a stored formula that cannot be evaluated as it stands is refused, not
    // guessed at.
    bool ReadXml(const TiXmlElement* element);

    // At least one input, one wanted state per input, one operator fewer than inputs, and
    // every input between 1 and 32.
    bool IsConsistent() const;

    // Evaluates the formula on `word`. `trace` (may be empty) gets the running OR value after
    // each operator, for the debug output. Only the part of the lists that makes a formula is
    // read, whatever their lengths.
    bool Holds(unsigned word, std::vector<bool>* trace = nullptr) const;

    // "if digital inputs satisfy formula D1=1 AND D3=0 stop recording".
    wxString GetDescription() const;

    const std::vector<int>& GetInputs() const { return m_inputs; }
    const std::vector<bool>& GetValues() const { return m_values; }
    const std::vector<int>& GetOperators() const { return m_operators; }

private:
    bool Condition(size_t k, unsigned word) const;

    std::vector<int> m_inputs;
    std::vector<bool> m_values;
    std::vector<int> m_operators;
};

} // namespace ovk
