#include "controller/WTCtrlRecording.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlPluginHost.h"
#include "core/WTRecordFile.h"
#include "recording/dialogs/RecordProgrammingDialog.h"
#include "recording/triggers/TriggerEvent.h"
#include "recording/dialogs/WTPostRecDlg.h"
#include "recording/dialogs/WTRecDlg.h"
#include "ui/WTLog.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace ovk {

namespace {

// The trigger program's debug lines and its reader's warnings go to the controller's log;
// the evaluation calls this on the acquisition thread, and the log posts every entry.
void LogTriggerProgram(int level, const wxString& text)
{
    if (level == RecordingTriggerList::kLogWarning)
        WTLog::Warning(text);
    else
        WTLog::DebugIfEnabled(text);
}

// A test's text with "\n" for the line breaks a person would type.
wxString Unescape(const wxString& text)
{
    wxString out = text;
    out.Replace("\\n", "\n");
    return out;
}

} // namespace

WTCtrlRecording::WTCtrlRecording(WTCtrl& frame) : m_frame(frame), m_session(frame.GetSession())
{
    m_session.GetRecording().SetView(this);
    RecordingTriggerList::SetLogSink(&LogTriggerProgram);
    m_frame.Bind(EVT_TRIGGER_RECORD_START, &WTCtrlRecording::OnTriggerStart, this);
    m_frame.Bind(EVT_TRIGGER_RECORD_STOP, &WTCtrlRecording::OnTriggerStop, this);
    RegisterTestCommands();
}

WTCtrlRecording::~WTCtrlRecording()
{
    m_session.GetRecording().SetView(nullptr);
    m_frame.Unbind(EVT_TRIGGER_RECORD_START, &WTCtrlRecording::OnTriggerStart, this);
    m_frame.Unbind(EVT_TRIGGER_RECORD_STOP, &WTCtrlRecording::OnTriggerStop, this);
    RecordingTriggerList::SetLogSink(nullptr);
}

bool WTCtrlRecording::ShowSummary()
{
    WTRecordFile* file = m_session.GetRecordFile();
    if (file == nullptr)
        return false;
    WTPostRecDlg dialog(&m_frame, file);
    if (WTTestHooks::IsActive()) {
        WTTestHooks::Report("summary", dialog.GetRowsText() + "\t" + dialog.GetSizeText() + "\t" +
                                           dialog.GetStartText() + "\t" + dialog.GetDurationText() + "\t" +
                                           dialog.GetQuestionText());
        ShowForTest(dialog, m_testShots["end"]);
    }
    return WTShowModal(dialog) == WTPostRecDlg::kViewRecording;
}

// --- trigger events ----------------------------------------------------------------------

void WTCtrlRecording::OnTriggerStart(TriggerEvent&)
{
    m_session.GetRecording().OnTriggerStart();
}

void WTCtrlRecording::OnTriggerStop(TriggerEvent&)
{
    m_session.GetRecording().OnTriggerStop();
}

// --- WTRecordingView ----------------------------------------------------------------------

int WTCtrlRecording::ShowProgrammingDialog(const std::vector<WTRequest>& offered)
{
    RecordProgrammingDialog* dialog = m_frame.GetRecordDialog();
    if (dialog == nullptr)
        return wxID_CANCEL;
    dialog->SetRequestedValues(offered);
    if (m_testProgrammingShown) {
        m_testProgrammingShown = false;
        return dialog->ShowModal();
    }
    // Its own ShowModal refreshes and arms the program first; a test's answer skips that.
    if (WTTestHooks::IsActive())
        dialog->PrepareShow();
    return WTShowModal(*dialog);
}

bool WTCtrlRecording::ShowRecordingDialog(const std::vector<WTRequest>& blocks, wxString& path, wxString& comment)
{
    WTRecDlg dialog(&m_frame, blocks);
    int answer = wxID_CANCEL;
    if (WTTestHooks::IsActive() && m_testComment) {
        // As a person would: type the comment, look at the dialog, press "Ok" (which asks
        // for the file through the hooks' file answers).
        dialog.GetCommentCtrl()->SetValue(*m_testComment);
        m_testComment.reset();
        ShowForTest(dialog, m_testShots["start"]);
        WTTestHooks::SetDialogHandler([](wxDialog& shown) {
            shown.SetReturnCode(wxID_CANCEL);
            if (auto* ok = dynamic_cast<wxButton*>(shown.FindWindow(wxID_OK))) {
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                click.SetEventObject(ok);
                ok->GetEventHandler()->ProcessEvent(click);
            }
            return shown.GetReturnCode();
        });
        answer = WTShowModal(dialog);
        WTTestHooks::SetDialogHandler(nullptr);
    } else {
        answer = WTShowModal(dialog);
    }
    if (answer != wxID_OK || dialog.GetFileName().empty())
        return false;
    path = dialog.GetFileName();
    comment = dialog.GetComment();
    return true;
}

