#pragma once

#include <wx/string.h>

namespace ovk {

// A file name typed without an extension gets `extension` (given without its dot), as a file
// dialog's filter suggests it: the readers and writers choose a file's kind by its extension,
// so a bare name would be written and read back as another kind. A name with an extension of
// its own keeps it; "run." gets the extension after its dot; an empty path stays empty.
wxString WTWithDefaultExtension(const wxString& path, const wxString& extension);

} // namespace ovk
