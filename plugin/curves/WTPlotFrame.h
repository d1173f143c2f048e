#pragma once

#include "plugin/plotframe/WTPlotPluginFrame.h"
#include "plugin/plotwidgets/wxPlotterEvents.h"

#include <memory>

class wxPlotterContainer;

namespace ovk {

class wxPlotInfos;
class wxPlotSource;
class wxPlotWindow;

// The plot plug-in's window: the information strip above one plot of the first requested
// value over the records of the current source, zoom by rubber band or panning with the
// mouse, the context menu, the settings and the image export.
class WTPlotFrame : public WTPlotPluginFrame
{
public:
    enum
    {
        kCmdAutoRange = 6003,
        kCmdFollow = 6004,
        kCmdZoomToWidth = 6005,
        kCmdEnableZoom = 6006,
        kCmdSpline = 6007,
        kCmdLines = 6008,
        kCmdAutoScale = 6009,
        kCmdYRuler = 6010,
        kCmdXRuler = 6011,
        kCmdBars = 6016,
        kCmdZoomOut = 6017,
        kCmdZoomIn = 6018,
        kCmdZoomToWindow = 6019,
        kCmdSaveImage = 6020,
        kPlotId = 10009,
    };
    static constexpr float kZoomYFactor = 1.33f;
    // Saved pictures go where the last one went.
    static constexpr const char* kImageFolderKey = "/paths/imagedir";

    WTPlotFrame();
    ~WTPlotFrame() override;

    void OnSourceChanged(WTEvent& event) override;
    void LoadConfig(const TiXmlElement* config) override;
    void SaveConfig(TiXmlElement* config) override;
    wxToolBar* MakeToolBar() override;
    wxMenuBar* MakeMenuBar() override;
    void OnRequestListChanged(WTRqListChangeEvent& event) override;
    void OnRequestRangesChanged(WTRqListChangeEvent& event) override;
    void OnNewData() override;
    void OnMenu(wxCommandEvent& event) override;

    // -1 zooms in, +1 out, keeping the value and the index under the plot's centre.
    void Zoom(int direction);
    // On a refresh tick (`tick`) the display is not asked while the pointer is known off the plot.
    void UpdateHint(bool tick = false);
    // Saves the plot area as an image file the user names; false when nothing was saved.
    bool SaveImage();

    wxPlotWindow* GetPlot() const { return plot; }
    wxPlotSource* GetSource() const { return source; }
    wxPlotterContainer* GetContainer() const { return container; }
    wxPlotInfos* GetInfos() const { return infos; }
    bool IsZoomEnabled() const { return zoomEnabled; }
    // What a test reads back, one tab-separated line per item.
    wxString Describe() const;

    void OnMouseWheel(wxMouseEvent& event);
    void OnContextMenu(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);

private:
    void OnZoomBegin(wxPlotterZoomBeginEvent& event);
    void OnZoomEnd(wxPlotterZoomEndEvent& event);
    void OnPanStart(wxMouseEvent& event);
    void OnPanEnd(wxMouseEvent& event);
    void OnPanMove(wxMouseEvent& event);
    void OnPlotClick(wxMouseEvent& event);
    void ConnectPan();
    void DisconnectPan();
    void UpdateCount();
    void SetFollowTool(bool on);
    bool IsFollowToolPressed() const;
    void FitToWindow();
    wxMenu* BuildContextMenu() const;

public:
    // The context menu as it would pop up now: "text\tid\tchecked" per item, submenus indented.
    wxString DescribeContextMenu() const;

private:

    wxPlotInfos* infos = nullptr;
    wxPlotWindow* plot = nullptr;
    wxPlotterContainer* container = nullptr;
    wxPlotSource* source = nullptr;
    int panX = 0;
    int panY = 0;
    bool zoomEnabled = false;
    wxStaticText* xCaption = nullptr;
    wxWindow* yCaption = nullptr;
};

} // namespace ovk
