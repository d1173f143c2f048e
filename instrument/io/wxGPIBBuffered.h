#pragma once

#include "instrument/io/KMXGPIB.h"

namespace ovk {

// GPIB with a receive buffer: a text answer is handed out only once its line end came; at
// the time limit the answer is empty and the bytes wait for the next read. Two answers that
// arrive in one piece are handed out one after the other.
class wxGPIBBuffered : public KMXGPIB
{
public:
    wxGPIBBuffered() = default;
    ~wxGPIBBuffered() override = default;

protected:
    bool KeepsPartialAnswer() const override { return true; }
};

} // namespace ovk
