#include "tools/kmxsim/KMXSimGpib.h"

#include <dlfcn.h>

namespace ovk {

long KMXSimGpib::HookWrite(void* c, const char* bytes, long length)
{
    auto* self = static_cast<KMXSimGpib*>(c);
    ++self->m_writeCalls;
    if (self->m_refusing)
        return 0;
    self->m_core.Receive(bytes, static_cast<size_t>(length));
    return length;
}

long KMXSimGpib::HookRead(void* c, char* bytes, long length, int timeoutMs)
{
    return static_cast<long>(
        static_cast<KMXSimGpib*>(c)->m_core.TakeOutput(bytes, static_cast<size_t>(length), timeoutMs));
}

void KMXSimGpib::HookClear(void* c)
{
    static_cast<KMXSimGpib*>(c)->m_core.ClearDevice();
}

void KMXSimGpib::HookLocal(void* c)
{
    static_cast<KMXSimGpib*>(c)->m_core.GoLocal();
}

std::string KMXSimGpib::StandInPath()
{
    return KMXSIM_GPIB_STANDIN;
}

KMXSimGpib::KMXSimGpib(KMXSimCore& core, int board, int pad, const std::string& library)
    : m_core(core), m_board(board), m_pad(pad), m_hooks{this, HookWrite, HookRead, HookClear, HookLocal}
{
    m_handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = ::dlerror();
        m_error = e ? e : "cannot load the GPIB stand-in";
        return;
    }
    auto attach = reinterpret_cast<KMXSimGpibAttachFn>(::dlsym(m_handle, "kmxsim_gpib_attach"));
    if (!attach || attach(board, pad, &m_hooks) != 0) {
        m_error = "the GPIB stand-in refused the listener";
        return;
    }
    m_attached = true;
}

KMXSimGpib::~KMXSimGpib()
{
    // The handle stays set when attaching failed, so the library is closed in that case too, while
    // detaching needs a successful attach.
    if (m_handle) {
        if (m_attached) {
            if (auto detach = reinterpret_cast<KMXSimGpibDetachFn>(::dlsym(m_handle, "kmxsim_gpib_detach")))
                detach(m_board, m_pad);
        }
        ::dlclose(m_handle);
    }
}

} // namespace ovk
