#pragma once

#include <wx/string.h>

#include <mutex>

namespace ovk {

// The NI-488.2 calls, bound at run time from an NI-488.2-compatible library (by default
// "libgpib.so.0", as linux-gpib installs it). The declarations are our own and cover only
// the calls this system uses. Without a library, GPIB reports itself unavailable.
class GPIBLibrary
{
public:
    // Status word bits and the error code for a time-out, as NI-488.2 defines them.
    static constexpr int kERR = 0x8000;
    static constexpr int kTIMO = 0x4000;
    static constexpr int kEND = 0x2000;
    static constexpr int kEABO = 6;
    static constexpr unsigned short kNoAddr = 0xffff;

    using IbDev = int (*)(int board, int pad, int sad, int timo, int eot, int eos);
    using IbWrt = int (*)(int ud, const void* data, long count);
    using IbRd = int (*)(int ud, void* data, long count);
    using IbOne = int (*)(int ud);
    using IbTwo = int (*)(int ud, int value);
    using SendIFCFn = void (*)(int board);
    using FindLstnFn = void (*)(int board, const unsigned short* pads, unsigned short* results, int limit);
    using StatusFn = int (*)();
    using CountFn = long (*)();

    struct Calls
    {
        IbDev ibdev = nullptr;
        IbWrt ibwrt = nullptr;
        IbRd ibrd = nullptr;
        IbTwo ibonl = nullptr;
        IbOne ibclr = nullptr;
        IbOne ibloc = nullptr;
        IbTwo ibtmo = nullptr;
        SendIFCFn SendIFC = nullptr;
        FindLstnFn FindLstn = nullptr;
        StatusFn ThreadIbsta = nullptr;
        StatusFn ThreadIberr = nullptr;
        CountFn ThreadIbcntl = nullptr;
    };

    static GPIBLibrary& Instance();

    // The calls, binding the library on first use; none (and the reason in error) when no
    // library is found or it lacks a call.
    const Calls* Get(wxString* error = nullptr);
    // Another library file (a full path); drops the current binding. For tests and the
    // environment variable WATTORA_GPIB_LIBRARY.
    void SetLibraryPath(const wxString& path);
    wxString GetLibraryPath() const;

    // Board number of a board name: "gpib0", "/dev/gpib1" or a plain number; -1 otherwise.
    static int BoardIndex(const wxString& name);

private:
    GPIBLibrary();
    void Unload();

    mutable std::mutex m_mutex;
    wxString m_path;
    void* m_handle = nullptr;
    bool m_tried = false;
    wxString m_error;
    Calls m_calls;
};

} // namespace ovk
