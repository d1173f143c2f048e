#pragma once

// Which controller started a plug-in. The controller puts "<pid>:<start time>" of its own
// process into the environment of every plug-in it starts; the start time (field 22 of
// /proc/<pid>/stat, clock ticks since boot) tells the controller from a later process that got
// its number. A plug-in that finds the variable connects only while that process lives, so a
// controller started later on the same port never meets it. Header only: the controller and
// every plug-in program include it, and the reading below is safe in a signal handler (no
// allocation, only open/read/close).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace ovk {

inline constexpr char kWTStartedByVariable[] = "WATTORA_STARTED_BY";

struct WTProcessStamp
{
    long pid = 0;
    unsigned long long start = 0;
};

// Reads the start time and the state letter from a /proc/<pid>/stat file; false when it cannot
// be read (the process is gone). Safe in a signal handler.
inline bool WTReadProcessStat(const char* statPath, unsigned long long& start, char& state)
{
    const int fd = ::open(statPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    ssize_t n = 0;
    do
        n = ::read(fd, buffer, sizeof buffer - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    // The program name in parentheses may hold blanks and parentheses: fields count from the
    // last ')'. Field 3 is the state, field 22 the start time.
    const char* p = nullptr;
    for (const char* q = buffer; *q; ++q)
        if (*q == ')')
            p = q;
    if (!p)
        return false;
    int field = 2;
    start = 0;
    state = '?';
    for (++p; *p; ++p) {
        if (*p == ' ') {
            ++field;
            continue;
        }
        if (field == 3 && state == '?')
            state = *p;
        else if (field == 22) {
            if (*p < '0' || *p > '9')
                return false;
            start = start * 10 + static_cast<unsigned long long>(*p - '0');
            if (p[1] == ' ' || p[1] == '\0')
                return true;
        }
    }
    return false;
}

// "/proc/<pid>/stat" into out (at least 32 bytes); safe in a signal handler.
inline void WTProcessStatPath(long pid, char* out)
{
    char digits[24];
    int n = 0;
    do
        digits[n++] = static_cast<char>('0' + pid % 10);
    while ((pid /= 10) > 0 && n < 20);
    std::memcpy(out, "/proc/", 6);
    int k = 6;
    while (n > 0)
        out[k++] = digits[--n];
    std::memcpy(out + k, "/stat", 6);
}

// This process's stamp as the variable's value; empty when /proc cannot tell its start time.
inline std::string WTOwnStartedByValue()
{
    unsigned long long start = 0;
    char state = 0;
    if (!WTReadProcessStat("/proc/self/stat", start, state))
        return std::string();
    return std::to_string(static_cast<long>(::getpid())) + ":" + std::to_string(start);
}

// The stamp in the variable's value; false when it is not "<pid>:<start time>".
inline bool WTParseStartedBy(const char* value, WTProcessStamp& stamp)
{
    if (!value || !*value)
        return false;
    char* end = nullptr;
    const long pid = std::strtol(value, &end, 10);
    if (pid <= 0 || !end || *end != ':')
        return false;
    const char* rest = end + 1;
    if (*rest < '0' || *rest > '9')
        return false;
    const unsigned long long start = std::strtoull(rest, &end, 10);
    if (!end || *end != '\0')
        return false;
    stamp.pid = pid;
    stamp.start = start;
    return true;
}

// Whether the stamped process still runs: its stat file is there with the same start time and
// it is no zombie (a killed controller that nobody has waited for yet). Safe in a signal
// handler when statPath was made beforehand.
inline bool WTStampedProcessLives(const char* statPath, unsigned long long wantedStart)
{
    unsigned long long start = 0;
    char state = 0;
    if (!WTReadProcessStat(statPath, start, state))
        return false;
    return start == wantedStart && state != 'Z' && state != 'X' && state != 'x';
}

} // namespace ovk
