#pragma once

#include <cstdint>
#include <string>

namespace ovk {

// Who is on the other end of an accepted loopback connection. The peer's own socket shows in
// the kernel's TCP table with our end as its remote address; its owner is the peer's user.

// The uid in a text of the /proc/net/tcp format of the socket whose local end is
// local_addr:local_port and whose remote end is remote_addr:remote_port (addresses as the
// in-memory form of in_addr, ports in host order); -1 when no line matches.
long WTFindSocketOwner(const std::string& table, uint32_t localAddr, uint16_t localPort,
                       uint32_t remoteAddr, uint16_t remotePort);

// The uid of the process behind the accepted descriptor, -1 when it cannot be told.
long WTPeerUid(int fd, const char* tablePath = "/proc/net/tcp");

} // namespace ovk
