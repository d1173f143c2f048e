/*
 * Keeps one process-wide pointer to the installed context and answers with a built-in fallback
 * while that pointer is null.
 */
#include "core/WTAppContext.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace ovk {

namespace {

class DefaultContext : public WTAppContext
{
public:
    wxString GetLanguageCode() const override { return "en"; }
    wxString MakeAppPath(const wxString& relative) const override
    {
        wxFileName name(relative);
        name.MakeAbsolute(GetExecutableDir());
        return name.GetFullPath();
    }
    wxString GetExecutableDir() const override { return wxFileName::GetCwd(); }
};

const WTAppContext* g_installed = nullptr;

} // namespace

const WTAppContext& WTAppContext::Get()
{
    static const DefaultContext fallback;
    return g_installed ? *g_installed : fallback;
}

// Only the address is kept, so the object must outlive its installation and any reference Get has
// handed out.
void WTAppContext::Install(const WTAppContext* context)
{
    g_installed = context;
}

} // namespace ovk
