/*
 * Identifies the user behind a TCP connection by looking up the peer's own socket in the kernel's
 * table. WTPeerUid takes both ends from the descriptor and hands them over swapped, with the whole
 * table as text, to WTFindSocketOwner, which compares them with each row. Every failure ends in
 * -1, so a caller must take -1 as "unknown", not as a user.
 */
#include "controller/core/WTPeerCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ovk {

namespace {

// The trailing %c converts only when something follows the port, so a count of exactly 2 means a
// clean endpoint: "0100007F:1F90" gives 0x0100007F and port 8080.
bool ParseEndpoint(const std::string& text, uint32_t& addr, uint16_t& port)
{
    unsigned a = 0, p = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%8X:%4X%c", &a, &p, &tail) != 2)
        return false;
    addr = a;
    port = static_cast<uint16_t>(p);
    return true;
}

} // namespace

long WTFindSocketOwner(const std::string& table, uint32_t localAddr, uint16_t localPort,
                       uint32_t remoteAddr, uint16_t remotePort)
{
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        // The uid is the eighth column; a row too short to hold one is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        uint32_t la, ra;
        uint16_t lp, rp;
        if (!ParseEndpoint(local, la, lp) || !ParseEndpoint(remote, ra, rp))
            continue;
        if (la != localAddr || lp != localPort || ra != remoteAddr || rp != remotePort)
            continue;
        char* end = nullptr;
        const long value = std::strtol(uid.c_str(), &end, 10);
        // The row that matches decides: an unreadable uid ends the search instead of moving on.
        if (end == uid.c_str() || *end != '\0' || value < 0)
            return -1;
        return value;
    }
    return -1;
}

long WTPeerUid(int fd, const char* tablePath)
{
    sockaddr_in mine{}, theirs{};
    socklen_t len = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len) < 0 || mine.sin_family != AF_INET)
        return -1;
    len = sizeof theirs;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &len) < 0 ||
        theirs.sin_family != AF_INET)
        return -1;
    std::ifstream in(tablePath);
    if (!in)
        return -1;
    // Files under /proc report no useful size, so the text is read until the stream ends.
    std::ostringstream text;
    text << in.rdbuf();
    // The peer's socket: its local end is our remote end and the other way round.
    return WTFindSocketOwner(text.str(), theirs.sin_addr.s_addr, ntohs(theirs.sin_port),
                             mine.sin_addr.s_addr, ntohs(mine.sin_port));
}

} // namespace ovk
