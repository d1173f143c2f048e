#pragma once

// The frame's side of recording: the recording control (controller/core/WTRecordingControl)
// works through WTRecordingOwner, and this class answers it from the session (mode, request
// list, catalogue, trigger program, current recording file) and the frame's dialogs. It also carries
// the "Recording" commands, the trigger program's events and the end-of-recording summary.
// WTCtrl owns one; everything here runs on the GUI thread.

#include "controller/core/WTRecordingControl.h"
#include "controller/core/WTRecordingOwner.h"

#include <map>
#include <optional>

class wxDialog;

namespace ovk {

class TriggerEvent;
class WTCtrl;
class WTCtrlSession;
class WTRecDlg;

class WTCtrlRecording : public WTRecordingOwner
{
public:
    explicit WTCtrlRecording(WTCtrl& frame);
    ~WTCtrlRecording() override;
    WTCtrlRecording(const WTCtrlRecording&) = delete;
    WTCtrlRecording& operator=(const WTCtrlRecording&) = delete;

    // The commands of the "Recording" menu and the tool bar.
    void StartContinuous();
    // The first step command starts a step recording; each further one writes one row.
    void StartOrStep();
    void StartOnEvent();
    // "Open recording": the plug-ins close first; OnAllPluginsClosed goes on.
    void OpenRecordingCommand();
    // True when a pending "Open recording" took the end of the close phase.
    bool OnAllPluginsClosed();
    void OpenRecording(const wxString& path) { m_control.OpenRecording(path); }

    // After a recording was saved: the statistics; true to view it now.
    bool ShowSummary();

    // Lines for the frame's state report (test hooks).
    wxString DescribeState() const;

    // WTRecordingOwner.
    int GetMode() const override;
    void SetMode(int mode) override;
    int32_t GetFlags() const override;
    void SetFlags(int32_t bits) override;
    void ClearFlags(int32_t bits) override;
    bool HasDeviceCommands() const override;
    bool IsKMX2() const override;
    bool MakeCatalogueRequest(const wxString& value, int channel, WTRequest& request) const override;
    int AddControllerValue(const WTRequest& request) override;
    std::vector<WTRequest> GetBlockRequests() const override;
    int ShowProgrammingDialog(const std::vector<WTRequest>& offered) override;
    bool HasDigitalInputsTriggers() const override;
    std::vector<WTRequest> GetMeasuringValueRequests() const override;
    bool ShowRecordingDialog(const std::vector<WTRequest>& blocks, wxString& path, wxString& comment) override;
    WTRecordFile* CreateRecordFile(const wxString& path) override;
    WTRecordFile* GetRecordFile() override;
    WTRecordFile* OpenRecordFile(const wxString& path) override;
    void StopPlugins() override;
    void CollapsePluginPanel() override;
    void SendNoSource() override;
    wxString AskRecordingToOpen(const wxString& folder) override;
    wxString GetRecordFolder() const override;
    void SetRecordFolder(const wxString& folder) override;
    bool AskYesNo(const wxString& text, const wxString& caption) override;
    void SetWriteEveryCycle(bool every) override;
    void ShowRecordingToFile(const wxString& path) override;
    void LogError(const wxString& text) override;

private:
    void OnTriggerStart(TriggerEvent& event);
    void OnTriggerStop(TriggerEvent& event);
    void RegisterTestCommands();
    // Test hooks: the dialog as the person would leave it (shown, screenshot when asked).
    void ShowForTest(wxDialog& dialog, const wxString& shot);

    WTCtrl& m_frame;
    WTCtrlSession& m_session;
    WTRecordingControl m_control;
    // "Open recording" waits for the plug-ins to close.
    bool m_openRecordingPending = false;
    // Test hooks: the comment typed into the next "Start recording mode" before "Ok", and
    // where to save pictures of the start and end dialogs.
    std::optional<wxString> m_testComment;
    std::map<wxString, wxString> m_testShots;
};

} // namespace ovk
