#pragma once

#include <wx/string.h>

namespace ovk {

// What headless libraries (catalogue, recordings, reports) need of the running application
// without linking the GUI: the user-interface language and the application directory. The
// controller's and the plug-ins' application objects install an implementation at start-up;
// tests install their own.
class WTAppContext
{
public:
    virtual ~WTAppContext() = default;

    // "de" or "en".
    virtual wxString GetLanguageCode() const = 0;
    // A path relative to the application directory made absolute.
    virtual wxString MakeAppPath(const wxString& relative) const = 0;
    virtual wxString GetExecutableDir() const = 0;

    // The installed context, or a default one (English, current directory) when none is.
    static const WTAppContext& Get();
    // Not owned; pass nullptr to go back to the default.
    static void Install(const WTAppContext* context);
};

} // namespace ovk
