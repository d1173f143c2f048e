#pragma once

#include "instrument/io/KMXIOBase.h"

namespace ovk {

// One instrument on a GPIB board through the NI-488.2 library. Reads wait for the device's
// short time-out (100 ms by default); closing returns the instrument to local operation.
class KMXGPIB : public KMXIOBase
{
public:
    // NI-488.2 time-out codes: 9 is 100 ms, 5 is 1 ms.
    static constexpr int kTimeout100ms = 9;
    static constexpr int kTimeout1ms = 5;

    KMXGPIB() = default;
    ~KMXGPIB() override;

    // 0, or -1 with the cause in GetLastError (among them: no GPIB library).
    int Open(const wxString& board, int primaryAddress, int secondaryAddress = 0,
             int timeoutCode = kTimeout100ms, bool eot = true, int eos = 0);
    int Close() override;
    bool IsOpen() const override { return m_ud >= 0; }
    int Reset() override;

protected:
    int RawRead(char* buffer, size_t length) override;
    int RawWrite(const char* buffer, size_t length, int timeoutMs) override;
    int WaitReadable(int timeoutMs) override { return IsOpen() ? 1 : -1; }

private:
    int m_ud = -1;
};

} // namespace ovk
