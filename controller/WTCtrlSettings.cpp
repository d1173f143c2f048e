/*
 * Starts the frame's save and load actions for the instrument's configuration, supplies the
 * dialogs those actions ask for, and runs the device information dialog. The constructor registers
 * the object with the action controller and for the device-information event, and the destructor
 * withdraws both. For the information dialog the main link is released first and restored once the
 * dialog is gone, so the two connections do not overlap.
 */
#include "controller/WTCtrlSettings.h"

#include "controller/WTCtrl.h"
#include "controller/core/WTInstrumentConnection.h"
#include "instrument/drivers/WTKMXBase.h"
#include "service/info/KMXInfoDialog.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/WTClientArea.h"
#include "ui/panels/WTDeviceEvents.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"

#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <memory>

namespace ovk {

WTCtrlSettings::WTCtrlSettings(WTCtrl& frame) : m_frame(frame)
{
    m_frame.GetActionCtrl().SetUi(this);
    m_frame.Bind(WTEVT_DEVICE_INFO, &WTCtrlSettings::OnDeviceInfo, this);
}

WTCtrlSettings::~WTCtrlSettings()
{
    m_frame.Unbind(WTEVT_DEVICE_INFO, &WTCtrlSettings::OnDeviceInfo, this);
    m_frame.GetActionCtrl().SetUi(nullptr);
}

void WTCtrlSettings::SaveToFile()
{
    // The number picks the action, 3 to save and 4 to load; its file choice and questions come
    // back through the overrides below.
    m_frame.StartConfigAction(3, _("Saving configuration to file"));
}

void WTCtrlSettings::LoadFromFile()
{
    m_frame.StartConfigAction(4, _("Loading configuration from file"));
}

void WTCtrlSettings::OnDeviceInfo(WTEvent&)
{
    ShowDeviceInfo();
}

void WTCtrlSettings::ShowDeviceInfo()
{
    DevicePanel* panel = m_frame.GetDevicePanel();
    WTKMXBase* driver = GetCurrentDriver();
    if (!panel || !panel->AreLinksEnabled() || !driver)
        return;
    // Taken by value, so the dialog's description of the device does not hang on the driver while
    // the link is released.
    const DeviceData device = driver->GetDeviceData();
    auto busy = std::make_unique<wxBusyInfo>(_("Accessing device information..."), &m_frame);
    // Declared before the link is released and destroyed after RestoreLink, so the loan spans the
    // whole exchange.
    WTInstrumentLoan loan(m_frame.GetSession().GetConnection(), WTInstrumentHolder::DeviceInformation);
    m_frame.GetSession().GetConnection().ReleaseLink();
    {
        // The inner scope destroys the dialog before the main link is restored.
        KMXInfoDialog dialog(device, WTClientArea::ResourceArchive(), &m_frame,
                             wxID_ANY, _("KMX Information"), wxDefaultPosition, wxSize(600, 500),
                             wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "kmxinfodialog");
        // The busy window covers the dialog's construction and has to go before the modal loop, or
        // it would stay up beside the dialog.
        busy.reset();
        WTShowModal(dialog);
    }
    // The dialog's connection left the instrument in text answers; the main link reads blocks.
    m_frame.GetSession().GetConnection().RestoreLink();
}

wxString WTCtrlSettings::ChooseSaveFile(const wxString& message, const wxString& defaultName, const wxString& wildcard)
{
    const wxString path = WTFileSelector(nullptr, message, WTStartFolder(kSettingsFolderKey), defaultName, wildcard,
                                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    WTRememberFolder(kSettingsFolderKey, path);
    return path;
}

wxString WTCtrlSettings::ChooseLoadFile(const wxString& message, const wxString& defaultFile, const wxString& wildcard)
{
    const wxString path = WTFileSelector(nullptr, message, WTStartFolder(kSettingsFolderKey), defaultFile, wildcard,
                                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    WTRememberFolder(kSettingsFolderKey, path);
    return path;
}

void WTCtrlSettings::ShowError(const wxString& message, const wxString& title)
{
    WTMessageBox(message, title, wxOK);
}

bool WTCtrlSettings::AskYesNo(const wxString& message, const wxString& title)
{
    return WTMessageBox(message, title, wxYES_NO | wxICON_QUESTION) == wxYES;
}

} // namespace ovk
