#pragma once

#include <wx/string.h>

namespace ovk {

// The folder of the user's recordings, the one the recording dialogs keep: the start of every
// dialog that saves the user's data until that kind of file has a folder of its own.
inline constexpr const char* kRecordFolderKey = "/paths/recorddir";

// Where a file dialog starts: `folder` when it is one; else the user's recordings folder (the
// configuration's kRecordFolderKey); else the user's documents folder, or home when there is
// none. Never the program's own folder, which is where a dialog without a folder would open
// and which a rebuild or a clean empties.
wxString WTStartFolderFrom(const wxString& folder);

// Where the file dialogs of one kind of file (recordings, exports, settings files, reports,
// projects, pictures, scripts) start: the folder last used for that kind, kept in the
// configuration store under `key`, or WTStartFolderFrom's fall-backs the first time and when
// that folder has gone.
wxString WTStartFolder(const wxString& key);

// Keeps the folder of the chosen `path` (with its volume) under `key` for the next dialog;
// nothing for an empty path (a cancelled dialog).
void WTRememberFolder(const wxString& key, const wxString& path);

} // namespace ovk
