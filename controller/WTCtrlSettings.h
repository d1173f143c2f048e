#pragma once

#include "service/KMXConfigActionCtrl.h"

namespace ovk {

class WTCtrl;
class WTEvent;

// The controller's side of the instrument-settings commands: saving the instrument's
// settings to a ".kmx" file, loading such a file into it, and the device information
// dialog. It answers the questions the settings actions ask with the program's dialogs.
class WTCtrlSettings : public KMXConfigActionUi
{
public:
    explicit WTCtrlSettings(WTCtrl& frame);
    ~WTCtrlSettings() override;
    WTCtrlSettings(const WTCtrlSettings&) = delete;
    WTCtrlSettings& operator=(const WTCtrlSettings&) = delete;

    void SaveToFile();
    void LoadFromFile();
    // Only while the device panel's links are enabled; the main link is closed while the
    // dialog has its own connection.
    void ShowDeviceInfo();

    // Settings files are saved and loaded where the last one was.
    static constexpr const char* kSettingsFolderKey = "/paths/settingsdir";

    wxString ChooseSaveFile(const wxString& message, const wxString& defaultName, const wxString& wildcard) override;
    wxString ChooseLoadFile(const wxString& message, const wxString& defaultFile, const wxString& wildcard) override;
    void ShowError(const wxString& message, const wxString& title) override;
    bool AskYesNo(const wxString& message, const wxString& title) override;

private:
    void OnDeviceInfo(WTEvent& event);

    WTCtrl& m_frame;
};

} // namespace ovk
