#include "controller/WTCtrlRecording.h"

#include "controller/WTCtrl.h"
#include "controller/WTCtrlPluginHost.h"
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTInstrumentConnection.h"
#include "controller/core/WTRequestList.h"
#include "controller/core/WTValueRequests.h"
#include "core/WTMessage.h"
#include "core/WTRecordFile.h"
#include "instrument/WTKMXBase.h"
#include "recording/RecordProgrammingDialog.h"
#include "recording/TriggerEvent.h"
#include "recording/WTPostRecDlg.h"
#include "recording/WTRecDlg.h"
#include "ui/WTLog.h"
#include "ui/WTModal.h"
#include "ui/WTTestHooks.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace ovk {

namespace {

using M = WTCtrlMode;

constexpr const char* kRecordFolderKey = "/paths/recorddir";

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

WTCtrlRecording::WTCtrlRecording(WTCtrl& frame) : m_frame(frame), m_control(*this)
{
    RecordingTriggerList::SetLogSink(&LogTriggerProgram);
    m_frame.Bind(EVT_TRIGGER_RECORD_START, &WTCtrlRecording::OnTriggerStart, this);
    m_frame.Bind(EVT_TRIGGER_RECORD_STOP, &WTCtrlRecording::OnTriggerStop, this);
    RegisterTestCommands();
}

WTCtrlRecording::~WTCtrlRecording()
{
    m_frame.Unbind(EVT_TRIGGER_RECORD_START, &WTCtrlRecording::OnTriggerStart, this);
    m_frame.Unbind(EVT_TRIGGER_RECORD_STOP, &WTCtrlRecording::OnTriggerStop, this);
    RecordingTriggerList::SetLogSink(nullptr);
}

// --- commands ----------------------------------------------------------------------------

// Each command sets the kind's two flags exactly: a start cancelled in its dialogs leaves its
// flags as they were, and a kind left over from such a start must not turn the next
// recording into one of another kind.
void WTCtrlRecording::StartContinuous()
{
    m_frame.m_mode.ClearFlags(M::kStepRecording | M::kEventRecording);
    m_frame.GetAssembler().WriteLatestFrame(true);
    m_control.StartRecording();
}

void WTCtrlRecording::StartOrStep()
{
    if (m_frame.m_mode.GetMode() == M::kRecording && m_frame.m_mode.HasFlags(M::kStepRecording)) {
        m_frame.GetAssembler().WriteLatestFrame(false);
        return;
    }
    m_frame.GetAssembler().SetRecordEvery(false);
    m_frame.m_mode.ClearFlags(M::kEventRecording);
    m_frame.m_mode.SetFlags(M::kStepRecording);
    m_control.StartRecording();
}

void WTCtrlRecording::StartOnEvent()
{
    m_frame.GetAssembler().SetRecordEvery(false);
    m_frame.m_mode.ClearFlags(M::kStepRecording);
    m_frame.m_mode.SetFlags(M::kEventRecording);
    m_control.StartRecording();
}

void WTCtrlRecording::OpenRecordingCommand()
{
    if (m_frame.m_mode.HasFlags(M::kClosing) || !m_frame.m_pluginHost)
        return;
    m_frame.m_openRecordingPending = true;
    m_frame.m_pluginHost->GetRun().CloseAllPlugins();
}

bool WTCtrlRecording::OnAllPluginsClosed()
{
    if (!m_frame.m_openRecordingPending)
        return false;
    m_frame.m_openRecordingPending = false;
    // The file dialog and the questions run after the handler of the last close
    // acknowledgement has returned.
    m_frame.CallAfter([this] { m_control.OpenRecording(wxString()); });
    return true;
}

void WTCtrlRecording::CloseRecordFile()
{
    if (m_frame.m_recordFile && m_frame.m_mode.GetMode() == M::kRecording && !m_frame.m_recordFile->Save())
        WTLog::Debug(m_frame.m_recordFile->GetLastError());
    ReplaceRecordFile(nullptr);
}

bool WTCtrlRecording::ShowSummary()
{
    WTRecordFile* file = m_frame.m_recordFile;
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

wxString WTCtrlRecording::DescribeState() const
{
    wxString state;
    const WTRecordFile* file = m_frame.m_recordFile;
    state << "recordfile=" << (file ? file->GetPath() : wxString()) << "\n";
    // While measuring, the acquisition thread appends to the file: its count comes through
    // the assembler.
    const int64_t rows = !file ? 0 : m_frame.IsMeasuring() ? m_frame.GetAssembler().GetRowsWritten() : file->GetRowCount();
    state << "recordrows=" << rows << "\n";
    state << "recordevery=" << (m_frame.GetAssembler().IsRecordingEvery() ? 1 : 0) << "\n";
    state << "triggers=" << m_frame.m_triggers.GetTriggerCount() << "\n";
    return state;
}

// --- trigger events ----------------------------------------------------------------------

void WTCtrlRecording::OnTriggerStart(TriggerEvent&)
{
    m_control.OnTriggerStart();
}

void WTCtrlRecording::OnTriggerStop(TriggerEvent&)
{
    m_control.OnTriggerStop();
}

// --- WTRecordingOwner --------------------------------------------------------------------

int WTCtrlRecording::GetMode() const
{
    return m_frame.m_mode.GetMode();
}

void WTCtrlRecording::SetMode(int mode)
{
    m_frame.m_mode.SetMode(mode);
}

int32_t WTCtrlRecording::GetFlags() const
{
    return m_frame.m_mode.GetFlags();
}

void WTCtrlRecording::SetFlags(int32_t bits)
{
    m_frame.m_mode.SetFlags(bits);
}

void WTCtrlRecording::ClearFlags(int32_t bits)
{
    m_frame.m_mode.ClearFlags(bits);
}

bool WTCtrlRecording::HasDeviceCommands() const
{
    return m_frame.m_catalogue.HasDeviceCommands();
}

bool WTCtrlRecording::IsKMX2() const
{
    const WTKMXBase* driver = GetCurrentDriver();
    return driver && driver->GetDeviceData().GetModel() == "KMX2";
}

bool WTCtrlRecording::MakeCatalogueRequest(const wxString& value, int channel, WTRequest& request) const
{
    for (const KMXValueEntry& entry : m_frame.m_catalogue.GetValueList())
        if (entry.GetValue().GetName() == value)
            return request.SetFromValue(entry, channel, -1, -1);
    return false;
}

int WTCtrlRecording::AddControllerValue(const WTRequest& request)
{
    return m_frame.GetRequestList().AddForController(request);
}

std::vector<WTRequest> WTCtrlRecording::GetBlockRequests() const
{
    return m_frame.GetRequestList().GetBlockRequests();
}

int WTCtrlRecording::ShowProgrammingDialog(const std::vector<WTRequest>& offered)
{
    RecordProgrammingDialog* dialog = m_frame.m_recordDialog;
    if (dialog == nullptr)
        return wxID_CANCEL;
    dialog->SetRequestedValues(offered);
    // Its own ShowModal refreshes and arms the program first; a test's answer skips that.
    if (WTTestHooks::IsActive())
        dialog->PrepareShow();
    return WTShowModal(*dialog);
}

bool WTCtrlRecording::HasDigitalInputsTriggers() const
{
    return m_frame.m_triggers.HasDigitalInputsTriggers();
}

std::vector<WTRequest> WTCtrlRecording::GetMeasuringValueRequests() const
{
    return m_frame.m_triggers.GetMeasuringValueRequests();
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

void WTCtrlRecording::ReplaceRecordFile(WTRecordFile* file)
{
    // Only between runs: the acquisition thread writes the current file while recording.
    delete m_frame.m_recordFile;
    m_frame.m_recordFile = file;
}

WTRecordFile* WTCtrlRecording::CreateRecordFile(const wxString& path)
{
    if (!m_frame.m_pluginHost)
        return nullptr;
    wxString idn;
    if (const WTKMXBase* driver = GetCurrentDriver())
        idn = driver->GetDeviceData().GetIdnString();
    WTValueRequests requests(*m_frame.m_pluginHost, m_frame.GetRequestList());
    WTRecordFile* file = requests.CreateRecordFile(path, WTRecordFile::TypeValues, idn);
    ReplaceRecordFile(file);
    return file;
}

WTRecordFile* WTCtrlRecording::GetRecordFile()
{
    return m_frame.m_recordFile;
}

WTRecordFile* WTCtrlRecording::OpenRecordFile(const wxString& path)
{
    auto* file = new WTRecordFile;
    if (!file->Open(path)) {
        // The file held so far stays: the controller stays in the mode it was in.
        WTLog::Debug(file->GetLastError());
        delete file;
        return nullptr;
    }
    ReplaceRecordFile(file);
    return file;
}

void WTCtrlRecording::StopPlugins()
{
    if (m_frame.m_pluginHost)
        m_frame.m_pluginHost->GetRun().StopPlugins();
}

void WTCtrlRecording::CollapsePluginPanel()
{
    // The client area's plug-in panel is not part of this program yet.
}

void WTCtrlRecording::SendNoSource()
{
    if (m_frame.m_pluginHost)
        m_frame.m_pluginHost->GetRun().SendToAllPlugins(WTPROTOCOL_NOSOURCE);
}

wxString WTCtrlRecording::AskRecordingToOpen(const wxString& folder)
{
    const wxString filter = _("KMX recording") + " (*.wtr)|*.wtr|" + _("KMX sampling values recording") +
                            " (*.wts)|*.wts|" + _("KMX spectrum recording") + " (*.wth)|*.wth";
    return WTFileSelector(&m_frame, _("Please select the recording to open"), folder, wxString(), filter,
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

wxString WTCtrlRecording::GetRecordFolder() const
{
    return wxConfigBase::Get()->Read(kRecordFolderKey, wxString());
}

void WTCtrlRecording::SetRecordFolder(const wxString& folder)
{
    wxConfigBase::Get()->Write(kRecordFolderKey, folder);
    wxConfigBase::Get()->Flush();
}

bool WTCtrlRecording::AskYesNo(const wxString& text, const wxString& caption)
{
    return WTMessageBox(text, caption, wxYES_NO | wxICON_QUESTION, &m_frame) == wxYES;
}

void WTCtrlRecording::SetWriteEveryCycle(bool every)
{
    // On: WriteLatestFrame(true). Off must not write a step, so it is the flag alone.
    if (every)
        m_frame.GetAssembler().WriteLatestFrame(true);
    else
        m_frame.GetAssembler().SetRecordEvery(false);
}

void WTCtrlRecording::ShowRecordingToFile(const wxString& path)
{
    if (m_frame.m_pluginHost)
        m_frame.m_pluginHost->SetDeviceRecordDisplay(path, 1);
}

void WTCtrlRecording::LogError(const wxString& text)
{
    WTLog::Error(text);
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
    // "trigger measuring <value name> <operator 1..5> <threshold> <action>",
    // "trigger digital <inputs> <values> <operators> <action>" (comma-separated lists, "-"
    // for no operator), "trigger duration <seconds> <action>", "trigger clear": what the record programming
    // dialog's pages add, on the values the controller requests.
    WTTestHooks::AddCommand("trigger", [this](const wxString& rest) {
        wxArrayString words = wxStringTokenize(rest, " \t", wxTOKEN_STRTOK);
        RecordingTriggerList& triggers = m_frame.m_triggers;
        long action = 0, op = 0, seconds = 0;
        double threshold = 0;
        if (words.size() == 1 && words[0] == "clear") {
            triggers = RecordingTriggerList();
        } else if (words.size() == 5 && words[0] == "measuring" && words[2].ToLong(&op) &&
                   words[3].ToCDouble(&threshold) && words[4].ToLong(&action)) {
            for (const WTRequest& request : GetBlockRequests())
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
        WTTestHooks::Report("triggers", wxString::Format("%zu", triggers.GetTriggerCount()));
    });
}

} // namespace ovk
