/*
 * Links one GPIB instrument to the base class's buffered I/O through a device descriptor from
 * ibdev, which is negative while the link is closed. Open stores that descriptor only once every
 * check has passed, and Close forgets it even when the library reports an error. The base class's
 * Read and Writev end up in RawRead and RawWrite, which turn the library's status word and byte
 * count into a count, 0 for nothing moved in time, or -1.
 */
#include "instrument/io/KMXGPIB.h"

#include "instrument/io/GPIBLibrary.h"

#include <wx/intl.h>

#include <algorithm>
#include <chrono>

namespace ovk {

KMXGPIB::~KMXGPIB()
{
    Close();
}

int KMXGPIB::Open(const wxString& board, int primaryAddress, int secondaryAddress, int timeoutCode,
                  bool eot, int eos)
{
    // Closing first means that a failed Open leaves the link closed, not still on the previous
    // instrument.
    Close();
    wxString error;
    const GPIBLibrary::Calls* gpib = GPIBLibrary::Instance().Get(&error);
    if (!gpib) {
        SetLastError(error);
        return -1;
    }
    int index = GPIBLibrary::BoardIndex(board);
    if (index < 0) {
        SetLastError(wxString::Format(_("\"%s\" is not a GPIB board name"), board));
        return -1;
    }
    if (primaryAddress < 0 || primaryAddress > 30) {
        SetLastError(wxString::Format(_("GPIB primary address %d is out of range"), primaryAddress));
        return -1;
    }
    int ud = gpib->ibdev(index, primaryAddress, secondaryAddress, timeoutCode, eot ? 1 : 0, eos);
    if (ud < 0 || (gpib->ThreadIbsta() & GPIBLibrary::kERR)) {
        SetLastError(wxString::Format(_("Cannot open GPIB device %d on %s (error %d)"), primaryAddress, board,
                                      gpib->ThreadIberr ? gpib->ThreadIberr() : -1));
        return -1;
    }
    m_ud = ud;
    DropPending();
    SetLastError(wxString());
    return 0;
}

int KMXGPIB::Close()
{
    if (m_ud < 0)
        return 0;
    int rc = 0;
    if (const GPIBLibrary::Calls* gpib = GPIBLibrary::Instance().Get()) {
        // Return to local needs a live descriptor, so it goes before ibonl, which takes the
        // descriptor offline.
        gpib->ibloc(m_ud);
        gpib->ibonl(m_ud, 0);
        rc = (gpib->ThreadIbsta() & GPIBLibrary::kERR) ? -1 : 0;
    }
    m_ud = -1;
    DropPending();
    return rc;
}

int KMXGPIB::Reset()
{
    const GPIBLibrary::Calls* gpib = GPIBLibrary::Instance().Get();
    if (m_ud < 0 || !gpib)
        return -1;
    gpib->ibclr(m_ud);
    // Bytes buffered before the clear would otherwise be served ahead of the next answer.
    DropPending();
    return (gpib->ThreadIbsta() & GPIBLibrary::kERR) ? -1 : 0;
}

int KMXGPIB::RawRead(char* buffer, size_t length)
{
    const GPIBLibrary::Calls* gpib = GPIBLibrary::Instance().Get();
    if (m_ud < 0 || !gpib)
        return -1;
    if (length == 0)
        return 0;
    int status = gpib->ibrd(m_ud, buffer, static_cast<long>(length));
    long count = gpib->ThreadIbcntl();
    count = std::clamp<long>(count, 0, static_cast<long>(length));
    // Bytes that arrived before an error or time-out are still handed up; the status matters only
    // when there are none.
    if ((status & GPIBLibrary::kERR) && count == 0) {
        // A time-out only means nothing was there.
        int err = gpib->ThreadIberr ? gpib->ThreadIberr() : GPIBLibrary::kEABO;
        if ((status & GPIBLibrary::kTIMO) || err == GPIBLibrary::kEABO)
            return 0;
        SetLastError(wxString::Format(_("GPIB read error %d"), err));
        return -1;
    }
    return static_cast<int>(count);
}

int KMXGPIB::RawWrite(const char* buffer, size_t length, int timeoutMs)
{
    const GPIBLibrary::Calls* gpib = GPIBLibrary::Instance().Get();
    if (m_ud < 0 || !gpib)
        return -1;
    using Clock = std::chrono::steady_clock;
    // The deadline is checked after each ibwrt, so even a limit of 0 makes one attempt.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    size_t done = 0;
    while (done < length) {
        const auto start = Clock::now();
        int status = gpib->ibwrt(m_ud, buffer + done, static_cast<long>(length - done));
        long count = std::clamp<long>(gpib->ThreadIbcntl(), 0, static_cast<long>(length - done));
        done += static_cast<size_t>(count);
        if ((status & GPIBLibrary::kERR) && !(status & GPIBLibrary::kTIMO)) {
            SetLastError(_("GPIB write error"));
            // After a partial write the count is returned, not -1, so the caller sees a short
            // count with the cause in GetLastError.
            return done ? static_cast<int>(done) : -1;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        // A board whose time-out code is shorter than the listener's handshake comes back
        // at once with nothing written; the read side pauses in the same case. The time left
        // is rounded up, so that its last fraction of a millisecond is no busy loop either.
        if (count == 0) {
            // With 250 microseconds left this gives (250 + 999) / 1000 = 1 ms; plain division
            // would give 0, for which PauseIfAtOnce returns without sleeping.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
            PauseIfAtOnce(start, static_cast<int>((left + 999) / 1000));
        }
    }
    return static_cast<int>(done);
}

} // namespace ovk
