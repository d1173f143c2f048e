#pragma once

#include <wx/string.h>

class wxDialog;
class wxWindow;

namespace ovk {

// For tests that must show what a program does while one of its boxes stands open: the
// toolkit's own message box, shown as a user sees it and with the loop it runs, is closed
// with its default button after `holdMs`, as if the user had pressed it then (WTTestHooks
// "hold:<ms>"). Returns wxOK, wxYES, wxNO or wxCANCEL, as WTMessageBox does.
class WTHeldBox
{
public:
    static int Show(int holdMs, const wxString& message, const wxString& caption, long style, wxWindow* parent);
    // A dialog of the programs' own, shown modally and ended after `holdMs` with its default
    // button (its affirmative one when it has none); returns that button's id.
    static int ShowDialog(int holdMs, wxDialog& dialog);
};

} // namespace ovk
