/*
 * Plays the controller's end of the plug-in connection for tests: it listens on a loopback port,
 * accepts one program at a time, sends it framed messages and waits for its replies against a
 * deadline. Cycles travel beside the socket through the shared memory block, which must be created
 * and laid out before the first one is published. The last part writes recordings with computed
 * contents, in the same column order that live cycles use. Failures come back as false or an empty
 * optional, so the calling test decides what to assert.
 */
#include "tests/support/WTScriptedController.h"
#include "tests/support/WTRawSend.h"

#include "core/KMXModeSet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>

namespace ovk::test {

namespace {

// Steady clock, so a change of the system time cannot stretch or cut a deadline.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Also true when the peer has hung up or the socket has an error, since poll reports those
// unasked; the read that follows then finds out which it was.
bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

} // namespace

WTScriptedController::WTScriptedController() = default;

WTScriptedController::~WTScriptedController()
{
    Disconnect();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool WTScriptedController::Listen()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    // The zeroed address leaves the port at 0, so the kernel picks a free one and tests running
    // side by side do not collide. getsockname then reads back the port the program must be given.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
        ::listen(m_listenFd, 4) < 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len) < 0)
        return false;
    m_port = ntohs(a.sin_port);
    return true;
}

bool WTScriptedController::Accept(int timeoutMs)
{
    if (m_listenFd < 0 || !Readable(m_listenFd, timeoutMs))
        return false;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    // Replaces an earlier connection, while the listening socket stays open, so a program that is
    // started again can connect to the same port.
    m_socket = std::make_unique<WTSocket>(fd);
    return true;
}

void WTScriptedController::Disconnect()
{
    if (m_socket) {
        m_socket->Shutdown();
        m_socket->Close();
        // With the socket gone, later sends return false and Receive returns nothing at once; a
        // second Disconnect does nothing.
        m_socket.reset();
    }
}

bool WTScriptedController::Send(const WTMessage& message)
{
    return m_socket && WTSendMessage(*m_socket, message);
}

bool WTScriptedController::SendType(int32_t type)
{
    return Send(WTMessage(type));
}

bool WTScriptedController::SendInt(int32_t type, int32_t value)
{
    WTMessage m(type);
    m.AppendInt32(value);
    return Send(m);
}

bool WTScriptedController::SendText(int32_t type, const std::string& text)
{
    WTMessage m(type);
    m.AppendText(text);
    return Send(m);
}

// Goes past the message framing, so a test can send half a frame or split one at any byte.
bool WTScriptedController::SendRaw(const void* bytes, size_t n)
{
    return m_socket && test::SendRawBytes(m_socket->GetFd(), bytes, n);
}

bool WTScriptedController::SendHello(int32_t number, int32_t restricted)
{
    WTMessage m(WTPROTOCOL_HELLO);
    m.AppendInt32(number);
    m.AppendInt32(restricted);
    return Send(m);
}

bool WTScriptedController::SendLayout(const std::vector<wxSHMRange>& ranges)
{
    // The ranges go out as bare offset and count pairs with no number of ranges ahead: {{2, 5}}
    // becomes the two integers 2 and 5.
    WTMessage m(WTPROTOCOL_LAYOUT);
    for (const wxSHMRange& r : ranges) {
        m.AppendInt32(r.offset);
        m.AppendInt32(r.count);
    }
    return Send(m);
}

bool WTScriptedController::SendValuesAdded(int32_t flag, const std::vector<WTRequest>& added,
                                           const std::vector<WTRequest>& list)
{
    WTMessage m(WTPROTOCOL_VALUESADDED);
    m.AppendInt32(flag);
    // Only the added records are counted; the complete list follows them without a count of its
    // own.
    m.AppendInt32(int32_t(added.size()));
    for (const WTRequest& r : added)
        m.AppendRecord(r);
    for (const WTRequest& r : list)
        m.AppendRecord(r);
    return Send(m);
}

bool WTScriptedController::SendValuesChanged(const std::vector<WTRequest>& pairs,
                                             const std::vector<WTRequest>& list)
{
    WTMessage m(WTPROTOCOL_VALUESCHANGED);
    // Two neighbouring records in `pairs` make one change, so four records are announced as 2. The
    // vector must therefore hold an even number.
    m.AppendInt32(int32_t(pairs.size() / 2));
    for (const WTRequest& r : pairs)
        m.AppendRecord(r);
    for (const WTRequest& r : list)
        m.AppendRecord(r);
    return Send(m);
}

std::optional<WTMessage> WTScriptedController::Receive(int timeoutMs)
{
    if (!m_socket)
        return std::nullopt;
    // The deadline is fixed once, so a pass that yields no complete message does not start the
    // wait afresh.
    const long long end = NowMs() + timeoutMs;
    while (m_socket->IsConnected()) {
        const long long left = end - NowMs();
        if (left <= 0 || !Readable(m_socket->GetFd(), int(left)))
            return std::nullopt;
        WTMessage m;
        if (WTReceiveMessage(*m_socket, m))
            return m;
    }
    return std::nullopt;
}

