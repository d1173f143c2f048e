#pragma once

#include <wx/string.h>

namespace ovk {

// The call tip of a script command from its catalogue row: the description, the syntax with
// "<br>" as line breaks, one note on the channel placeholder it uses, "Example" translated.
wxString BuildCommandHelp(const wxString& abstract, const wxString& syntax);

} // namespace ovk
