#pragma once

#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimGpibHooks.h"

#include <atomic>
#include <string>

namespace ovk {

// Puts a simulator core behind the GPIB stand-in library as a listener at one board and
// primary address. The connection under test loads the same library file (point
// GPIBLibrary at StandInPath()).
class KMXSimGpib
{
public:
    KMXSimGpib(KMXSimCore& core, int board, int pad, const std::string& library = StandInPath());
    ~KMXSimGpib();
    KMXSimGpib(const KMXSimGpib&) = delete;
    KMXSimGpib& operator=(const KMXSimGpib&) = delete;

    bool IsAttached() const { return m_attached; }
    // A listener that takes no bytes: every write times out at once with nothing sent
    // (a board whose listener hangs, or a time-out code shorter than the handshake).
    void SetRefusingInput(bool refuse) { m_refusing = refuse; }
    // How often the host called ibwrt at this address.
    long GetWriteCalls() const { return m_writeCalls; }
    const std::string& GetError() const { return m_error; }
    // The stand-in library of this build.
    static std::string StandInPath();

private:
    static long HookWrite(void* c, const char* bytes, long length);
    static long HookRead(void* c, char* bytes, long length, int timeoutMs);
    static void HookClear(void* c);
    static void HookLocal(void* c);

    KMXSimCore& m_core;
    int m_board;
    int m_pad;
    void* m_handle = nullptr;
    bool m_attached = false;
    std::string m_error;
    KMXSimGpibHooks m_hooks;
    std::atomic<bool> m_refusing{false};
    std::atomic<long> m_writeCalls{0};
};

} // namespace ovk
