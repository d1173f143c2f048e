/*
 * Lets wxFileName find the extension, so the dot in a directory name, as in "a.b/run", does not
 * count.
 */
#include "core/WTFileExtension.h"

#include <wx/filename.h>

namespace ovk {

wxString WTWithDefaultExtension(const wxString& path, const wxString& extension)
{
    if (path.empty())
        return path;
    const wxFileName name(path);
    if (name.HasExt() && !name.GetExt().empty())
        return path;
    return path.EndsWith(".") ? path + extension : path + "." + extension;
}

} // namespace ovk
