/*
 * Drives a serial line through a non-blocking descriptor, using poll for all waiting. Open claims
 * the device and sets raw mode, SetBaudRate then changes the speed alone, and the Raw methods move
 * bytes for the base class. m_fd is the shared state: it is -1 while closed, and the methods that
 * use the line test it first. When a read or write fails, HungUp decides whether the line itself
 * is gone, and its message then takes precedence.
 */
#include "instrument/io/KMXSerialPort.h"

#include <libserialport.h>
#include <wx/arrstr.h>

#include <wx/intl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace ovk {

namespace {

struct BaudEntry
{
    long rate;
    speed_t code;
};

const BaudEntry kBaudRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Takes the error number as an argument because callers must save errno first: closing the
// descriptor or looking up a translation may change it.
wxString Errno(int err)
{
    return wxString::FromUTF8(std::strerror(err));
}

// Names the group that owns the device node; "dialout" stays when the node or its group cannot be
// looked up.
wxString PermissionHint(const wxString& device)
{
    struct stat st;
    wxString group = "dialout";
    if (::stat(device.fn_str(), &st) == 0) {
        if (struct group* g = ::getgrgid(st.st_gid))
            group = wxString::FromUTF8(g->gr_name);
    }
    return wxString::Format(_("No permission to open %s. Add your user to the group \"%s\" that owns "
                              "the port (for example: sudo usermod -aG %s $USER) and log in again."),
                            device, group, group);
}

} // namespace

KMXSerialPort::~KMXSerialPort()
{
    Close();
}

bool KMXSerialPort::IsSupportedBaudRate(long rate)
{
    return std::any_of(std::begin(kBaudRates), std::end(kBaudRates),
                       [rate](const BaudEntry& e) { return e.rate == rate; });
}

int KMXSerialPort::Open(const wxString& device)
{
    Close();
    // O_NONBLOCK keeps the open from waiting for a carrier and later makes reads and writes return
    // at once. O_NOCTTY keeps the line from becoming the program's controlling terminal, and
    // O_CLOEXEC keeps child programs from inheriting it.
    int fd = ::open(device.fn_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        SetLastError(err == EACCES || err == EPERM
                         ? PermissionHint(device)
                         : wxString::Format(_("Cannot open %s: %s"), device, Errno(err)));
        return -1;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        SetLastError(wxString::Format(_("%s is not a serial port"), device));
        return -1;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking here.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        SetLastError(err == EWOULDBLOCK || err == EBUSY
                         ? wxString::Format(_("%s is in use by another program"), device)
                         : wxString::Format(_("Cannot lock %s: %s"), device, Errno(err)));
        return -1;
    }
    struct termios tio;
    if (::tcgetattr(fd, &tio) != 0) {
        int err = errno;
        ::close(fd);
        SetLastError(wxString::Format(_("Cannot configure %s: %s"), device, Errno(err)));
        return -1;
    }
    ::cfmakeraw(&tio);
    // CSIZE is a mask over all the size bits, so it is cleared before CS8 is set. CLOCAL ignores
    // the modem control lines, and CREAD switches the receiver on.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has come, even nothing; the waiting is
    // left to poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        int err = errno;
        ::close(fd);
        SetLastError(wxString::Format(_("Cannot configure %s: %s"), device, Errno(err)));
        return -1;
    }
    // Stored only once every step has succeeded. Since Close ran first, a failure above leaves the
    // port closed.
    m_fd = fd;
    m_device = device;
    DropPending();
    SetLastError(wxString());
    return 0;
}

int KMXSerialPort::Close()
{
    if (m_fd < 0)
        return 0;
    int rc = ::close(m_fd); // also releases the flock
    // Forgotten even when close reports an error: Linux has released the number by then, and
    // closing it again could hit a descriptor opened since.
    m_fd = -1;
    DropPending();
    return rc == 0 ? 0 : -1;
}

