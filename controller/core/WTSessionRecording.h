#pragma once

// The session's side of recording: the recording control (WTRecordingControl) works through
// WTRecordingOwner, and this class answers it from the session (mode, request list, catalogue,
// trigger program, the current recording file, the frame assembler) and hands what needs a
// window to its WTRecordingView. It also carries the "Recording" commands. GUI thread only.

#include "controller/core/WTRecordingControl.h"
#include "controller/core/WTRecordingOwner.h"

#include <functional>

namespace ovk {

class WTCtrlSession;

// What recording needs a window for: its dialogs and questions, the plug-in panel and the
// device panel's recording line.
class WTRecordingView
{
public:
    virtual ~WTRecordingView() = default;
    virtual int ShowProgrammingDialog(const std::vector<WTRequest>& offered) = 0;
    virtual bool ShowRecordingDialog(const std::vector<WTRequest>& blocks, wxString& path, wxString& comment) = 0;
    virtual wxString AskRecordingToOpen(const wxString& folder) = 0;
    virtual bool AskYesNo(const wxString& text, const wxString& caption) = 0;
    virtual void CollapsePluginPanel() {}
    virtual void ShowRecordingToFile(const wxString& path) = 0;
    // Runs `work` once the handler now running has returned.
    virtual void RunLater(std::function<void()> work) { work(); }
};

class WTSessionRecording : public WTRecordingOwner
{
public:
    explicit WTSessionRecording(WTCtrlSession& session) : m_session(session), m_control(*this) {}
    WTSessionRecording(const WTSessionRecording&) = delete;
    WTSessionRecording& operator=(const WTSessionRecording&) = delete;

    void SetView(WTRecordingView* view) { m_view = view; }
    WTRecordingControl& GetControl() { return m_control; }

    // The commands of the "Recording" menu and the tool bar. Each sets the kind's two flags
    // exactly: a start cancelled in its dialogs leaves its flags as they were, and a kind left
    // over from such a start must not turn the next recording into one of another kind.
    void StartContinuous();
    // The first step command starts a step recording; each further one writes one row.
    void StartOrStep();
    void StartOnEvent();
    // "Open recording": the file is chosen first, then the plug-ins close; OnAllPluginsClosed
    // opens it.
    void OpenRecordingCommand();
    // True when a pending "Open recording" took the end of the close phase.
    bool OnAllPluginsClosed();
    // A project replaced the work place meanwhile: the chosen recording is not opened.
    void ForgetOpenRecording() { m_openRecordingPath.clear(); }
    void OpenRecording(const wxString& path) { m_control.OpenRecording(path); }
    void OnTriggerStart() { m_control.OnTriggerStart(); }
    void OnTriggerStop() { m_control.OnTriggerStop(); }

    // Lines for the controller's state report (test hooks).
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
    WTCtrlSession& m_session;
    WTRecordingView* m_view = nullptr;
    WTRecordingControl m_control;
    // The recording "Open recording" chose, opened once the plug-ins have closed.
    wxString m_openRecordingPath;
};

} // namespace ovk
