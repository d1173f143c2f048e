#pragma once

// The registry of element keywords: one plug per registered kind, sorted by keyword.

#include "dialogdesc/KMXDHandler.h"

#include <wx/module.h>

#include <memory>
#include <vector>

// Built on first use: a toolkit module in a static library may be dropped by the linker, and
// then no description could be parsed.
const std::vector<std::unique_ptr<KMXDHandler::plug>>& KMXDRegistry();

// The plug of the keyword that starts at pos (the text up to the first blank, line feed or
// end); none, with the message, when the keyword is not registered.
const KMXDHandler::plug* KMXDFindPlug(const char* pos);

// Builds the registry at toolkit start-up in programs that keep the module; the registry
// itself lives until the program ends.
class wxKMXDescMod : public wxModule
{
public:
    bool OnInit() override;
    void OnExit() override;

private:
    wxDECLARE_DYNAMIC_CLASS(wxKMXDescMod);
};
