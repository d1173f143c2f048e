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

namespace ovk {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
std::atomic<unsigned> g_tempCounter{0};

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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
    m_error = std::string(what) + " '" + m_path + "': " + std::strerror(err);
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
        Fail("Cannot create file", ENOENT);
        return false;
    }
    // The temporary lives beside the target so the final rename stays on one file system.
    const std::string dir = DirectoryOf(path);
    const std::string base = path.substr(path.find_last_of('/') == std::string::npos
                                             ? 0 : path.find_last_of('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        m_tempPath = dir + "/." + base + "." + std::to_string(getpid()) + "." +
                     std::to_string(g_tempCounter++) + ".tmp";
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    Fail("Cannot create file", errno);
    m_tempPath.clear();
    return false;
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
            Fail("Cannot write file", errno);
            return false;
        }
        if (n == 0)
        {
            Fail("Cannot write file", ENOSPC);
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
        Fail("Cannot write file", errno);
        ok = false;
    }
    if (::close(m_fd) != 0 && ok)
    {
        Fail("Cannot write file", errno);
        ok = false;
    }
    m_fd = -1;
    if (ok && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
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
    const int dfd = ::open(DirectoryOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
