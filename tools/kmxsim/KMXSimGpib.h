#pragma once

#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimGpibHooks.h"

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
    const std::string& GetError() const { return m_error; }
    // The stand-in library of this build.
    static std::string StandInPath();

private:
    KMXSimCore& m_core;
    int m_board;
    int m_pad;
    void* m_handle = nullptr;
    bool m_attached = false;
    std::string m_error;
    KMXSimGpibHooks m_hooks;
};

} // namespace ovk
