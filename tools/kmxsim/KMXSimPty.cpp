/*
 * Creates a pseudo-terminal and runs a thread that carries bytes between it and the simulator
 * core. Opening sets up both ends, the raw mode and the optional link before the thread starts;
 * closing joins the thread before it releases any of them. The thread hands what the host writes
 * to the core, unless the host's line speed differs from the expected one, and then sends out what
 * the core has ready. The stop flag is the only signal to the thread, and its waits are short so
 * that it notices the flag soon.
 */
#include "tools/kmxsim/KMXSimPty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace ovk {

namespace {
// B0 marks a rate without a code here, which lets Open refuse it, for example 14400.
speed_t SpeedCode(long baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}
} // namespace

KMXSimPty::KMXSimPty(KMXSimCore& core) : m_core(core) {}

KMXSimPty::~KMXSimPty()
{
    Close();
}

bool KMXSimPty::Open(const std::string& linkPath, long baudRate, std::string* error)
{
    // The message is built before Close, whose system calls may overwrite errno.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why + ": " + std::strerror(errno);
        Close();
        return false;
    };
    Close();
    if (baudRate != 0 && SpeedCode(baudRate) == B0) {
        errno = EINVAL;
        return fail("unsupported baud rate " + std::to_string(baudRate));
    }
    m_baud = baudRate;
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail("cannot create a pseudo-terminal");
    char name[256];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail("cannot name the pseudo-terminal");
    m_slaveName = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        return fail("cannot open " + m_slaveName);
    struct termios tio;
    // Raw mode keeps the terminal from echoing the bytes or translating line ends. With an
    // expected rate of 115200, input is dropped until the host changes the 9600 set here.
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    if (!linkPath.empty()) {
        struct stat st;
        // Replace only an old link of ours, never a real file.
        if (::lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                return fail(linkPath + " exists and is not a link");
            }
            ::unlink(linkPath.c_str());
        }
        if (::symlink(m_slaveName.c_str(), linkPath.c_str()) != 0)
            return fail("cannot create the link " + linkPath);
        // Set only once the link exists, so Close never removes a path that Open refused.
        m_link = linkPath;
    }
    // Close left the flag set; a thread started before this line could end at once.
    m_stop = false;
    m_thread = std::thread(&KMXSimPty::Pump, this);
    return true;
}

void KMXSimPty::Close()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (!m_link.empty())
        ::unlink(m_link.c_str());
    m_link.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

bool KMXSimPty::BaudMatches() const
{
    if (m_baud == 0)
        return true;
    // Both ends share one set of terminal settings, so m_slave shows the speed the host chose.
    struct termios tio;
    if (::tcgetattr(m_slave, &tio) != 0)
        return true;
    return ::cfgetispeed(&tio) == SpeedCode(m_baud);
}

void KMXSimPty::Pump()
{
    char in[4096];
    char out[4096];
    while (!m_stop) {
        struct pollfd p = {m_master, POLLIN, 0};
        int rc = ::poll(&p, 1, 2);
        if (rc > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(m_master, in, sizeof in);
            // Bytes sent at another rate arrive as garbage on a real line: the instrument
            // does not understand them.
            if (n > 0 && BaudMatches())
                m_core.Receive(in, static_cast<size_t>(n));
        }
        // At most 64 chunks go out before input is looked at again.
        for (int i = 0; i < 64 && !m_stop; ++i) {
            size_t n = m_core.TakeOutput(out, sizeof out, 0);
            if (n == 0)
                break;
            size_t done = 0;
            while (done < n && !m_stop) {
                ssize_t w = ::write(m_master, out + done, n - done);
                if (w > 0) {
                    done += static_cast<size_t>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    // Gives up the rest of this chunk only; a full buffer or an interrupt waits up
                    // to 5 ms and retries.
                    break;
                } else {
                    struct pollfd q = {m_master, POLLOUT, 0};
                    ::poll(&q, 1, 5);
                }
            }
            if (n < 8) // fragments: let the host see them one by one
                ::usleep(300);
        }
    }
}

} // namespace ovk
