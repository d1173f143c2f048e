#pragma once

#include "core/WTPluginDescription.h"

#include <vector>

namespace ovk {

// The scan of a plug-in directory: every plain file "plugin_*rsc" whose program lies beside
// it (the package's name without its extension, executable) and whose "meta.xml" gives a name
// and a description in the language. A package that cannot be read is skipped quietly.
class WTPluginScan
{
public:
    // Larger "meta.xml" entries are not read (a description is a few hundred bytes).
    static constexpr size_t MaxMetaSize = 256 * 1024;

    struct Result
    {
        std::vector<WTPluginDescription> descriptions; // in the order the directory lists them
        size_t packages = 0;                          // files that matched the pattern
    };

    static Result Scan(const wxString& directory, const wxString& languageCode);

    // The program that belongs to a package path ("dir/plugin_x.rsc" -> "dir/plugin_x").
    static wxString ProgramPathOf(const wxString& packagePath);
    // One package; false when it is to be skipped.
    static bool ReadPackage(const wxString& packagePath, const wxString& languageCode,
                            WTPluginDescription& description);
    // The "meta.xml" text of a package; false when it has none that can be read.
    static bool ReadMeta(const wxString& packagePath, std::string& text);
    // Parses a "meta.xml" text into name, description and modes.
    static bool ParseMeta(const std::string& text, const wxString& languageCode,
                          WTPluginDescription& description);
};

} // namespace ovk
