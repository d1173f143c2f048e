#pragma once

#include <wx/string.h>

namespace ovk {

// Where the file dialogs of one kind of file (recordings, exports, settings files, reports)
// start: the folder last used for that kind, kept in the configuration store under `key`, or
// the user's documents folder (or home, when there is none) the first time and when that
// folder has gone. Never the
// program's own folder, which is where a dialog without a folder would open.
wxString WTStartFolder(const wxString& key);

// Keeps the folder of the chosen `path` (with its volume) under `key` for the next dialog.
void WTRememberFolder(const wxString& key, const wxString& path);

} // namespace ovk
