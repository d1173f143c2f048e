#include "appbase/modal/WTModal.h"

#include "appbase/modal/WTBoxQueue.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

namespace ovk {

namespace {

// A box with nothing to choose: its answer is always OK, so the caller need not wait for it.
bool OnlyInforms(long style)
{
    return (style & (wxYES_NO | wxCANCEL)) == 0;
}

int ShowBox(int holdMs, const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    if (holdMs > 0)
        return WTTestHooks::ShowHeldBox(holdMs, message, caption, style, parent);
    return wxMessageBox(message, caption, style, parent);
}

} // namespace

int WTMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    const int holdMs = WTTestHooks::IsActive() ? WTTestHooks::TakeHold() : 0;
    if (WTTestHooks::IsActive() && holdMs == 0)
        return WTTestHooks::AnswerMessageBox(message, caption, style);
    if (WTBoxQueue::IsDeferring() && OnlyInforms(style)) {
        // The parent may be gone by the time the box comes.
        wxWeakRef<wxWindow> owner(parent);
        WTBoxQueue::Add([holdMs, message, caption, style, owner] {
            ShowBox(holdMs, message, caption, style, owner.get());
        });
        return wxOK;
    }
    return ShowBox(holdMs, message, caption, style, parent);
}

int WTShowFileDialog(wxFileDialog& dialog, wxArrayString& paths)
{
    paths.clear();
    if (WTTestHooks::IsActive())
        return WTTestHooks::AnswerFileDialog(dialog.GetMessage(), dialog.GetWindowStyle(), paths,
                                             dialog.GetDirectory(), dialog.GetFilename());
    const int result = dialog.ShowModal();
    if (result == wxID_OK) {
        if (dialog.HasFlag(wxFD_MULTIPLE))
            dialog.GetPaths(paths);
        else
            paths.push_back(dialog.GetPath());
    }
    return result;
}

wxString WTFileSelector(wxWindow* parent, const wxString& message, const wxString& defaultDir,
                        const wxString& defaultFile, const wxString& wildcard, long style)
{
    wxArrayString paths;
    // A test's answer needs no dialog: one built and destroyed unshown is what leaves the
    // toolkit's timer on its destroyed file list.
    if (WTTestHooks::IsActive()) {
        if (WTTestHooks::AnswerFileDialog(message, style, paths, defaultDir, defaultFile) == wxID_OK && !paths.empty())
            return paths[0];
        return wxString();
    }
    wxFileDialog dialog(parent, message, defaultDir, defaultFile, wildcard, style);
    if (WTShowFileDialog(dialog, paths) == wxID_OK && !paths.empty())
        return paths[0];
    return wxString();
}

int WTShowModal(wxDialog& dialog)
{
    const int holdMs = WTTestHooks::IsActive() ? WTTestHooks::TakeHold() : 0;
    if (holdMs > 0)
        return WTTestHooks::ShowHeldDialog(holdMs, dialog);
    if (WTTestHooks::IsActive())
        return WTTestHooks::AnswerDialog(dialog);
    return dialog.ShowModal();
}

} // namespace ovk
