#pragma once

#include "instrument/io/KMXIOBase.h"

#include <vector>

namespace ovk {

// A serial port (or a pseudo-terminal) in raw mode, 8 data bits, no parity, one stop bit,
// no handshake. Opened exclusively: TIOCEXCL keeps other openers out, and an flock on the
// device does the same for root, whom the kernel lets past TIOCEXCL.
class KMXSerialPort : public KMXIOBase
{
public:
    KMXSerialPort() = default;
    ~KMXSerialPort() override;

    // 0, or -1 with the cause in GetLastError (a permission error names the group to join).
    int Open(const wxString& device);
    int Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    // 0, or -1 when the rate is not one the port accepts.
    int SetBaudRate(long rate);
    int Reset() override;
    bool IsHungUp() override { return m_fd >= 0 && HungUp(); }

    static bool IsSupportedBaudRate(long rate);
    // The machine's serial ports (libserialport), followed by the extra names given (such
    // as a simulator's link from the configuration) that are not listed already. When the
    // environment variable kPortsVariable is set, its comma-separated names stand for the
    // machine's ports (empty: none), so that a test never probes the machine's own ports.
    static constexpr const char* kPortsVariable = "WATTORA_SERIAL_PORTS";
    static std::vector<wxString> ListPorts(const std::vector<wxString>& extra = {});

protected:
    int RawRead(char* buffer, size_t length) override;
    int RawWrite(const char* buffer, size_t length, int timeoutMs) override;
    int WaitReadable(int timeoutMs) override;

private:
    // True (with the last error set) when the other end of the line has gone away.
    bool HungUp();

    int m_fd = -1;
    wxString m_device;
};

} // namespace ovk
