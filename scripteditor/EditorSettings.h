#pragma once

namespace ovk {

// The editor's settings for one program run; each start begins with the defaults.
struct EditorSettings
{
    static constexpr int kLineEndDos = 0;  // CR LF kept when saving
    static constexpr int kLineEndUnix = 2; // CR LF written as LF
    static constexpr int kMinTabWidth = 1;
    static constexpr int kMaxTabWidth = 8;

    int lineEndMode = kLineEndDos;
    bool showLineNumbers = true;
    int tabWidth = 1;
    bool showValueTooltips = true;
};

// The one record of the program.
EditorSettings& GetEditorSettings();

} // namespace ovk
