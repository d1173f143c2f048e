/*
 * Loads a GPIB driver library at run time and hands out a table of its functions. The first Get
 * opens the library and looks up each call by name; later ones return the same table or the same
 * stored error. SetLibraryPath discards that result, so the next Get tries again with the new
 * path. One mutex guards the path, the handle and the table.
 */
#include "instrument/io/GPIBLibrary.h"

#include <cstdlib>
#include <dlfcn.h>

namespace ovk {

GPIBLibrary& GPIBLibrary::Instance()
{
    static GPIBLibrary lib;
    return lib;
}

GPIBLibrary::GPIBLibrary()
{
    const char* env = std::getenv("WATTORA_GPIB_LIBRARY");
    // A variable that is set but empty counts as not set.
    m_path = env && *env ? wxString::FromUTF8(env) : wxString("libgpib.so.0");
}

// Takes no lock itself: the caller already holds m_mutex, which is not recursive.
void GPIBLibrary::Unload()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
    m_tried = false;
    m_calls = Calls();
    m_error.clear();
}

void GPIBLibrary::SetLibraryPath(const wxString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Unload();
    m_path = path;
}

wxString GPIBLibrary::GetLibraryPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

const GPIBLibrary::Calls* GPIBLibrary::Get(wxString* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_tried) {
        // Set before the attempt, so a failure is remembered too and not repeated on every call.
        m_tried = true;
        // RTLD_NOW makes unresolved symbols fail here instead of at the first GPIB call.
        m_handle = ::dlopen(m_path.fn_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* why = ::dlerror();
            m_error = wxString::Format("GPIB is not available: no NI-488.2 compatible library "
                                       "(%s) was found (%s). Install the GPIB driver (for example "
                                       "linux-gpib) to use GPIB interfaces.",
                                       m_path, why ? wxString::FromUTF8(why) : wxString("not found"));
        } else {
            auto bind = [this](const char* name) { return ::dlsym(m_handle, name); };
            m_calls.ibdev = reinterpret_cast<IbDev>(bind("ibdev"));
            m_calls.ibwrt = reinterpret_cast<IbWrt>(bind("ibwrt"));
            m_calls.ibrd = reinterpret_cast<IbRd>(bind("ibrd"));
            m_calls.ibonl = reinterpret_cast<IbTwo>(bind("ibonl"));
            m_calls.ibclr = reinterpret_cast<IbOne>(bind("ibclr"));
            m_calls.ibloc = reinterpret_cast<IbOne>(bind("ibloc"));
            m_calls.ibtmo = reinterpret_cast<IbTwo>(bind("ibtmo"));
            m_calls.SendIFC = reinterpret_cast<SendIFCFn>(bind("SendIFC"));
            m_calls.FindLstn = reinterpret_cast<FindLstnFn>(bind("FindLstn"));
            m_calls.ThreadIbsta = reinterpret_cast<StatusFn>(bind("ThreadIbsta"));
            m_calls.ThreadIberr = reinterpret_cast<StatusFn>(bind("ThreadIberr"));
            m_calls.ThreadIbcntl = reinterpret_cast<CountFn>(bind("ThreadIbcntl"));
            // ibtmo, SendIFC, FindLstn and ThreadIberr are not required, so they can be null in
            // the returned table.
            if (!m_calls.ibdev || !m_calls.ibwrt || !m_calls.ibrd || !m_calls.ibonl || !m_calls.ibclr ||
                !m_calls.ibloc || !m_calls.ThreadIbsta || !m_calls.ThreadIbcntl) {
                m_error = wxString::Format("GPIB is not available: %s lacks NI-488.2 calls this program needs.",
                                           m_path);
                ::dlclose(m_handle);
                // A null handle marks the failure for the check below and for later calls.
                m_handle = nullptr;
                m_calls = Calls();
            }
        }
    }
    if (!m_handle) {
        if (error)
            *error = m_error;
        return nullptr;
    }
    // Points at the member itself, which Unload empties in place.
    return &m_calls;
}

int GPIBLibrary::BoardIndex(const wxString& name)
{
    wxString s = name.Lower();
    // The longer prefix goes first; otherwise "/dev/gpib1" would be left as "/dev/" plus "1" and
    // fail. "GPIB0" gives 0, while "gpib16" is out of range and gives -1.
    s.Replace("/dev/gpib", "");
    s.Replace("gpib", "");
    long v = -1;
    if (s.empty() || !s.ToLong(&v) || v < 0 || v > 15)
        return -1;
    return static_cast<int>(v);
}

} // namespace ovk
