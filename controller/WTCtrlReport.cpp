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
    if (m_frame.GetActionCtrl().GetRunningAction() == kReportAction)
        m_frame.GetActionCtrl().Abort();
}

std::unique_ptr<Thread> WTCtrlReport::Start(KMXConfigCore& core, wxEvtHandler* target)
{
    m_core = &core;
    m_job.reset();
    KMXConfigDevice& device = core.GetLink();
    device.GoToLocal();
    WTMessageBox(_("Please configure your device. Then click the OK button to freeze the KMX's measuring values "
                   "for transfer to PC."),
                 _("Freeze KMX values"), wxOK | wxICON_WARNING);
    core.SendCommand("inim");

    wxArrayString texts;
    {
        ErrorReportDialog form(nullptr, wxID_ANY, _("Problem report"));
        form.SetValues(m_form.GetKept());
        if (WTShowModal(form) != wxID_OK) {
            // The user's choice, not a failure: the action ends without a word.
            m_frame.GetActionCtrl().NoteCancelled();
            return nullptr;
        }
        texts = form.GetValues();
    }
    m_form.Keep(texts);

    const wxString path =
        WTFileSelector(nullptr, _("Choose a file to save"), WTStartFolder(kReportFolderKey),
                       KMXReportJob::DefaultFileName(device.GetModel(), device.GetSerial(), wxDateTime::Now()),
                       _("PDF Files") + " (*.pdf)|*.pdf", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) {
        WTMessageBox(_("No file selected!\nSaving aborted."), _("Error"), wxOK);
        m_frame.GetActionCtrl().NoteCancelled();
        return nullptr;
    }
    WTRememberFolder(kReportFolderKey, path);
    m_job = std::make_unique<KMXReportJob>(device, path, texts, core.GetLanguage());
    m_job->GetReport().SetServiceAddress(KMXServiceAddress::FromConfig(wxConfigBase::Get(false)));
    return std::make_unique<KMXReportThread>(&core, *m_job, target);
}

void WTCtrlReport::OnEnd(OVKEvent& event)
{
    event.Skip();
    if (!m_job || event.GetTag() > 0 || m_frame.GetActionCtrl().GetRunningAction() != kReportAction)
        return;
    for (const auto& [code, text] : m_job->Finish(event.GetCode(), WTStartProgram)) {
        if (!text.empty())
            WTLog::Post(code >= 1 ? WTLog::kMessage : (code < 0 ? WTLog::kError : WTLog::kWarning), text);
    }
    if (event.GetCode() == 0 && m_core && m_core->IsLinkOpen())
        m_core->SendCommand("GTL");
}

} // namespace ovk
