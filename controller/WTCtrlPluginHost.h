#pragma once

// The frame's side of the plug-in host: the plug-in host (server, connections, dispatcher,
// run control, watchdog, launcher) works through WTPluginHostOwner, and this class answers it
// from the frame's members (mode, data path, instrument connection, catalogue, log, windows).
// WTCtrl owns one and forwards its plug-in commands here; the host's events are bound to the
// frame at construction.

#include "controller/core/WTPluginHost.h"
#include "controller/core/WTPluginHostOwner.h"
#include "controller/core/WTValueRequests.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ovk {

class WTCtrl;

class WTCtrlPluginHost : public WTPluginHostOwner, public WTValueRequestOwner
{
public:
    explicit WTCtrlPluginHost(WTCtrl& frame);
    ~WTCtrlPluginHost() override;

    WTPluginHost& GetHost() { return m_host; }
    WTRunControl& GetRun() { return m_host.GetRunControl(); }

    // Construction steps of the frame.
    void StartWatchdog();
    // Scans "/paths/plugins" (or "plugins") and fills the "Start plugin" menu.
    void ScanPlugins();
    bool OpenServer(int first, int last);

    // Frame commands.
    void OnLinkClicked(const wxString& link);
    void OnMenuStart(int id);
    // The frame is closing: close the plug-ins first; true when the frame may go at once.
    bool CloseForQuit();
    // Lines for the frame's state report (test hooks).
    wxString DescribeState() const;

    // WTPluginHostOwner.
    wxEvtHandler* GetPluginEventTarget() override;
    int GetMode() const override;
    void SetMode(int mode) override;
    int GetPreviousMode() const override;
    int32_t GetFlags() const override;
    void SetFlags(int32_t bits) override;
    void ClearFlags(int32_t bits) override;
    time_t GetFlagTime(int32_t bit) const override;
    bool IsRestricted() const override;
    int CheckPermission(int kind, WTPluginConnection& plugin) override;
    bool IsInstrumentConnected() const override;
    int GetMeasuringMode() const override;
    void WriteInstrument(const void* bytes, size_t n) override;
    std::vector<int> AddValues(const std::vector<WTRequest>& requests, WTPluginConnection* plugin,
                               bool flag) override;
    int RemoveValue(const WTRequest& request, WTPluginConnection* plugin) override;
    void DropPluginRequests(WTPluginConnection& plugin) override;
    bool HasRequestBlocks() const override;
    std::vector<WTPluginConnection*> GetRequesters() const override;
    std::vector<std::pair<int32_t, int32_t>> GetLayout(WTPluginConnection& plugin) const override;
    std::vector<WTRequest> GetConfigurationRequests() const override;
    int CreateSemaphores(int pairs) override;
    void DropPair(int32_t pair) override;
    std::vector<unsigned> TakeLatePairs() override;
    void InitBlocks(int values) override;
    int GetValueCount() const override;
    bool StartMeasuring() override;
    void StopMeasuring() override;
    bool HasCommunicationError() const override;
    void ClearCommunicationError() override;
    wxString GetRecordingPath() const override;
    void StampRecordingDate() override;
    bool SaveRecording() override;
    bool ShowRecordingSummary() override;
    void CloseRecording() override;
    void OpenRecording(const wxString& path) override;
    void ResetAssembler() override;
    void AttachRecordCounter() override;
    void CatalogueFromRecording() override;
    void CatalogueFromInstrument() override;
    void ClearCatalogue() override;
    bool HasCommandList() const override;
    void RefreshValueCatalogue() override;
    void PrepareDevice() override;
    bool QueryMeasuringMode(int& mode) override;
    std::vector<WTRequest> FindUnavailableRequests() override;
    void GoIdle() override;
    void SetDialogPlugin(WTPluginConnection* plugin) override;
    void RunValueDialog() override;
    void CancelValueDialogFor(WTPluginConnection& plugin) override;
    void AddProjectPlugin(const std::string& program, const std::string& config) override;
    bool FindProjectConfig(int slot, std::string& config) const override;
    void FinishSaveProject() override;
    void OnAllPluginsClosed() override;
    void Log(WTHostLog level, const wxString& text) override;
    void GetScreenSize(int& width, int& height) const override;
    void SetDeviceRecordDisplay(const wxString& path, int state) override;
    void EnableDeviceLinks(bool enable) override;
    bool AskYesNo(const wxString& caption, const wxString& text) override;
    bool AskDetach(const std::vector<int32_t>& numbers) override;
    void OnExclusiveOwnerChanged(WTPluginConnection* plugin) override;

    // WTValueRequestOwner (GetMode, GetFlags and CheckPermission as above).
    WTRecordFile* GetRecordFile() override;
    const KMXValueEntryArray& GetSelectableValues() override;
    void RestartRun() override;
    void SendToPlugin(WTPluginConnection& plugin, const WTMessage& message) override;

    // The highest menu id of the plug-in entries: at most eight entries, 1034 to 1041.
    static constexpr int kFirstMenuId = 1034;
    static constexpr int kLastMenuId = 1041;

private:
    WTCtrl& m_frame;
    WTPluginHost m_host;
    std::unique_ptr<WTValueRequests> m_values;
    WTPluginConnection* m_dialogPlugin = nullptr;
    std::vector<std::pair<std::string, std::string>> m_projectPlugins;
};

} // namespace ovk