wxString WTCtrlRecording::AskRecordingToOpen(const wxString& folder)
{
    const wxString filter = _("KMX recording") + " (*.wtr)|*.wtr|" + _("KMX sampling values recording") +
                            " (*.wts)|*.wts|" + _("KMX spectrum recording") + " (*.wth)|*.wth";
    return WTFileSelector(&m_frame, _("Please select the recording to open"), WTStartFolderFrom(folder), wxString(),
                          filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

bool WTCtrlRecording::AskYesNo(const wxString& text, const wxString& caption)
{
    return WTMessageBox(text, caption, wxYES_NO | wxICON_QUESTION, &m_frame) == wxYES;
}

void WTCtrlRecording::CollapsePluginPanel()
{
    m_frame.CollapsePluginPanel();
}

void WTCtrlRecording::ShowRecordingToFile(const wxString& path)
{
    m_frame.GetPluginHost().SetDeviceRecordDisplay(path, 1);
}

void WTCtrlRecording::RunLater(std::function<void()> work)
{
    m_frame.CallAfter(std::move(work));
}

// --- test hooks --------------------------------------------------------------------------

void WTCtrlRecording::ShowForTest(wxDialog& dialog, const wxString& shot)
{
    if (shot.empty())
        return;
    dialog.Centre();
    WTTestHooks::SaveDialogScreenshot(dialog, shot);
    dialog.Hide();
}

void WTCtrlRecording::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    // "recordingcomment <text>": the next "Start recording mode" gets this comment and "Ok".
    WTTestHooks::AddCommand("recordingcomment", [this](const wxString& rest) { m_testComment = Unescape(rest); });
    // "recordingshot start|end <path>": a picture of that dialog when it comes.
    WTTestHooks::AddCommand("recordingshot", [this](const wxString& rest) {
        m_testShots[rest.BeforeFirst(' ')] = rest.AfterFirst(' ').Strip(wxString::both);
    });
    // "programming show": the next record programming dialog is shown and runs until the
    // test's clicks end it. "programming where <name>[/<name>...]|#<id>": reports
    // "programmingwhere" as "<name> <x> <y> <width> <height>" (screen pixels) of that control
    // of the shown dialog (a child named in the one before it). "programming shot <path>":
    // a picture of the shown dialog.
    WTTestHooks::AddCommand("programming", [this](const wxString& rest) {
        const wxString what = rest.BeforeFirst(' ');
        const wxString arg = rest.AfterFirst(' ').Strip(wxString::both);
        RecordProgrammingDialog* dialog = m_frame.GetRecordDialog();
        if (what == "show") {
            m_testProgrammingShown = true;
            return;
        }
        if (dialog == nullptr || !dialog->IsShownOnScreen())
            return;
        if (what == "shot") {
            WTTestHooks::SaveScreenshot(arg, dialog);
            return;
        }
        wxWindow* found = dialog;
        long id = 0;
        if (arg.StartsWith("#") && arg.Mid(1).ToLong(&id))
            found = dialog->FindWindow(static_cast<int>(id));
        else
            for (const wxString& name : wxSplit(arg, '/', '\0'))
                found = found ? wxWindow::FindWindowByName(name, found) : nullptr;
        if (what == "where" && found && found->IsShownOnScreen()) {
            const wxRect r = found->GetScreenRect();
            WTTestHooks::Report("programmingwhere", wxString::Format("%s %d %d %d %d", arg, r.x, r.y, r.width, r.height));
        }
    });
    // "trigger measuring <value name> <operator 1..5> <threshold> <action>",
    // "trigger digital <inputs> <values> <operators> <action>" (comma-separated lists, "-"
    // for no operator), "trigger duration <seconds> <action>", "trigger clear": what the record programming
    // dialog's pages add, on the values the controller requests. "trigger list": reports
    // "triggerlist", the program's descriptions a line each.
    WTTestHooks::AddCommand("trigger", [this](const wxString& rest) {
        wxArrayString words = wxStringTokenize(rest, " \t", wxTOKEN_STRTOK);
        RecordingTriggerList& triggers = m_session.GetTriggers();
        long action = 0, op = 0, seconds = 0;
        double threshold = 0;
        if (words.size() == 1 && words[0] == "clear") {
            triggers = RecordingTriggerList();
        } else if (words.size() == 5 && words[0] == "measuring" && words[2].ToLong(&op) &&
                   words[3].ToCDouble(&threshold) && words[4].ToLong(&action)) {
            for (const WTRequest& request : m_session.GetRequestList().GetBlockRequests())
                if (request.GetName() == words[1]) {
                    triggers.AddMeasuringValueTrigger(request, static_cast<int>(op), threshold,
                                                      static_cast<int>(action));
                    break;
                }
        } else if (words.size() == 5 && words[0] == "digital" && words[4].ToLong(&action)) {
            // Inputs, wanted values and operators (1 AND, 2 OR), each a comma-separated list.
            auto numbers = [](const wxString& list) {
                std::vector<int> out;
                long n = 0;
                for (const wxString& word : wxSplit(list, ','))
                    if (word.ToLong(&n))
                        out.push_back(static_cast<int>(n));
                return out;
            };
            std::vector<bool> values;
            for (int v : numbers(words[2]))
                values.push_back(v != 0);
            triggers.AddDigitalInputsTrigger(numbers(words[1]), values, numbers(words[3]), static_cast<int>(action));
        } else if (words.size() == 3 && words[0] == "duration" && words[1].ToLong(&seconds) &&
                   words[2].ToLong(&action)) {
            triggers.AddDurationTrigger(wxTimeSpan::Seconds(seconds), static_cast<int>(action));
        }
        if (words.size() == 1 && words[0] == "list")
            WTTestHooks::Report("triggerlist", wxJoin(triggers.GetAllDescriptions(), '\n', '\0'));
        WTTestHooks::Report("triggers", wxString::Format("%zu", triggers.GetTriggerCount()));
    });
}

} // namespace ovk
