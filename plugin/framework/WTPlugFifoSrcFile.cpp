/*
 * Manages one nameless file that hands out page-aligned regions one after another. Create opens it
 * in the first directory that works, Reserve secures disk space and returns an offset, and Map or
 * Read then reach the region at that offset. m_allocated is how far space is secured and m_used
 * how much of it is handed out, so m_used never passes m_allocated. Reset starts over with the
 * same descriptor. RemoveStale works apart from this, on names left in a directory.
 */
#include "plugin/framework/WTPlugFifoSrcFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

size_t PageSize()
{
    // sysconf gives -1 on failure; the lower bound turns that into a usable size.
    static const size_t page = size_t(std::max(sysconf(_SC_PAGESIZE), 4096L));
    return page;
}

// With 4096-byte pages 5000 becomes 8192 and 4096 stays. Whole pages keep each next offset a
// multiple of the page size, which mmap demands.
size_t RoundToPages(size_t bytes)
{
    const size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

// Makes each missing folder of an absolute path, private to the user.
bool MakeDirectories(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 skips the root.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above also covers a plain file of that name, so the end result is checked.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The pid in a store file's name, 0 when the name is not one.
pid_t PidOf(const char* name)
{
    const size_t prefix = std::strlen(WTPlugFifoSrcFile::kPrefix);
    if (std::strncmp(name, WTPlugFifoSrcFile::kPrefix, prefix) != 0)
        return 0;
    const char* p = name + prefix;
    long pid = 0;
    const char* digits = p;
    // The bound ends the loop on overlong numbers; digits left over then fail the test for '-'.
    while (*p >= '0' && *p <= '9' && pid < 1L << 30)
        pid = pid * 10 + (*p++ - '0');
    // The 6 is the length of the part mkstemp fills in: "wattora-live-1234-aB3xYz" gives 1234.
    if (p == digits || *p != '-' || std::strlen(p + 1) != 6)
        return 0;
    return pid_t(pid);
}

} // namespace

// Closing does not undo mappings: the owner must unmap its regions itself, and the space stays
// taken until it has.
WTPlugFifoSrcFile::~WTPlugFifoSrcFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<std::string> WTPlugFifoSrcFile::DefaultDirectories()
{
    std::vector<std::string> dirs;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CACHE_HOME counts as unset (as the XDG rules say).
    if (cache && cache[0] == '/')
        dirs.push_back(std::string(cache) + "/wattora");
    else if (home && home[0] == '/')
        dirs.push_back(std::string(home) + "/.cache/wattora");
    const char* tmp = std::getenv("TMPDIR");
    // Added in either case, so the list is never empty.
    dirs.push_back(tmp && tmp[0] == '/' ? tmp : "/tmp");
    return dirs;
}

int WTPlugFifoSrcFile::RemoveStale(const std::string& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        // A pid of 0 must be skipped before kill, which would take it as the caller's own process
        // group. Signal 0 sends nothing and only checks that the process exists.
        const pid_t pid = PidOf(e->d_name);
        // Only files of this user whose process is gone (a pid in use, also by another user,
        // keeps its file).
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = directory + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links, so a symbolic link with a matching name is left alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool WTPlugFifoSrcFile::Create(const std::vector<std::string>& directories)
{
    // A file already open is kept, whatever directories are passed.
    if (m_fd >= 0)
        return true;
    m_error.clear();
    for (const std::string& dir : directories) {
        if (!MakeDirectories(dir)) {
            m_error += (m_error.empty() ? "" : "; ") + dir + ": " + std::strerror(errno);
            continue;
        }
        // mkstemp writes the final name into this string, which unlink then uses.
        std::string path = dir + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
        // mkstemp: O_CREAT | O_EXCL, mode 0600.
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            m_error += (m_error.empty() ? "" : "; ") + dir + ": " + std::strerror(errno);
            continue;
        }
        // Nobody needs the name: without it the space is freed whenever the process ends.
        ::unlink(path.c_str());
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        m_fd = fd;
        m_used = 0;
        m_allocated = 0;
        m_directory = dir;
        m_error.clear();
        return true;
    }
    if (m_error.empty())
        m_error = "no directory for the store file";
    return false;
}

bool WTPlugFifoSrcFile::Reserve(size_t bytes, uint64_t& offset, size_t& reserved)
{
    if (m_fd < 0) {
        m_error = "the store file is not open";
        return false;
    }
    reserved = RoundToPages(bytes);
    // The first 256 KiB region secures 4 MiB, enough for 15 more without another call. A region
    // larger than the step raises the step to what it needs.
    if (m_used + reserved > m_allocated) {
        // A large step first; when the disk has less, only what this region needs.
        const uint64_t step = std::max<uint64_t>(RoundToPages(kGrowBytes), m_used + reserved - m_allocated);
        // posix_fallocate returns the error number and does not set errno, hence strerror(rc)
        // below.
        int rc = ::posix_fallocate(m_fd, off_t(m_allocated), off_t(step));
        uint64_t grown = step;
        if (rc != 0 && step > m_used + reserved - m_allocated) {
            grown = m_used + reserved - m_allocated;
            rc = ::posix_fallocate(m_fd, off_t(m_allocated), off_t(grown));
        }
        if (rc != 0) {
            m_error = m_directory + ": " + std::strerror(rc);
            return false;
        }
        m_allocated += grown;
    }
    offset = m_used;
    m_used += reserved;
    return true;
}

double* WTPlugFifoSrcFile::Map(uint64_t offset, size_t bytes)
{
    if (m_fd < 0)
        return nullptr;
    // MAP_SHARED carries writes into the file, so they outlive the mapping and Read sees them.
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, off_t(offset));
    if (p == MAP_FAILED) {
        m_error = m_directory + ": " + std::strerror(errno);
        return nullptr;
    }
    return static_cast<double*>(p);
}

void WTPlugFifoSrcFile::Unmap(double* data, size_t bytes)
{
    if (data)
        ::munmap(data, bytes);
}

// pread may deliver less than asked, so it repeats until all bytes are there. The end of the file
// counts as failure, and `out` may then be partly filled.
bool WTPlugFifoSrcFile::Read(uint64_t offset, size_t bytes, void* out) const
{
    auto* to = static_cast<char*>(out);
    while (bytes > 0) {
        const ssize_t n = ::pread(m_fd, to, bytes, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        offset += uint64_t(n);
        bytes -= size_t(n);
    }
    return true;
}

// Earlier offsets are void afterwards, and their mappings must be gone before the call.
void WTPlugFifoSrcFile::Reset()
{
    if (m_fd < 0)
        return;
    // If the file cannot be shrunk, its space stays counted as allocated and is handed out again
    // from offset 0.
    if (::ftruncate(m_fd, 0) == 0)
        m_allocated = 0;
    m_used = 0;
}

} // namespace ovk
