#pragma once

#include "tools/kmxsim/KMXSimCore.h"

#include <atomic>
#include <string>
#include <thread>

namespace ovk {

// Serves a simulator core on a pseudo-terminal and publishes the terminal under a link name
// (the device search only probes names that contain "tty").
class KMXSimPty
{
public:
    explicit KMXSimPty(KMXSimCore& core);
    ~KMXSimPty();
    KMXSimPty(const KMXSimPty&) = delete;
    KMXSimPty& operator=(const KMXSimPty&) = delete;

    // Creates the terminal, makes linkPath a symbolic link to it (empty: no link) and starts
    // serving. The core only hears bytes sent at baudRate (0: any rate).
    bool Open(const std::string& linkPath, long baudRate, std::string* error);
    void Close();
    // The link when one was made, else the terminal's own name.
    std::string GetPath() const { return m_link.empty() ? m_slaveName : m_link; }
    const std::string& GetSlaveName() const { return m_slaveName; }

private:
    void Pump();
    bool BaudMatches() const;

    KMXSimCore& m_core;
    int m_master = -1;
    int m_slave = -1; // held open so the terminal stays usable between host sessions
    long m_baud = 0;
    std::string m_slaveName;
    std::string m_link;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace ovk
