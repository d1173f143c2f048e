#pragma once

// The frame's "Export recording" command: the export dialog on the recording the controller
// holds (the one just made and viewed, or one opened for viewing). The dialog carries out the
// export itself; the folder it went to is remembered in the configuration ("/paths/exportdir").
// Everything here runs on the GUI thread.

class wxDialog;
class wxString;

namespace ovk {

class WTCtrl;

class WTCtrlExport
{
public:
    explicit WTCtrlExport(WTCtrl& frame) : m_frame(frame) {}

    // A recording without rows is refused with a message: there is nothing to export.
    void ShowExportDialog();

    // Test hooks: "exportplan <key>=<value> ...", the choices the next export dialog gets
    // before its "Export" is pressed (csv, dec: choice indexes; nth, rows, kb: the spin
    // fields, each ticking its box; deviceinfo, headers: 0 or 1; shot, harmshot: where to save
    // pictures of the dialog and of the harmonic selection it opens for the first list value).
    static void RegisterTestCommands();

private:
    int RunPlan(wxDialog& dialog);

    WTCtrl& m_frame;
};

} // namespace ovk
