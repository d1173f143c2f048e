#pragma once

// The session's side of projects: the project commands (WTProjectFlow) work through
// WTProjectOwner, and this class answers them from the session (mode and flags, the plug-in
// host and its scan, the instrument connection, the trigger program, the recording's pending
// "Open recording"). It also moves the instrument's settings into a project and back over
// the main link. GUI thread only.

#include "controller/core/WTProjectFlow.h"
#include "instrument/io/DeviceData.h"

#include <functional>

class wxEvtHandler;

namespace ovk {

class WTCtrlSession;

class WTSessionProjects : public WTProjectOwner
{
public:
    explicit WTSessionProjects(WTCtrlSession& session) : m_session(session), m_flow(*this) {}
    WTSessionProjects(const WTSessionProjects&) = delete;
    WTSessionProjects& operator=(const WTSessionProjects&) = delete;

    WTProjectFlow& GetFlow() { return m_flow; }
    const WTProjectFlow& GetFlow() const { return m_flow; }
    // Where the settings transfers post their progress and their per-setting messages.
    void SetMessageTarget(wxEvtHandler* target) { m_target = target; }

    // WTProjectOwner.
    int GetMode() const override;
    int32_t GetFlags() const override;
    void SetFlags(int32_t bits) override;
    void ClearFlags(int32_t bits) override;
    bool IsRestricted() const override;
    bool HasPlugins() const override;
    void StopPlugins() override;
    void CloseAllPlugins() override;
    bool RequestPluginConfigs() override;
    bool IsInstrumentConnected() const override;
    DeviceData GetConnectedDevice() const override;
    void SaveLastDevice(const DeviceData& device) override;
    int ConnectMatchingDevice(const DeviceData& wanted) override;
    int SearchMatchingDevice(const DeviceData& wanted) override;
    bool DownloadSettings(KMXConfigValueList& into) override;
    void UploadSettings(const KMXConfigValueList& settings) override;
    void RefreshValueCatalogue() override;
    RecordingTriggerList& GetTriggers() override;
    bool StartProjectPlugin(const wxString& program, int slot) override;
    bool ContinueOpenRecording() override;
    void ForgetOpenRecording() override;
    void StopMeasuring() override;

    // The instruments the device panel's last search found (ConnectMatchingDevice tries them).
    void SetFoundDevicesSource(std::function<DeviceDataArray()> source) { m_found = std::move(source); }
    // The device panel's search for one instrument (model and serial number) over its ports,
    // waited for: the instruments it found (SearchMatchingDevice connects one).
    void SetDeviceSearch(std::function<DeviceDataArray(const DeviceData&)> search) { m_search = std::move(search); }

private:
    // The measuring run stops for a transfer (the acquisition thread is the link's only
    // reader while it runs); the plug-ins' acknowledgements restart it.
    void StopRunForTransfer();

    WTCtrlSession& m_session;
    WTProjectFlow m_flow;
    wxEvtHandler* m_target = nullptr;
    std::function<DeviceDataArray()> m_found;
    std::function<DeviceDataArray(const DeviceData&)> m_search;
};

} // namespace ovk
