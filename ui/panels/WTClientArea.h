#pragma once

#include "instrument/io/DeviceData.h"
#include "ui/WTBubbleArea.h"

class wxHtmlLinkEvent;

namespace ovk {

class DevicePanel;
class OVKEvent;
class WTExpander;
class WTPluginPanel;

// The panel that fills the main frame below its tool bar: the device panel at the top, then
// the collapsible plug-in launcher, and the log's message bubbles along the lower edge (the
// bubble handling comes from WTBubbleArea). It turns the device search's progress and results
// into status-bar texts and log entries and warns about outdated instrument firmware.
class WTClientArea : public WTBubbleArea
{
public:
    static constexpr int kDevicePanelId = 1043;
    // The launcher's least height: with the menus, the tool bar, the device panel and the
    // status bar the window still fits a 1366×768 screen with its title bar and a task bar.
    static constexpr int kPluginPanelHeight = 320;

    // `restricted`: another controller holds the instruments; the device panel then shows the
    // restricted page whatever device was used last.
    WTClientArea(wxWindow* parent, bool restricted);
    ~WTClientArea() override;

    // The last device from "/device/params" (missing texts read as empty, so the description
    // is then not valid).
    static DeviceData ReadDeviceParams();
    // "<program directory>/dist/kmxlistbox.rsc".
    static wxString ResourceArchive();
    // The least and the recommended firmware of a model (0 for a model not in the tables).
    static void FirmwareOf(const wxString& model, double& least, double& recommended);
    // The leading decimal number of a firmware text, 0 when it has none.
    static double ParseFirmware(const wxString& text);

    void ExpandPluginPanel();
    void CollapsePluginPanel();
    bool IsPluginPanelExpanded() const;

    DevicePanel* GetDevicePanel() const { return m_devicePanel; }
    WTPluginPanel* GetPluginPanel() const { return m_pluginPanel; }
    WTExpander* GetExpander() const { return m_expander; }

    // A link of one of our own HTML pages (a bubble's): the device panel's links go to it,
    // other "kmx://" links to the main frame as a launcher link, "help://" to the help; any
    // other link is ignored, never followed.
    void HandleLink(const wxString& link);
    // Lines "key=value" for the test hooks: the device page, found devices, the launcher.
    wxString DescribeState() const;

private:
    void OnDeviceFound(OVKEvent& event);
    void OnSearchProgress(OVKEvent& event);
    void OnSearchComplete(OVKEvent& event);
    void OnSearchEnd(OVKEvent& event);
    void OnBubbleLink(wxHtmlLinkEvent& event);
    wxString GetStatusText() const;
    void SetStatusText(const wxString& text);
    void RegisterTestCommands();

    DevicePanel* m_devicePanel = nullptr;
    WTPluginPanel* m_pluginPanel = nullptr;
    WTExpander* m_expander = nullptr;
};

} // namespace ovk
