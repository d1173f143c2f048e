#pragma once

#include "core/KMXModeSet.h"

#include <wx/string.h>

namespace ovk {

// One plug-in package found by the scan.
struct WTPluginDescription
{
    wxString name;        // in the user-interface language
    wxString description; // its one line, in that language
    wxString iconPath;    // "<package>#zip:pixmap.png"
    wxString programPath; // the program beside the package, full path
    KMXModeSet modes;     // the measuring modes the plug-in works in
};

} // namespace ovk
