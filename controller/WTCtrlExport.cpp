/*
 * Opens the export dialog modally on the session's record file, once it is known to exist and to
 * hold rows. In a test run the "exportplan" command first parks a set of choices in a
 * function-local static. The next export dialog is then handed to a dialog handler that fills in
 * its controls by their window names, presses "export" and returns the dialog's code. The plan is
 * used up by that one dialog, so a later one is shown to the person again.
 */
#include "controller/WTCtrlExport.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlRecording.h"
#include "core/WTRecordFile.h"
#include "recording/dialogs/WTExportDialog.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/tokenzr.h>

#include <map>
#include <optional>

namespace ovk {

namespace {

// The next export dialog's choices from "exportplan", taken by that dialog.
std::optional<std::map<wxString, wxString>>& TestPlan()
{
    // Empty means that no plan is waiting, which differs from a plan without entries: the latter
    // still makes the next dialog export at once with its own defaults.
    static std::optional<std::map<wxString, wxString>> plan;
    return plan;
}

// Sends the event a real press would send, so the dialog's own handler runs before this returns. A
// null button, such as one not found by name, is ignored.
void Click(wxWindow* button)
{
    if (!button)
        return;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void Tick(wxWindow* parent, const char* name, bool value)
{
    auto* box = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName(name, parent));
    if (!box)
        return;
    box->SetValue(value);
    // SetValue changes the box without sending an event, so one is sent by hand; otherwise the
    // dialog's handler would not learn of the change.
    wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
    ev.SetEventObject(box);
    ev.SetInt(value ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(ev);
}

void SetSpin(wxWindow* parent, const char* name, const wxString& value)
{
    long n = 0;
    // Text that is not a whole number leaves the field as it was. No event is sent here, and
    // Choose works the same way.
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(wxWindow::FindWindowByName(name, parent)); spin && value.ToLong(&n))
        spin->SetValue(static_cast<int>(n));
}

void Choose(wxWindow* parent, const char* name, const wxString& value)
{
    long n = 0;
    if (auto* choice = dynamic_cast<wxChoice*>(wxWindow::FindWindowByName(name, parent)); choice && value.ToLong(&n))
        choice->SetSelection(static_cast<int>(n));
}

} // namespace

void WTCtrlExport::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    WTTestHooks::AddCommand("exportplan", [](const wxString& rest) {
        std::map<wxString, wxString> plan;
        // Runs of blanks count as one separator, so a value cannot contain a blank. "csv=1 nth=5"
        // gives csv -> 1 and nth -> 5; a word without "=" becomes a key with an empty value, and a
        // repeated key keeps its last value.
        for (const wxString& word : wxStringTokenize(rest, " \t", wxTOKEN_STRTOK))
            plan[word.BeforeFirst('=')] = word.AfterFirst('=');
        TestPlan() = plan;
    });
}

int WTCtrlExport::RunPlan(wxDialog& dialog)
{
    // The plan is copied and cleared before anything else runs, so it cannot be applied twice. The
    // caller must have checked that there is one.
    std::map<wxString, wxString> plan = *TestPlan();
    TestPlan().reset();
    if (plan.count("csv"))
        Choose(&dialog, "csvseparator", plan["csv"]);
    if (plan.count("dec"))
        Choose(&dialog, "decimalseparator", plan["dec"]);
    if (plan.count("deviceinfo"))
        Tick(&dialog, "writedeviceinfo", plan["deviceinfo"] == "1");
    if (plan.count("headers"))
        Tick(&dialog, "writeheaders", plan["headers"] == "1");
    const std::pair<const char*, std::pair<const char*, const char*>> spins[] = {
        {"nth", {"everynth", "nthvaluectrl"}},
        {"rows", {"splitrows", "splitrowsvalue"}},
        {"kb", {"splitbytes", "splitbytesvalue"}},
    };
    for (const auto& [key, controls] : spins)
        if (plan.count(key)) {
            // The box is ticked first and the number set last, so the number stands whatever the
            // tick's handler does to the field.
            Tick(&dialog, controls.first, true);
            SetSpin(&dialog, controls.second, plan[key]);
        }
    if (plan.count("shot"))
        WTTestHooks::SaveDialogScreenshot(dialog, plan["shot"]);
    if (plan.count("harmshot")) {
        // The first list value opens the harmonic selection; its picture, then Cancel.
        auto* offered = dynamic_cast<wxListBox*>(wxWindow::FindWindowByName("recordedvalues", &dialog));
        auto* exportDialog = dynamic_cast<WTExportDialog*>(&dialog);
        if (offered && exportDialog)
            for (std::size_t i = 0; i < exportDialog->GetOffered().size(); ++i)
                if (exportDialog->GetOffered()[i].GetValueCount() > 1) {
                    // The index in the offered values is used as the row of the list, so both must
                    // keep the same order. Only values with more than one component count here.
                    offered->SetSelection(static_cast<int>(i));
                    const wxString shot = plan["harmshot"];
                    // The handler must be in place before "add" is clicked, because the click
                    // opens the harmonic selection and returns only after it was answered. Cancel
                    // leaves the export's own selection as it was.
                    WTTestHooks::SetDialogHandler([shot](wxDialog& shown) {
                        shown.Centre();
                        WTTestHooks::SaveDialogScreenshot(shown, shot);
                        shown.Hide();
                        return wxID_CANCEL;
                    });
                    Click(wxWindow::FindWindowByName("add", &dialog));
                    WTTestHooks::SetDialogHandler(nullptr);
                    break;
                }
    }
    dialog.Hide();
    // Cancel is set beforehand, so it is what the caller gets unless the export handler sets
    // another code.
    dialog.SetReturnCode(wxID_CANCEL);
    Click(wxWindow::FindWindowByName("export", &dialog));
    return dialog.GetReturnCode();
}

void WTCtrlExport::ShowExportDialog()
{
    WTRecordFile* record = m_frame.GetSession().GetRecordFile();
    if (record == nullptr)
        return;
    if (record->GetRowCount() <= 0) {
        WTMessageBox(_("The recording holds no values, so there is nothing to export."), _("Export"),
                     wxOK | wxICON_INFORMATION, &m_frame);
        return;
    }
    WTExportDialog dialog(&m_frame, record, wxID_ANY, _("Export"), wxPoint(20, 20), wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    if (WTTestHooks::IsActive() && TestPlan()) {
        // The handler captures this object and is removed as soon as the dialog returns, so it
        // does not answer later dialogs.
        WTTestHooks::SetDialogHandler([this](wxDialog& shown) { return RunPlan(shown); });
        WTShowModal(dialog);
        WTTestHooks::SetDialogHandler(nullptr);
        return;
    }
    WTShowModal(dialog);
}

} // namespace ovk
