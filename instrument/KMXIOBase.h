#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>

namespace ovk {

// The byte transport under a connection: serial port or GPIB device. Reads served from a
// small buffer of bytes already taken from the interface and not yet handed out, so that an
// answer read up to its line end never swallows the start of the next one.
class KMXIOBase
{
public:
    KMXIOBase() = default;
    KMXIOBase(const KMXIOBase&) = delete;
    KMXIOBase& operator=(const KMXIOBase&) = delete;
    virtual ~KMXIOBase() = default;

    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;

    // Returns at once with what is there: the count, 0 when nothing, negative on an error.
    int Read(char* buffer, size_t length);
    // Moves up to length bytes within the time limit; the count moved (negative on an error
    // before anything moved).
    int Readv(char* buffer, size_t length, int timeoutMs);
    int Writev(const char* buffer, size_t length, int timeoutMs);
    int Write(const char* buffer, size_t length) { return Writev(buffer, length, 0); }
    // Reads up to the end string that lies outside the quote character (0: no quoting);
    // the result holds the answer without the end string. Returns 1 when the end string came,
    // 0 at the time limit (the result then holds what came, or nothing on a buffered GPIB
    // link, which keeps the bytes for the next read), negative on an error.
    virtual int ReadUntilEOS(std::string& result, const std::string& eos, int timeoutMs, char quote);
    // A 250 ms break on a serial line, a device clear on GPIB.
    virtual int Reset() { return 0; }

    const wxString& GetLastError() const { return m_lastError; }

protected:
    // The interface's own read: returns what it has without waiting (GPIB waits for its
    // short device time-out).
    virtual int RawRead(char* buffer, size_t length) = 0;
    virtual int RawWrite(const char* buffer, size_t length, int timeoutMs) = 0;
    // Waits until input may be there (at most timeoutMs); >0 readable, 0 not, <0 error.
    virtual int WaitReadable(int timeoutMs) = 0;
    // A buffered GPIB link keeps a partial answer at the time limit instead of handing it out.
    virtual bool KeepsPartialAnswer() const { return false; }

    void SetLastError(const wxString& text) { m_lastError = text; }
    void DropPending() { m_pending.clear(); m_searchFrom = 0; m_quotes = 0; }

private:
    std::string m_pending;
    size_t m_searchFrom = 0;
    size_t m_quotes = 0;
    wxString m_lastError;
};

} // namespace ovk
