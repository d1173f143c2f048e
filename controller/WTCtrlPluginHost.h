#pragma once

// The plug-in host's window side: the "Start plugin" menu and the launcher's links, and what
// the session's plug-in host shows (the log, boxes, the value selection dialog, the device
// panel's recording line). WTCtrl owns one; the host itself lives in the session.

#include "controller/core/WTCtrlSession.h"

namespace ovk {

class WTCtrl;

class WTCtrlPluginHost : public WTPluginHostOwner
{
public:
    WTCtrlPluginHost(WTCtrl& frame, WTCtrlSession& session);
    ~WTCtrlPluginHost() override;

    // Scans "/paths/plugins" (or "plugins") and fills the "Start plugin" menu.
    void ScanPlugins();

    // Frame commands.
    void OnLinkClicked(const wxString& link);
    void OnMenuStart(int id);
    // Lines for the frame's state report (test hooks).
    wxString DescribeState() const;

    // WTPluginHostOwner.
    void GetScreenSize(int& width, int& height) const override;
    void SetDeviceRecordDisplay(const wxString& path, int state) override;
    void EnableDeviceLinks(bool enable) override;
    bool AskYesNo(const wxString& caption, const wxString& text) override;
    bool AskDetach(const std::vector<int32_t>& numbers) override;
    void SetDialogPlugin(WTPluginConnection* plugin) override;
    void RunValueDialog() override;
    void CancelValueDialogFor(WTPluginConnection& plugin) override;
    bool ShowRecordingSummary() override;
    void OpenRecording(const wxString& path) override;

    // The highest menu id of the plug-in entries: at most eight entries, 1034 to 1041.
    static constexpr int kFirstMenuId = 1034;
    static constexpr int kLastMenuId = 1041;

private:
    WTCtrl& m_frame;
    WTCtrlSession& m_session;
    int32_t m_dialogPlugin = 0; // the number of the plug-in the value dialog serves, for the log
};

} // namespace ovk
