#pragma once

#include <wx/arrstr.h>
#include <wx/defs.h>
#include <wx/string.h>

class wxDialog;
class wxFileDialog;
class wxWindow;

namespace ovk {

// Every modal question the programs ask goes through these functions instead of calling the
// toolkit directly, so that tests can answer it (WTTestHooks). Without active test hooks they
// behave exactly like the toolkit's own calls.

// Like wxMessageBox: returns wxOK, wxYES, wxNO or wxCANCEL. A box that only informs (OK alone)
// asked for while a message is handled (WTBoxQueue::Scope) is shown once the handling is
// over, and the call returns wxOK at once.
int WTMessageBox(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                 wxWindow* parent = nullptr);

// Shows a file dialog the caller built; returns wxID_OK or wxID_CANCEL and, on wxID_OK, the
// chosen paths (one unless the dialog has wxFD_MULTIPLE). Use `paths`, not the dialog's
// GetPath, because a test's answer never reaches the dialog.
int WTShowFileDialog(wxFileDialog& dialog, wxArrayString& paths);

// Builds and shows a file dialog; the chosen path, or empty when cancelled. Use this rather than
// building a dialog for WTShowFileDialog: it builds none when a test answers. A toolkit file
// chooser given a proposed name and destroyed unshown (within a fraction of a second) leaves a
// timer behind that later works on its destroyed file list and prints toolkit criticals.
wxString WTFileSelector(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                        const wxString& defaultFile, const wxString& wildcard, long style);

// ShowModal for the programs' own dialogs; a test's dialog handler may fill the dialog's
// controls and return the id instead.
int WTShowModal(wxDialog& dialog);

} // namespace ovk
