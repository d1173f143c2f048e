/*
 * Drives a problem report from the first prompt to the finished PDF, as the worker of one
 * configuration action. Start does the interactive part: it readies the instrument, collects the
 * form texts and a target path, then returns the thread that writes the report, or null when the
 * user backs out. OnEnd picks up when the end event reaches the frame: it finishes the job, logs
 * the results and sends the instrument a last command. Both share m_job and m_core, which Start
 * sets before the thread exists.
 */
#include "controller/WTCtrlReport.h"

#include "controller/WTCtrl.h"
#include "controller/core/WTPluginLauncher.h"
#include "service/KMXConfigCore.h"
#include "service/gui/ErrorReportDialog.h"
#include "ui/WTLog.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/intl.h>

namespace ovk {

namespace {

constexpr int kReportAction = 5;

} // namespace

// wx runs handlers added with Bind latest first, so OnEnd comes before an end handler the frame
// had bound earlier.
WTCtrlReport::WTCtrlReport(WTCtrl& frame) : m_frame(frame)
{
    m_frame.GetActionCtrl().SetWorker(kReportAction, [this](KMXConfigCore& core, wxEvtHandler* target) {
        return Start(core, target);
    });
    // Ahead of the frame's own end handling, which closes the configuration link.
    m_frame.Bind(OVKEVT_THREAD_END, &WTCtrlReport::OnEnd, this);
}

WTCtrlReport::~WTCtrlReport()
{
    m_frame.Unbind(OVKEVT_THREAD_END, &WTCtrlReport::OnEnd, this);
    // The report thread was given *m_job, which goes away with this object, so a report still
    // running is aborted first.
    if (m_frame.GetActionCtrl().GetRunningAction() == kReportAction)
        m_frame.GetActionCtrl().Abort();
}

std::unique_ptr<Thread> WTCtrlReport::Start(KMXConfigCore& core, wxEvtHandler* target)
{
    m_core = &core;
    // Dropping the last report's job first means that a cancel below leaves m_job null, and OnEnd
    // then ignores the end event.
    m_job.reset();
    KMXConfigDevice& device = core.GetLink();
    // The user needs the instrument's own controls while the next box is up, so it goes to local
    // before the box.
    device.GoToLocal();
    WTMessageBox(_("Please configure your device. Then click the OK button to freeze the KMX's measuring values "
                   "for transfer to PC."),
                 _("Freeze KMX values"), wxOK | wxICON_WARNING);
    core.SendCommand("inim");

    wxArrayString texts;
    // Repeats until the texts print without loss or the user accepts the "?" marks; cancelling the
    // form leaves the method.
    for (;;) {
        {
            // The inner block destroys the form before the question about lost characters can
            // appear.
            ErrorReportDialog form(nullptr, wxID_ANY, _("Problem report"));
            form.SetValues(m_form.GetKept());
            if (WTShowModal(form) != wxID_OK) {
                // The user's choice, not a failure: the action ends without a word.
                m_frame.GetActionCtrl().NoteCancelled();
                return nullptr;
            }
            texts = form.GetValues();
        }
        // Kept before the check, so answering No reopens the form with what was just typed instead
        // of the older texts.
        m_form.Keep(texts);
        // The report's fonts hold Western European letters only: the user decides, before
        // anything is written, whether a text that would lose characters goes as it is.
        const auto lost = KMXReportForm::Unprintable(texts);
        if (lost.empty())
            break;
        wxString fields;
        for (const auto& [index, characters] : lost)
            fields += wxString::Format("\n%s: %s", wxGetTranslation(KMXReportForm::kLabels[index]), characters);
        const int answer = WTMessageBox(
            wxString::Format(_("The report's fonts cannot print these characters of the form; they would be "
                               "printed as \"?\":%s\n\nWrite the report with them as \"?\"? Choose No to change "
                               "the texts."),
                             fields),
            _("Problem report"), wxYES_NO | wxICON_WARNING);
        if (answer == wxYES)
            break;
    }

    const wxString path =
        WTFileSelector(nullptr, _("Choose a file to save"), WTStartFolder(kReportFolderKey),
                       KMXReportJob::DefaultFileName(device.GetModel(), device.GetSerial(), wxDateTime::Now()),
                       _("PDF Files") + " (*.pdf)|*.pdf", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // An empty path means the file dialog was cancelled. It ends like a cancelled form, but with a
    // box, and the typed texts stay kept for the next try.
    if (path.empty()) {
        WTMessageBox(_("No file selected!\nSaving aborted."), _("Error"), wxOK);
        m_frame.GetActionCtrl().NoteCancelled();
        return nullptr;
    }
    WTRememberFolder(kReportFolderKey, path);
    m_job = std::make_unique<KMXReportJob>(device, path, texts, core.GetLanguage());
    const KMXServiceAddress service = KMXServiceAddress::FromConfig(wxConfigBase::Get(false));
    m_job->GetReport().SetServiceAddress(service);
    // The service address is a setting, not typed here: the report goes out all the same,
    // and the log says which line lost what.
    for (const auto& [key, characters] : service.Unprintable())
        WTLog::Post(WTLog::kWarning,
                    wxString::Format(_("The report's fonts cannot print the characters \"%s\" of the service "
                                       "address's \"%s\" (settings group [report]); they are printed as \"?\"."),
                                     characters, key));
    return std::make_unique<KMXReportThread>(&core, *m_job, target);
}

void WTCtrlReport::OnEnd(OVKEvent& event)
{
    // Skipped first, so that the frame's own end handling still follows whichever way this method
    // returns.
    event.Skip();
    // The event is shared by the configuration actions: without a job, with a positive tag or
    // during another action it is not this report's end.
    if (!m_job || event.GetTag() > 0 || m_frame.GetActionCtrl().GetRunningAction() != kReportAction)
        return;
    for (const auto& [code, text] : m_job->Finish(event.GetCode(), WTStartProgram)) {
        // The code picks the log level: 1 or more is a message, 0 a warning, -1 or less an error.
        // Entries without text are not logged.
        if (!text.empty())
            WTLog::Post(code >= 1 ? WTLog::kMessage : (code < 0 ? WTLog::kError : WTLog::kWarning), text);
    }
    // Must be sent from here, since the frame's handling, which runs after this, closes the link.
    if (event.GetCode() == 0 && m_core && m_core->IsLinkOpen())
        m_core->SendCommand("GTL");
}

} // namespace ovk
