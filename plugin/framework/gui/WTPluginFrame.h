#pragma once

#include "core/WTEvent.h"

#include <wx/frame.h>

class wxMenuBar;
class wxStatusBar;
class wxToolBar;

namespace ovk {

// Command ids every plug-in window shares; a plug-in's own commands start at 6003.
enum
{
    kCmdExit = 6000,
    kCmdRequestValue = 6001,
    kCmdRemoveValue = 6002,
    kCmdFirstOwn = 6003,
};

// The main window of every plug-in: File/Exit and the Quit tool, the title with the plug-in's
// number once the controller greeted it, and the plug-in configuration (geometry and requests)
// for the controller's project.
class WTPluginFrame : public wxFrame
{
public:
    WTPluginFrame(const wxString& title, const wxSize& size);
    ~WTPluginFrame() override;

    const wxString& GetPluginName() const { return m_pluginName; }
    // A line at the foot of the window about the link to Wattora while the window waits for
    // its greeting (empty: the line goes); the greeting takes it away.
    void ShowLinkNotice(const wxString& text);
    wxString GetLinkNotice() const;

    virtual void OnSourceChanged(WTEvent& event);
    virtual void OnConnected(WTEvent& event);
    // The plug-in's own elements of its configuration.
    virtual void LoadConfig(const TiXmlElement* config);
    virtual void SaveConfig(TiXmlElement* config);
    virtual void CreateBars();
    virtual wxToolBar* MakeToolBar();
    virtual wxMenuBar* MakeMenuBar();
    virtual void OnCommand(wxCommandEvent& event);

    // A tool picture from "<program dir>/resources/icons/toolbar/<name>"; an empty picture
    // of the tool size when the file is missing.
    static wxBitmap LoadToolIcon(const wxString& name);
    // The window icon: "pixmap.png" of the package "<program dir>/<program>.rsc"; the icon
    // stays as it is when the package cannot be read.
    void SetPackageIcon(const wxString& program);

protected:
    void OnSaveConfig(WTLoadSaveEvent& event);
    void OnLoadConfig(WTLoadSaveEvent& event);
    // Menu and tool commands of any id reach the window here.
    virtual void OnMenuEvent(wxCommandEvent& event) { OnCommand(event); }

private:
    void OnSourceChangedEvent(WTEvent& event) { OnSourceChanged(event); }
    void OnConnectedEvent(WTEvent& event) { OnConnected(event); }
    void OnMenuEventBound(wxCommandEvent& event) { OnMenuEvent(event); }

    wxString m_pluginName;
    wxStatusBar* m_noticeBar = nullptr;
    wxSize m_minBeforeNotice = wxDefaultSize;
};

} // namespace ovk
