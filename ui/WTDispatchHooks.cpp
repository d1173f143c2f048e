#include "ui/WTDispatchHooks.h"

#include <wx/evtloop.h>
#include <wx/thread.h>

namespace ovk {

namespace {

WTDispatchHooks::Enter g_enter = nullptr;
WTDispatchHooks::Leave g_leave = nullptr;
// The loop the innermost handling began in, and how many are open (GUI thread only).
const void* g_loop = nullptr;
int g_depth = 0;

} // namespace

void WTDispatchHooks::Set(Enter enter, Leave leave)
{
    g_enter = enter;
    g_leave = leave;
}

WTDispatchHooks::Scope::Scope()
{
    if (g_enter == nullptr || !wxThread::IsMain())
        return;
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const bool fresh = g_depth == 0 || loop != g_loop || (loop != nullptr && loop->IsYielding());
    m_outerLoop = g_loop;
    g_loop = loop;
    ++g_depth;
    m_entered = true;
    g_enter(fresh);
}

WTDispatchHooks::Scope::~Scope()
{
    if (!m_entered)
        return;
    --g_depth;
    g_loop = m_outerLoop;
    if (g_leave != nullptr)
        g_leave();
}

} // namespace ovk