std::optional<WTMessage> WTScriptedController::Expect(int32_t type, int timeoutMs,
                                                      std::vector<WTMessage>* skipped)
{
    // One deadline covers all messages: with 1000 ms given and an unwanted message after 400 ms,
    // about 600 ms remain for the next.
    const long long end = NowMs() + timeoutMs;
    for (;;) {
        const long long left = end - NowMs();
        if (left <= 0)
            return std::nullopt;
        std::optional<WTMessage> m = Receive(int(left));
        if (!m)
            return std::nullopt;
        if (m->GetType() == type)
            return m;
        // Messages of other types are consumed either way; without `skipped` they are lost to
        // later calls.
        if (skipped)
            skipped->push_back(std::move(*m));
    }
}

bool WTScriptedController::WaitDisconnected(int timeoutMs)
{
    if (!m_socket)
        return true;
    const long long end = NowMs() + timeoutMs;
    char buffer[4096];
    while (NowMs() < end) {
        if (!Readable(m_socket->GetFd(), int(end - NowMs())))
            return false;
        // Pending data is read and thrown away, because the end of the stream shows only after it.
        // A result of 0 is an orderly close, and an error such as a reset counts as disconnected
        // too.
        const ssize_t n = ::recv(m_socket->GetFd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
    return false;
}

bool WTScriptedController::CreateBlock()
{
    return m_shm.Create();
}

int WTScriptedController::CreatePairs(int n)
{
    return m_shm.CreateSemaphores(n);
}

bool WTScriptedController::PublishCycle(int64_t stamp, const std::vector<double>& values)
{
    // The order matters: nothing is written until the wait for the previous cycle succeeds, and
    // readiness is signalled only after a complete write, so the reader is not woken for a failed
    // one.
    if (!m_shm.WaitConsumed(0))
        return false;
    if (!m_shm.WriteCycle(stamp, values))
        return false;
    m_shm.SignalReady(0);
    return true;
}

// Date and time take columns 0 and 1, so the first of `requests` starts at column 2, as in the
// live layout.
std::vector<WTRequest> WTScriptedController::WithTimeColumns(const std::vector<WTRequest>& requests)
{
    WTRequest date, time;
    date.Set("DATE_MS", "*TST? 20", KMXModeSet(31), 6, "", -1, -1, -1);
    time.Set("TIME_MS", "*TST? 21", KMXModeSet(31), 7, "", -1, -1, -1);
    std::vector<WTRequest> all{date, time};
    all.insert(all.end(), requests.begin(), requests.end());
    return all;
}

bool WTScriptedController::WriteRecording(const std::string& path,
                                          const std::vector<WTRequest>& requests, int rows,
                                          std::unique_ptr<WTRecordFile>* keepOpen)
{
    auto file = std::make_unique<WTRecordFile>(WTRecordFile::TypeValues,
                                               WTRecordFile::CreateHeader(WithTimeColumns(requests)));
    if (!file->Create(wxString::FromUTF8(path.c_str())) || !AppendRecordedRows(*file, 0, rows))
        return false;
    // The caller takes over the open file and can append more rows; Save is then not called here.
    // On an earlier failure `keepOpen` is left untouched.
    if (keepOpen) {
        *keepOpen = std::move(file);
        return true;
    }
    return file->Save();
}

// Values and stamps depend on the absolute row number, so a continuation passes the number of rows
// already written as `first`. With first 5 and count 3, rows 5 to 7 get stamps 500, 600 and 700
// above kFirstStamp.
bool WTScriptedController::AppendRecordedRows(WTRecordFile& file, int first, int count)
{
    // Taken from the file, so it includes the date and time columns.
    const int columns = file.GetColumnCount();
    std::vector<double> row(static_cast<size_t>(columns), 0.0);
    for (int r = first; r < first + count; ++r) {
        for (int c = 0; c < columns; ++c)
            row[size_t(c)] = RecordedValue(r, c);
        if (!file.AppendRow(kFirstStamp + 100 * r, row))
            return false;
    }
    return file.Flush();
}

WTRequest WTScriptedController::MakeRequest(const std::string& value, int channel, int minlist,
                                            int maxlist, const std::string& unit)
{
    WTRequest r;
    // The same text serves as both of the first two arguments, unlike the time columns above,
    // where they differ.
    r.Set(wxString::FromUTF8(value.c_str()), wxString::FromUTF8(value.c_str()), KMXModeSet(31), 2,
          wxString::FromUTF8(unit.c_str()), channel, minlist, maxlist);
    return r;
}

} // namespace ovk::test