int KMXSerialPort::SetBaudRate(long rate)
{
    if (m_fd < 0)
        return -1;
    auto it = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                           [rate](const BaudEntry& e) { return e.rate == rate; });
    if (it == std::end(kBaudRates)) {
        SetLastError(wxString::Format(_("Baud rate %ld is not supported"), rate));
        return -1;
    }
    struct termios tio;
    // Starts from the current settings, so the framing set by Open stays. The chain stops at the
    // first failing call, whose errno is the one reported.
    if (::tcgetattr(m_fd, &tio) != 0 || ::cfsetispeed(&tio, it->code) != 0 ||
        ::cfsetospeed(&tio, it->code) != 0 || ::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        const int err = errno; // before the catalogue is asked
        SetLastError(wxString::Format(_("Cannot set baud rate %ld: %s"), rate, Errno(err)));
        return -1;
    }
    return 0;
}

int KMXSerialPort::Reset()
{
    if (m_fd < 0)
        return -1;
    // tcsendbreak's duration argument is implementation-defined; Linux gives 250 ms for 0.
    ::tcsendbreak(m_fd, 0);
    DropPending();
    return 0;
}

bool KMXSerialPort::HungUp()
{
    // A raw line without a minimum count reads 0 both when nothing came and when the other
    // end is gone (a pseudo-terminal whose master closed, an unplugged USB adapter); only
    // poll tells them apart.
    struct pollfd p = {m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return false;
    SetLastError(wxString::Format(_("The line %s hung up: the instrument or its adapter is gone"), m_device));
    return true;
}

// Returns the bytes read, 0 when nothing has come, or -1 on an error or a hang-up. HungUp is asked
// only after a read without data, so bytes received before the line went are still handed out.
int KMXSerialPort::RawRead(char* buffer, size_t length)
{
    if (m_fd < 0)
        return -1;
    if (length == 0)
        return 0;
    ssize_t n = ::read(m_fd, buffer, length);
    if (n > 0)
        return static_cast<int>(n);
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return HungUp() ? -1 : 0;
    // Saved before HungUp, whose poll may change errno.
    const int err = errno;
    if (!HungUp())
        SetLastError(wxString::Format(_("Read error on %s: %s"), m_device, Errno(err)));
    return -1;
}

// Returns how many bytes the line took, which is fewer than `length` when time runs out. -1 means
// the port is closed or an error came before the first byte; after a partial write the count is
// returned and the cause is in the last error.
int KMXSerialPort::RawWrite(const char* buffer, size_t length, int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    // A negative limit counts as 0, which still allows one attempt to write.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(m_fd, buffer + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int err = errno;
            if (!HungUp())
                SetLastError(wxString::Format(_("Write error on %s: %s"), m_device, Errno(err)));
            return done ? static_cast<int>(done) : -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // Waits in slices of at most 50 ms, then tries the write again: with 120 ms left and no
        // room, about 50, 50 and 20 ms.
        struct pollfd p = {m_fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
    return static_cast<int>(done);
}

int KMXSerialPort::WaitReadable(int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    struct pollfd p = {m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, timeoutMs);
    // A wait cut short by a signal counts as one in which nothing came.
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    // Poll also counts a hang-up as an event, so this can be positive without data; the read that
    // follows then returns -1.
    return rc;
}

std::vector<wxString> KMXSerialPort::ListPorts(const std::vector<wxString>& extra)
{
    std::vector<wxString> names;
    struct sp_port** ports = nullptr;
    // A variable that is set but empty still takes this branch, so the machine is not asked. The
    // '\0' turns off wxSplit's escape character, and a backslash in a name stays as it is.
    if (const char* given = std::getenv(kPortsVariable)) {
        for (const wxString& name : wxSplit(wxString::FromUTF8(given), ',', '\0'))
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    } else if (sp_list_ports(&ports) == SP_OK && ports) {
        // The array ends with a null entry. The names belong to it, so they are copied before it
        // is freed.
        for (int i = 0; ports[i]; ++i)
            names.push_back(wxString::FromUTF8(sp_get_port_name(ports[i])));
        sp_free_port_list(ports);
    }
    for (const wxString& e : extra) {
        if (!e.empty() && std::find(names.begin(), names.end(), e) == names.end())
            names.push_back(e);
    }
    return names;
}

} // namespace ovk
