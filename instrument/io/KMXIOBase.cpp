#include "instrument/io/KMXIOBase.h"

#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXWaitBudget.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace ovk {

namespace {
using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

wxString KMXIOBase::GetLastError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return wxString::FromUTF8(m_lastError.data(), m_lastError.size());
}

void KMXIOBase::SetLastError(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError.assign(utf8.data(), utf8.length());
}

int KMXIOBase::WaitForBytes(int timeoutMs)
{
    if (!m_pending.empty())
        return 1;
    return WaitReadable(std::max(timeoutMs, 0));
}

int KMXIOBase::WaitForInput(int timeoutMs)
{
    const auto start = Clock::now();
    const int rc = WaitReadable(timeoutMs);
    if (rc < 0 || timeoutMs <= 0)
        return rc;
    // A GPIB board waits inside its reads and reports "readable" at once; a line may also
    // report readable and then give nothing. Either way the caller's next round must not
    // follow without a pause.
    PauseIfAtOnce(start, timeoutMs);
    return rc;
}

void KMXIOBase::PauseIfAtOnce(Clock::time_point start, int leftMs)
{
    if (leftMs <= 0 || Clock::now() - start >= std::chrono::milliseconds(1))
        return;
    const int pause = std::min(leftMs, KMXLinkLimits::Get().idlePauseMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(pause, 1)));
}

long long KMXIOBase::Discard(uint64_t count, int dataMs, int quietMs)
{
    if (!IsOpen())
        return -1;
    long long dropped = 0;
    char buffer[4096];
    KMXWaitBudget::Wait wait(KMXWaitBudget::Wait::kAnswer, m_asking);
    // First the announced data, as long as it keeps coming within the limit.
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(dataMs, 0));
    while (count > 0) {
        const int n = Read(buffer, static_cast<size_t>(std::min<uint64_t>(count, sizeof buffer)));
        if (n < 0)
            return n;
        if (n > 0) {
            wait.Came();
            count -= static_cast<uint64_t>(n);
            dropped += n;
            continue;
        }
        const int left = RemainingMs(deadline);
        const int step = left == 0 ? 0 : wait.Step(std::min(left, 50));
        if (step == 0)
            break;
        if (WaitForInput(step) < 0)
            return -1;
    }
    // Then the rest of the answer (a line end, further blocks), until the line is quiet. An
    // instrument in continuous output is never quiet, so this too ends at a limit.
    deadline = Clock::now() + std::chrono::milliseconds(std::max(dataMs, 0));
    auto lastByte = Clock::now();
    for (;;) {
        const int n = Read(buffer, sizeof buffer);
        if (n < 0)
            return n;
        const auto now = Clock::now();
        if (n > 0) {
            wait.Came();
            dropped += n;
            lastByte = now;
        } else {
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastByte).count();
            if (quiet >= quietMs)
                break;
            const int pause = std::min<int>(static_cast<int>(quietMs - quiet), 50);
            const int step = wait.Step(std::min(pause, std::max(RemainingMs(deadline), 1)));
            if (step == 0)
                break;
            if (WaitForInput(step) < 0)
                return -1;
        }
        if (now >= deadline)
            break;
    }
    return dropped;
}

int KMXIOBase::Read(char* buffer, size_t length)
{
    if (!IsOpen())
        return -1;
    size_t served = std::min(length, m_pending.size());
    if (served) {
        std::memcpy(buffer, m_pending.data(), served);
        m_pending.erase(0, served);
        m_searchFrom = 0;
        m_quotes = 0;
        if (served == length)
            return static_cast<int>(served);
    }
    int n = RawRead(buffer + served, length - served);
    if (n < 0)
        return served ? static_cast<int>(served) : n;
    return static_cast<int>(served) + n;
}

int KMXIOBase::Readv(char* buffer, size_t length, int timeoutMs)
{
    if (!IsOpen())
        return -1;
    KMXWaitBudget::Wait wait(KMXWaitBudget::Wait::kAnswer, m_asking);
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    size_t got = 0;
    while (got < length) {
        int n = Read(buffer + got, length - got);
        if (n < 0)
            return got ? static_cast<int>(got) : n;
        got += static_cast<size_t>(n);
        if (got == length)
            break;
        const int left = RemainingMs(deadline);
        if (left == 0)
            break;
        if (n > 0) {
            wait.Came();
            continue;
        }
        const int step = wait.Step(std::min(left, 50));
        if (step == 0)
            break;
        if (WaitForInput(step) < 0)
            return got ? static_cast<int>(got) : -1;
    }
    return static_cast<int>(got);
}

int KMXIOBase::Writev(const char* buffer, size_t length, int timeoutMs)
{
    if (!IsOpen())
        return -1;
    return RawWrite(buffer, length, timeoutMs);
}

int KMXIOBase::ReadUntilEOS(std::string& result, const std::string& eos, int timeoutMs, char quote)
{
    result.clear();
    if (!IsOpen())
        return -1;
    if (eos.empty())
        return -1;
    KMXWaitBudget::Wait wait(KMXWaitBudget::Wait::kAnswer, m_asking);
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    char chunk[1024];
    auto fail = [&](int code) {
        if (!KeepsPartialAnswer()) {
            result.swap(m_pending);
            DropPending();
        }
        return code;
    };
    for (bool first = true;; first = false) {
        bool nothingNew = false;
        if (!first || m_pending.empty()) {
            int n = RawRead(chunk, sizeof chunk);
            if (n < 0)
                return fail(n);
            if (n > 0) {
                wait.Came();
                m_pending.append(chunk, static_cast<size_t>(n));
            }
            nothingNew = n == 0;
        }
        // Search on from where the last round stopped; the quote count of the bytes before
        // that point is kept, so a long answer is not scanned again every round.
        while (m_searchFrom + eos.size() <= m_pending.size()) {
            size_t pos = m_pending.find(eos, m_searchFrom);
            size_t scanTo = pos == std::string::npos ? m_pending.size() - (eos.size() - 1) : pos;
            if (quote)
                m_quotes += static_cast<size_t>(std::count(m_pending.begin() + static_cast<long>(m_searchFrom),
                                                           m_pending.begin() + static_cast<long>(scanTo), quote));
            m_searchFrom = scanTo;
            if (pos == std::string::npos)
                break;
            if (m_quotes % 2 == 0) {
                result.assign(m_pending, 0, pos);
                m_pending.erase(0, pos + eos.size());
                m_searchFrom = 0;
                m_quotes = 0;
                return 1;
            }
            // The end string lies inside quotes: it is data, and it may hold quote characters.
            if (quote)
                m_quotes += static_cast<size_t>(std::count(eos.begin(), eos.end(), quote));
            m_searchFrom = pos + eos.size();
        }
        // The time is only up after a look at the line past the wait: a reader that was not
        // run for the whole limit (a loaded machine) still finds an answer that came in time.
        const int left = RemainingMs(deadline);
        if (left == 0)
            return fail(0);
        if (!nothingNew)
            continue;
        const int step = wait.Step(std::min(left, 50));
        if (step == 0)
            return fail(0);
        if (WaitForInput(step) < 0)
            return fail(-1);
    }
}

} // namespace ovk
