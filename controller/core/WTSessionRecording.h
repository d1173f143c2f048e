#pragma once

// The session's side of recording: the recording control (WTRecordingControl) works through
// WTRecordingSession, and this class answers it from the session (mode, request list, catalogue,
// trigger program, the current recording file, the frame assembler); the control asks the
// view (WTRecordingView, a WTRecordingOwner) for what needs a window. It also carries the "Recording" commands. GUI thread only.

#include "controller/core/WTRecordingControl.h"
#include "controller/core/WTRecordingOwner.h"

#include <functional>

namespace ovk {

class WTCtrlSession;

// What recording needs a window for: the recording control's window work (WTRecordingOwner:
// its dialogs and questions, the plug-in panel, the line naming the file), and a later run.
class WTRecordingView : public WTRecordingOwner
{
public:
    // Runs `work` once the handler now running has returned.
    virtual void RunLater(std::function<void()> work) { work(); }
};

class WTSessionRecording : public WTRecordingSession
{
public:
    explicit WTSessionRecording(WTCtrlSession& session) : m_session(session), m_control(*this) {}
    WTSessionRecording(const WTSessionRecording&) = delete;
    WTSessionRecording& operator=(const WTSessionRecording&) = delete;

    void SetView(WTRecordingView* view)
    {
        m_view = view;
        m_control.SetOwner(view);
    }
    WTRecordingControl& GetControl() { return m_control; }

    // The commands of the "Recording" menu and the tool bar. Each sets the kind's two flags
    // exactly: a start cancelled in its dialogs leaves its flags as they were, and a kind left
    // over from such a start must not turn the next recording into one of another kind.
    void StartContinuous();
    // The first step command starts a step recording; each further one writes one row.
    void StartOrStep();
    void StartOnEvent();
    // "Open recording": the file is chosen and tried first, then the plug-ins close;
    // OnAllPluginsClosed opens it.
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

    // WTRecordingSession.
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
    bool HasDigitalInputsTriggers() const override;
    std::vector<WTRequest> GetMeasuringValueRequests() const override;
    WTRecordFile* CreateRecordFile(const wxString& path) override;
    WTRecordFile* GetRecordFile() override;
    WTRecordFile* OpenRecordFile(const wxString& path, wxString& why) override;
    void StopPlugins() override;
    void SendNoSource() override;
    wxString GetRecordFolder() const override;
    void SetRecordFolder(const wxString& folder) override;
    void SetWriteEveryCycle(bool every) override;
    void LogError(const wxString& text) override;

private:
    WTCtrlSession& m_session;
    WTRecordingView* m_view = nullptr;
    WTRecordingControl m_control;
    // The recording "Open recording" chose, opened once the plug-ins have closed.
    wxString m_openRecordingPath;
};

} // namespace ovk
