#pragma once

#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/region.h>
#include <wx/window.h>

#include "plugin/plotwidgets/model/wxPlotterAxis.h"
#include "plugin/plotwidgets/model/wxPlotterColumn.h"
#include "plugin/plotwidgets/model/wxPlotterCondenser.h"
#include "plugin/plotwidgets/wxPlotterEvents.h"
#include "plugin/plotwidgets/wxPlotterLineCache.h"
#include "plugin/plotwidgets/model/wxPlotterSource.h"
#include "plugin/plotwidgets/wxPlotterStyle.h"

class wxDC;
class wxPlotterContainer;
class wxPlotterGraphPainter;
class wxPlotterRuler;
class wxPlotterRulerX;
class wxPlotterRulerY;
class wxPlotterRubberBand;

// The canvas of the plot widget library: one series against its index, condensed into one
// record per pixel column, drawn into a backing bitmap by an exchangeable painter.
class wxPlotterWindow : public wxWindow
{
public:
    // options
    enum { OptionFollow = 1, OptionAutoRange = 2, OptionAutoScale = 4 };
    // layoutState
    enum { LaidOut = 1, FirstLayoutDone = 2, ZeroLineFixed = 4 };
    // Redraw flags
    enum { RedrawRead = 1, RedrawBitmap = 2, RedrawScreen = 4, RedrawAll = 8 };

    wxPlotterWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0);
    ~wxPlotterWindow() override;

    int GetYRulerWidth() const;
    int GetXRulerHeight() const;
    wxRect GetPlotRect() const;
    int ValueToPixel(double v) const { return Axis().ValueToPixel(v); }
    double PixelToValue(int y) const { return Axis().PixelToValue(y); }
    void GetVisibleRange(double& top, double& bottom) const;
    wxPlotterYAxis Axis() const;

    void SetFlags(unsigned int bits);
    void ClearFlags(unsigned int bits);
    void SetGraphPainter(int id);
    // The painter with that id (the bars painter's base and gap are set through it).
    wxPlotterGraphPainter* FindGraphPainter(int id) const;
    void SetContainer(wxPlotterContainer* c) { container = c; }

    void ReadData(unsigned int flags);
    // Refuses a scale that is not finite and positive (the axis would collapse).
    void ApplyYScale(double scale);
    // Maps [bottom, top] onto the plot height; false (nothing changed) when that cannot be
    // done: top equal to bottom, or a range the transform cannot take.
    bool TransformRange(double top, double bottom);
    int AutoRange();
    // True when the plot shows exactly the range wxPlotterFitRange gives for the series read.
    bool IsFitting() const;
    // Scales the y axis to that range; false when it already fits or there is nothing to fit.
    bool FitShownRange();
    void FitYRange();
    void UpdateRulers(unsigned int flags);
    void ReallocColumns();
    virtual void AdjustToSize();
    void Redraw(unsigned int flags, const wxRegion* region = nullptr);
    // Redraw(6), but only when the picture would differ from the one drawn last: the refresh
    // tick's drawing, which costs nothing while the view shows values that do not change.
    // True when it drew.
    bool RedrawIfChanged();
    // What the background and y ruler (the scale, the size, the style), these with the x ruler
    // (and the view) and the whole picture (and the painter, the columns) are drawn from, as
    // one number each.
    std::uint64_t BaseKey() const;
    std::uint64_t RulersKey() const;
    std::uint64_t PictureKey() const;
    virtual void DrawPlot(wxDC& dc, const wxRegion* region);
    void DrawGraph(wxDC& dc);
    // The column under client x: the nearest column's place, or with the bars painter the
    // bar the pointer is over (a bar stands right of its place).
    bool HitTest(int x, wxPlotterColumn*& column, wxPoint& p);
    using wxWindow::HitTest;

    // Rulers register and unregister themselves.
    void SetRuler(wxPlotterRuler* ruler);
    void RemoveRuler(int kind);

    // Zoom operations used by the plug-ins.
    void ZoomToWindow();
    bool ZoomY(float factor);
    // The y-scale operations of the harmonics chart.
    void SetYScaleMode(int mode);
    void SetYScale(double scale);
    void SetYRange(double top, double bottom);
    // Refuses 0.
    void SetXZoom(int zoom);

    // Device origin on the zero line, y axis upwards, so that pixel values are y coordinates;
    // and back to plain client coordinates.
    static void SetUpwardAxis(wxDC& dc, int zeroPixel);
    static void ResetAxis(wxDC& dc);

    // Sends a plot event to the parent's event processing; true when it was handled.
    bool SendPlotEvent(wxPlotterEvent& event);

    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnMouse(wxMouseEvent& event);

    std::vector<wxPlotterColumn> columns;
    unsigned int allocatedColumns = 0;
    unsigned int usedColumns = 0;
    wxPlotterSource* source = nullptr;
    wxBitmap* bitmap = nullptr;
    wxPlotterRulerX* rulerX = nullptr;
    wxPlotterRulerY* rulerY = nullptr;
    wxPlotterRubberBand* rubberBand = nullptr;
    wxPlotterStyle style;
    std::vector<wxPlotterGraphPainter*> painters;
    wxPlotterGraphPainter* painter = nullptr;
    unsigned int options = 0;
    unsigned int layoutState = 0;
    int yMode = 1;
    double logBase = 10.0;
    wxPlotterTransform transform = nullptr;
    double yScale = 1.0;
    int xZoom = 1;
    int lastHeight = 1;
    int lastWidth = 1;
    int height = 0;
    int width = 0;
    int maxPixel = 0;
    int minPixel = 0;
    double max = 0.0;
    double min = 0.0;
    int zeroPixel = 0;
    unsigned int firstIndex = 0;
    wxPlotterContainer* container = nullptr;

    // Keeps block extremes of append-only sources between reads.
    wxPlotterCondenser condenser;
    // Reads that condensed the series into the columns (the plug-ins report it to their tests).
    unsigned long condenseCount = 0;

    // The background and y ruler as last drawn, copied under the graph until their key changes.
    wxBitmap* baseBitmap = nullptr;
    std::uint64_t baseDrawn = 0;
    // That with the x ruler on it.
    wxBitmap* rulersBitmap = nullptr;
    std::uint64_t rulersDrawn = 0;
    // The key of the picture in the bitmap; 0 when it is not known.
    std::uint64_t pictureDrawn = 0;
    // Pictures drawn into the bitmap so far (the plug-ins report it to their tests).
    unsigned long drawCount = 0;
    // Paint events handled: copies of the bitmap to the screen (tests count them).
    unsigned long paintCount = 0;
    // The rulers' dotted help lines.
    wxPlotterLineCache lineCache;

private:
    // What the columns were last condensed from. A refresh tick reads again; while the view
    // shows old values and new ones arrive beyond it, an append-only source's values in view
    // are the ones read last, so are the columns, and condensing the view again (a pass over
    // every column) is left out.
    struct ReadFrom
    {
        std::uint64_t serial = 0;
        std::uint32_t revision = 0;
        std::uint64_t first = 0;
        unsigned int n = 0;
        unsigned int k = 0;
        std::size_t columns = 0;
        wxPlotterYAxis axis;
        // All n columns were read full.
        bool valid = false;
    };
    // True when a read of `n` columns of `k` values from `first` would give the columns read last.
    bool SameRead(std::uint64_t first, unsigned int n, unsigned int k) const;
    ReadFrom lastRead;

    void OnEraseBackground(wxEraseEvent&) {}
    // The y and the x ruler's parts of the picture (with the ruler font, brush and text colour).
    void DrawRulers(wxDC& dc, bool y, bool x);
    void OnSizeEvent(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void ApplyRubberBand(const wxRect& rect, int what);
    void SyncContainer();

    wxDECLARE_EVENT_TABLE();
};
