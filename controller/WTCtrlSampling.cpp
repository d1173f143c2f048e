/*
 * Gives a sampling run its user interface and its access to the instrument. SamplingRun holds the
 * connection on loan while the run works and calls back into the methods here for busy windows,
 * messages, the value selection, the file name and the progress dialog. A run that gets as far as
 * EnterSamplingMode gives the loan back there and switches the session over; otherwise SamplingRun
 * releases it at the end. The test commands store a choice that the next sampling dialog consumes,
 * and can hold that dialog open in an event loop of its own.
 */
#include "controller/WTCtrlSampling.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlRecording.h"
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTInstrumentConnection.h"
#include "recording/dialogs/WTFFTPanel.h"
#include "recording/dialogs/WTSamplingDialog.h"
#include "recording/dialogs/WTValueSelectionPanel.h"
#include "ui/WTLog.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>

namespace ovk {

WTCtrlSampling::WTCtrlSampling(WTCtrl& frame)
    : m_frame(frame)
{
    RegisterTestCommands();
}

WTCtrlSampling::~WTCtrlSampling() = default;

int WTCtrlSampling::SamplingRun()
{
    WTSamplingRun run(*this);
    // The loan marks the sampling run as holder of the instrument connection, so it has to be
    // taken before Run starts to use the line.
    m_loan.emplace(m_frame.GetSession().GetConnection(), WTInstrumentHolder::SamplingRun);
    const int result = run.Run();
    // Does nothing if EnterSamplingMode has already ended the loan; it matters for a run that
    // stopped before that. The busy window and progress dialog are then taken down whatever the
    // result.
    m_loan.reset();
    SetBusy(wxString());
    Close();
    return result;
}

WTKMXBase* WTCtrlSampling::GetDriver()
{
    return GetCurrentDriver();
}

void WTCtrlSampling::SetBusy(const wxString& text)
{
    // The old window goes before a new one is made, so two never overlap. An empty text only
    // removes it.
    m_busy.reset();
    if (!text.empty())
        m_busy = std::make_unique<wxBusyInfo>(text, &m_frame);
}

void WTCtrlSampling::WarningBox(const wxString& text)
{
    WTLog::WarningBox(text);
}

void WTCtrlSampling::ErrorBox(const wxString& text)
{
    WTLog::ErrorBox(text);
}

void WTCtrlSampling::LogError(const wxString& text)
{
    WTLog::Error(text);
}

void WTCtrlSampling::LogMessage(const wxString& text)
{
    WTLog::Message(text);
}

// Returns true and fills the answer only when the dialog ended with kOk; otherwise the answer is
// left untouched.
bool WTCtrlSampling::ShowSamplingDialog(WTSamplingCapture& capture, WTSamplingAnswer& answer)
{
    WTSamplingDialog dialog(&capture, &m_frame, wxID_ANY, _("Select sampling values to transfer"),
                            wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                            "samplingdialog");
    int result = wxID_CANCEL;
    if (WTTestHooks::IsActive() && m_testChoice) {
        // Copied and cleared before the dialog runs, so one "samplingchoice" serves one dialog
        // only.
        const TestChoice choice = *m_testChoice;
        m_testChoice.reset();
        FillForTest(dialog, choice);
        const wxString shot = m_testShot;
        const bool hold = choice.hold;
        // Stands in for the modal loop: it shows the dialog if needed, presses its start button or
        // waits for a test to do so, and returns the code the dialog ended with. Shot and hold are
        // captured by value, so later commands don't change them for this dialog.
        WTTestHooks::SetDialogHandler([this, shot, hold](wxDialog& shown) {
            if (!shot.empty() || hold) {
                // As a person sees it before pressing the button; a held one below the
                // device panel, which a picture then shows beside it.
                shown.Centre();
                if (hold)
                    shown.Move(m_frame.GetScreenPosition() + wxPoint(120, 230));
                shown.Show();
            }
            if (!shot.empty()) {
                // Runs events for 400 ms so that the dialog gets painted before the picture is
                // taken.
                wxGUIEventLoop loop;
                wxTimer timer;
                timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
                timer.StartOnce(400);
                loop.Run();
                WTTestHooks::SaveScreenshot(shot, &shown);
            }
            // Preset to cancel because a failed set-up doesn't end the dialog: unless the start
            // handler sets its own code, the answer is a cancel. A dialog of another type also
            // returns this.
            shown.SetReturnCode(wxID_CANCEL);
            auto* dlg = dynamic_cast<WTSamplingDialog*>(&shown);
            if (dlg && hold) {
                // Open, in a loop of its own as a modal dialog has, until "samplingpress".
                wxGUIEventLoop loop;
                // Both pointers refer to objects on the stack, so they are set only while the loop
                // runs and cleared right after it. "samplingheld" is reported once they are set,
                // so a press sent in reply finds them.
                m_held = dlg;
                m_heldLoop = &loop;
                WTTestHooks::Report("samplingheld", "1");
                loop.Run();
                m_held = nullptr;
                m_heldLoop = nullptr;
            } else if (dlg) {
                // The start button's own handler, as its click would run it; it ends the
                // dialog only after a set-up that worked.
                wxCommandEvent click(wxEVT_BUTTON, WTFFTPanel::kStartId);
                dlg->OnOK(click);
            }
            shown.Hide();
            return shown.GetReturnCode();
        });
        result = WTShowModal(dialog);
        // Removed at once, so that later dialogs aren't answered by this handler.
        WTTestHooks::SetDialogHandler(nullptr);
    } else {
        result = WTShowModal(dialog);
    }
    // Logged before the result is looked at, so the warnings of a cancelled dialog appear too.
    for (const wxString& w : dialog.GetWarnings())
        WTLog::Warning(w);
    if (result != WTSamplingDialog::kOk)
        return false;
    answer.waves = dialog.GetWaveRequests();
    answer.measuringMode = dialog.GetMeasuringMode();
    answer.samples = dialog.GetNumberOfSamples();
    return true;
}

wxString WTCtrlSampling::AskSamplingFile()
{
    // A sampling run's files are recordings: they go where the recordings go.
    const wxString path =
        WTFileSelector(&m_frame, _("Please select a filename for the record file"), WTStartFolder(kRecordFolderKey),
                       wxString(), _("KMX sampling values recording") + " (*.wts)|*.wts",
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    WTRememberFolder(kRecordFolderKey, path);
    return path;
}

void WTCtrlSampling::SetCurrentRecording(WTRecordFile* file)
{
    // The session's record file takes ownership of the raw pointer here; the caller must not
    // delete it.
    m_frame.GetSession().ReplaceRecordFile(std::unique_ptr<WTRecordFile>(file));
}

void WTCtrlSampling::EnterSamplingMode(int32_t flags)
{
    // Done with the line: what follows is the controller's.
    m_loan.reset();
    WTCtrlSession& session = m_frame.GetSession();
    session.SetMode(WTCtrlMode::kSampling);
    // The mask has all 32 bits set, so no flag of the previous mode survives: with 0x6 set before
    // and flags 0x1, only 0x1 remains.
    session.ClearFlags(~int32_t(0));
    session.SetFlags(flags);
    session.GetRun().StopPlugins();
}

// --- progress ------------------------------------------------------------------------------

void WTCtrlSampling::Start(const wxString& title, const wxString& message, int maximum, bool hideAtEnd)
{
    // Only one progress dialog exists at a time; one still open is closed before its successor is
    // made.
    Close();
    long style = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME |
                 wxPD_SMOOTH;
    // Without this style, wx keeps the dialog up at its maximum until the user closes it.
    if (hideAtEnd)
        style |= wxPD_AUTO_HIDE;
    // The range must be positive, so a maximum of 0 becomes 1.
    m_progress = std::make_unique<wxGenericProgressDialog>(title, message, std::max(1, maximum), &m_frame, style);
}

bool WTCtrlSampling::Update(int value)
{
    // With no dialog there is nobody to cancel, so the caller is told to carry on.
    if (!m_progress)
        return true;
    // Values past the range are not valid for wx, so they are clamped: 53 in a range of 50 is
    // passed as 50. False means the user pressed cancel.
    return m_progress->Update(std::min(value, m_progress->GetRange()));
}

bool WTCtrlSampling::ConfirmAbort(const wxString& question, const wxString& title)
{
    if (WTMessageBox(question, title, wxYES_NO | wxICON_QUESTION, m_progress.get()) == wxYES)
        return true;
    // After a cancel the wx dialog stays in its cancelled state and Update keeps returning false;
    // Resume lets the work go on once the user has declined to abort.
    if (m_progress)
        m_progress->Resume();
    return false;
}

void WTCtrlSampling::Close()
{
    m_progress.reset();
}

// --- test hooks --------------------------------------------------------------------------

void WTCtrlSampling::FillForTest(WTSamplingDialog& dialog, const TestChoice& choice)
{
    WTFFTPanel* panel = dialog.GetSpectrumPanel();
    // "auto" leaves the panel's automatic setting as it is; any other text is entered as the
    // frequency after automatic has been switched off.
    if (choice.fundamental != "auto") {
        panel->GetAutoBox()->SetValue(false);
        panel->GetFrequencyField()->SetValue(choice.fundamental);
    }
    panel->GetHarmonicField()->SetValue(choice.harmonics);
    panel->GetInterharmonicField()->SetValue(choice.interharmonics);
    wxListBox* available = panel->GetSelection()->GetAvailableList();
    for (const wxString& v : choice.values) {
        // The match is case-sensitive, and a name that isn't in the list is skipped without a
        // report.
        const int row = available->FindString(v, true);
        if (row == wxNOT_FOUND)
            continue;
        available->SetSelection(row);
        panel->GetSelection()->AddSelected();
    }
}

void WTCtrlSampling::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    // "samplingchoice <auto|f0> <harmonics> <interharmonics> <value,value,...>": what the next
    // sampling dialog gets before its start button is pressed.
    WTTestHooks::AddCommand("samplingchoice", [this](const wxString& rest) {
        wxArrayString words = wxStringTokenize(rest, " \t", wxTOKEN_STRTOK);
        long harmonics = 0, inter = 0;
        // Incomplete or non-numeric input leaves an earlier pending choice as it was. For example,
        // "auto 40 10 A,B" gives 40 harmonics, 10 interharmonics and the values A and B; the
        // fourth word may be left out. Words split at blanks, so a value name containing one can't
        // be given.
        if (words.size() < 3 || !words[1].ToLong(&harmonics) || !words[2].ToLong(&inter))
            return;
        TestChoice c;
        c.fundamental = words[0];
        c.harmonics = int(harmonics);
        c.interharmonics = int(inter);
        if (words.size() > 3)
            c.values = wxSplit(words[3], ',', '\0');
        m_testChoice = c;
    });
    // "samplinghold": the next sampling dialog stays open (filled in as "samplingchoice"
    // says) until "samplingpress start|abort" presses one of its buttons; "samplingheld" is
    // reported once it is open, "samplingpressed" with a count after each press.
    WTTestHooks::AddCommand("samplinghold", [this](const wxString&) {
        // Has to follow "samplingchoice": without a pending choice nothing is held, and a newer
        // choice replaces the one marked here.
        if (m_testChoice)
            m_testChoice->hold = true;
    });
    WTTestHooks::AddCommand("samplingpress", [this](const wxString& rest) {
        // Without a held dialog the press is dropped, and neither counted nor reported.
        if (!m_held || !m_heldLoop)
            return;
        if (rest.Strip(wxString::both) == "abort") {
            m_held->SetReturnCode(WTSamplingDialog::kCancel);
            m_heldLoop->Exit();
        } else {
            wxCommandEvent click(wxEVT_BUTTON, WTFFTPanel::kStartId);
            m_held->OnOK(click);
            // The loop ends only after a set-up that worked; otherwise the dialog stays held and
            // can be pressed again. Any word other than "abort" counts as start.
            if (m_held->GetReturnCode() == WTSamplingDialog::kOk)
                m_heldLoop->Exit();
        }
        // Counted for failed starts as well, so a test can tell one press from the next.
        WTTestHooks::Report("samplingpressed", wxString::Format("%d", ++m_presses));
    });
    // "samplingshot <path>": a picture of the sampling dialog when it comes.
    WTTestHooks::AddCommand("samplingshot", [this](const wxString& rest) { m_testShot = rest.Strip(wxString::both); });
}

} // namespace ovk
