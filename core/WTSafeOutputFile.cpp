#include "core/WTSafeOutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>

namespace ovk {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
std::atomic<unsigned> g_tempCounter{0};

// Symbolic links followed before the chain counts as a loop, as the system does.
constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The file a save to `path` must replace: the end of a chain of symbolic links (which need not
// exist yet), so that the rename puts the new file where the link points and the link stays.
// Empty, with errno set, when the chain cannot be followed.
std::string FinalTarget(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
        struct stat st{};
        if (::lstat(current.c_str(), &st) != 0)
            return errno == ENOENT ? current : std::string();
        if (!S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) >= buf.size())
        {
            errno = ENAMETOOLONG; // the link changed under us; do not guess
            return std::string();
        }
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        current = (!link.empty() && link[0] == '/') ? link : DirectoryOf(current) + "/" + link;
    }
    errno = ELOOP;
    return std::string();
}

} // namespace

WTSafeOutputFile::WTSafeOutputFile() : m_buffer(kBufferSize) {}

WTSafeOutputFile::~WTSafeOutputFile()
{
    Discard();
}

void WTSafeOutputFile::Fail(const char* what, int err)
{
    if (m_failed)
        return;
    m_failed = true;
    // The reason reaches the user's message box as it stands, so it is in the user's language.
    m_error = wxGetTranslation(what).utf8_string() + " '" + m_path + "': " + std::strerror(err);
}

bool WTSafeOutputFile::Open(const std::string& path)
{
    Discard();
    m_path = path;
    m_failed = false;
    m_error.clear();
    m_used = 0;
    m_position = 0;
    if (path.empty())
    {
        Fail(wxTRANSLATE("Cannot create file"), ENOENT);
        return false;
    }
    m_target = FinalTarget(path);
    if (m_target.empty())
    {
        Fail(wxTRANSLATE("Cannot create file"), errno);
        return false;
    }
    // The temporary lives beside the target so the final rename stays on one file system. Its
    // name does not grow with the target's, so that any name the directory takes can be saved.
    const std::string dir = DirectoryOf(m_target);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char name[48];
        std::snprintf(name, sizeof name, "/.wt%x.%x.tmp", static_cast<unsigned>(getpid()),
                      g_tempCounter++);
        m_tempPath = dir + name;
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST)
        {
            Fail(wxTRANSLATE("Cannot create file"), errno);
            m_tempPath.clear();
            return false;
        }
    }
    if (m_fd < 0)
    {
        Fail(wxTRANSLATE("Cannot create file"), EEXIST);
        m_tempPath.clear();
        return false;
    }
    // A file that exists keeps its permission bits (a private 0600 file stays private); a new
    // one gets the usual 0666 less the umask.
    struct stat st{};
    if (::stat(m_target.c_str(), &st) == 0 && ::fchmod(m_fd, st.st_mode & 0777) != 0)
    {
        Fail(wxTRANSLATE("Cannot create file"), errno);
        Discard();
        return false;
    }
    return true;
}

bool WTSafeOutputFile::FlushBuffer()
{
    std::size_t done = 0;
    while (done < m_used)
    {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_used - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            Fail(wxTRANSLATE("Cannot write file"), errno);
            return false;
        }
        if (n == 0)
        {
            Fail(wxTRANSLATE("Cannot write file"), ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_used = 0;
    return true;
}

bool WTSafeOutputFile::Write(const char* data, std::size_t size)
{
    if (m_fd < 0 || m_failed)
        return false;
    m_position += size;
    if (m_used + size > m_buffer.size())
    {
        if (!FlushBuffer())
            return false;
        if (size > m_buffer.size())
        {
            std::string_view rest(data, size);
            // A line longer than the buffer goes out directly, piece by piece.
            while (!rest.empty())
            {
                const std::size_t piece = std::min(rest.size(), m_buffer.size());
                std::memcpy(m_buffer.data(), rest.data(), piece);
                m_used = piece;
                if (!FlushBuffer())
                    return false;
                rest.remove_prefix(piece);
            }
            return true;
        }
    }
    std::memcpy(m_buffer.data() + m_used, data, size);
    m_used += size;
    return true;
}

bool WTSafeOutputFile::Commit()
{
    if (m_fd < 0)
        return false;
    bool ok = !m_failed && FlushBuffer();
    if (ok && ::fsync(m_fd) != 0)
    {
        Fail(wxTRANSLATE("Cannot write file"), errno);
        ok = false;
    }
    if (::close(m_fd) != 0 && ok)
    {
        Fail(wxTRANSLATE("Cannot write file"), errno);
        ok = false;
    }
    m_fd = -1;
    if (ok && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
    {
        Fail("Cannot replace file", errno);
        ok = false;
    }
    if (!ok)
    {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    m_tempPath.clear();
    // The rename itself is durable only once the directory is synced.
    const int dfd = ::open(DirectoryOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0)
    {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void WTSafeOutputFile::Discard()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty())
    {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_used = 0;
}

} // namespace ovk
