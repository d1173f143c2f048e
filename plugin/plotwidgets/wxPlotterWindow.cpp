#include "plugin/plotwidgets/wxPlotterWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "plugin/plotwidgets/wxPlotterContainer.h"
#include "plugin/plotwidgets/wxPlotterGraphPainter.h"
#include "plugin/plotwidgets/wxPlotterRubberBand.h"
#include "plugin/plotwidgets/wxPlotterRuler.h"

namespace {

double Log10(double v)
{
    return std::log10(v);
}

} // namespace

wxBEGIN_EVENT_TABLE(wxPlotterWindow, wxWindow)
    EVT_ERASE_BACKGROUND(wxPlotterWindow::OnEraseBackground)
    EVT_PAINT(wxPlotterWindow::OnPaint)
    EVT_SIZE(wxPlotterWindow::OnSizeEvent)
    EVT_LEFT_DOWN(wxPlotterWindow::OnMouse)
    EVT_LEFT_UP(wxPlotterWindow::OnMouse)
    EVT_RIGHT_DOWN(wxPlotterWindow::OnMouse)
    EVT_MOTION(wxPlotterWindow::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(wxPlotterWindow::OnCaptureLost)
wxEND_EVENT_TABLE()

wxPlotterWindow::wxPlotterWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long windowStyle)
    : wxWindow(parent, id, pos, size, windowStyle, "panel"), style(this)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The paint handler's device context asks the window for its font and colours; without
    // its own the toolkit looks up the theme's default attributes for every paint. Kept, not
    // set: setting them would fix them in the toolkit's style.
    m_font = GetFont();
    m_foregroundColour = GetForegroundColour();
    m_backgroundColour = GetBackgroundColour();
    const wxSize client = GetClientSize();
    bitmap = new wxBitmap(std::max(1, client.x), std::max(1, client.y));
    rubberBand = new wxPlotterRubberBand(this);
    transform = Log10;
    painters = CreateGraphPainters(this);
    SetGraphPainter(0);
}

wxPlotterWindow::~wxPlotterWindow()
{
    if (HasCapture())
        ReleaseMouse();
    // Rulers unregister themselves; nothing is to be laid out any more.
    layoutState = 0;
    delete rulerX;
    delete rulerY;
    for (auto* p : painters)
        delete p;
    painters.clear();
    painter = nullptr;
    delete rubberBand;
    delete bitmap;
    delete baseBitmap;
    delete rulersBitmap;
}

wxPlotterYAxis wxPlotterWindow::Axis() const
{
    wxPlotterYAxis a;
    a.mode = yMode;
    a.logBase = logBase;
    a.transform = transform;
    a.scale = yScale;
    a.zeroPixel = zeroPixel;
    return a;
}

int wxPlotterWindow::GetYRulerWidth() const
{
    return rulerY && rulerY->shown ? rulerY->width : 0;
}

int wxPlotterWindow::GetXRulerHeight() const
{
    return rulerX && rulerX->shown ? rulerX->height : 0;
}

wxRect wxPlotterWindow::GetPlotRect() const
{
    const int x = GetYRulerWidth();
    return wxRect(x, 0, width - x, height - GetXRulerHeight());
}

void wxPlotterWindow::GetVisibleRange(double& top, double& bottom) const
{
    top = PixelToValue(0);
    bottom = PixelToValue(GetPlotRect().height);
}

void wxPlotterWindow::SetFlags(unsigned int bits)
{
    options |= bits;
    if (bits & OptionAutoScale)
        options &= ~static_cast<unsigned>(OptionAutoRange);
    else if (bits & OptionAutoRange)
        options &= ~static_cast<unsigned>(OptionAutoScale);
}

void wxPlotterWindow::ClearFlags(unsigned int bits)
{
    options &= ~bits;
}

void wxPlotterWindow::SetGraphPainter(int id)
{
    painter = FindGraphPainter(id);
}

wxPlotterGraphPainter* wxPlotterWindow::FindGraphPainter(int id) const
{
    for (auto* p : painters)
        if (p->GetId() == id)
            return p;
    return nullptr;
}

void wxPlotterWindow::SetRuler(wxPlotterRuler* ruler)
{
    if (!ruler)
        return;
    if (ruler->GetKind() == 0) {
        const wxRect r = GetPlotRect();
        ruler->x = r.x;
        ruler->y = r.height - wxPlotterRulerX::kHeight;
        ruler->width = r.width;
        ruler->height = wxPlotterRulerX::kHeight;
        rulerX = static_cast<wxPlotterRulerX*>(ruler);
        return;
    }
    rulerY = static_cast<wxPlotterRulerY*>(ruler);
    rulerY->FindTickStep();
    if (rulerY->Relayout() && rulerX) {
        const wxRect r = GetPlotRect();
        rulerX->x = r.x;
        rulerX->width = r.width;
    }
    rulerY->x = 0;
    rulerY->y = 0;
    rulerY->height = height;
    if (layoutState & LaidOut)
        ReallocColumns();
}

void wxPlotterWindow::RemoveRuler(int kind)
{
    if (kind == 0) {
        rulerX = nullptr;
        return;
    }
    if (!rulerY)
        return;
    rulerY = nullptr;
    if (layoutState & LaidOut)
        ReallocColumns();
}

void wxPlotterWindow::UpdateRulers(unsigned int flags)
{
    if (!rulerY)
        return;
    if (flags & 1)
        rulerY->FindTickStep();
    if ((flags & 2) && rulerY->Relayout()) {
        const wxRect r = GetPlotRect();
        if (rulerX) {
            rulerX->x = r.x;
            rulerX->width = r.width;
        }
        // A wider or narrower label column changes the plot width: keep one column per pixel,
        // or the newest values would land right of the visible area.
        if ((layoutState & LaidOut) && static_cast<int>(allocatedColumns) != std::max(0, r.width)) {
            ReallocColumns();
            ReadData(1);
        }
    }
}

void wxPlotterWindow::ReallocColumns()
{
    lastRead.valid = false;
    max = min = 0.0;
    maxPixel = minPixel = 0;
    columns.clear();
    usedColumns = 0;
    const int w = GetPlotRect().width;
    allocatedColumns = w > 0 ? static_cast<unsigned>(w) : 0;
    columns.resize(allocatedColumns);
}

void wxPlotterWindow::OnSizeEvent(wxSizeEvent& event)
{
    GetClientSize(&width, &height);
    AdjustToSize();
    Redraw(RedrawBitmap | RedrawScreen);
    event.Skip();
}

void wxPlotterWindow::AdjustToSize()
{
    const bool wasLaidOut = layoutState & LaidOut;
    auto updateLaidOut = [this] {
        const wxRect r = GetPlotRect();
        if (r.width > 0 && r.height > 0)
            layoutState |= LaidOut;
        else
            layoutState &= ~static_cast<unsigned>(LaidOut);
    };
    updateLaidOut();
    if (!(layoutState & LaidOut)) {
        lastWidth = width;
        lastHeight = height;
        return;
    }
    if (!(layoutState & FirstLayoutDone)) {
        if (!(layoutState & ZeroLineFixed))
            zeroPixel = height / 2;
        if (rulerY && rulerY->Relayout() && rulerX) {
            const wxRect r = GetPlotRect();
            rulerX->x = r.x;
            rulerX->width = r.width;
        }
        layoutState |= FirstLayoutDone;
        updateLaidOut();
        if (!(layoutState & LaidOut))
            return;
    }
    delete bitmap;
    bitmap = new wxBitmap(std::max(1, width), std::max(1, height));
    delete baseBitmap;
    baseBitmap = nullptr;
    delete rulersBitmap;
    rulersBitmap = nullptr;
    baseDrawn = rulersDrawn = pictureDrawn = 0;

    const bool widthChanged = lastWidth != width;
    const bool heightChanged = lastHeight != height;
    if (widthChanged) {
        ReallocColumns();
        ReadData(0);
        SyncContainer();
    }
    bool rescaled = false;
    if (heightChanged) {
        if (options & OptionAutoRange) {
            rescaled = AutoRange() != 4;
        } else if ((options & OptionAutoScale) && max != min) {
            rescaled = TransformRange(max, min);
            if (rescaled)
                UpdateRulers(3);
        }
    }
    if (rulerY && (heightChanged || !wasLaidOut)) {
        rulerY->height = height;
        if (!rescaled)
            UpdateRulers(2);
    }
    if (rulerX && (widthChanged || heightChanged)) {
        const wxRect r = GetPlotRect();
        rulerX->x = r.x;
        rulerX->y = height - wxPlotterRulerX::kHeight;
        rulerX->width = r.width;
    }
    lastWidth = width;
    lastHeight = height;
    if (rulerY)
        rulerY->dirty = true;
}

void wxPlotterWindow::SyncContainer()
{
    if (container)
        container->SyncScrollBar(this);
}

void wxPlotterWindow::Redraw(unsigned int flags, const wxRegion* region)
{
    if (flags & (RedrawRead | RedrawAll)) {
        ReadData(0);
        SyncContainer();
    }
    if ((flags & (RedrawBitmap | RedrawAll)) && bitmap && bitmap->IsOk()) {
        wxMemoryDC dc(*bitmap);
        DrawPlot(dc, region);
    }
    if (flags & (RedrawScreen | RedrawAll)) {
        // The paint handler copies the bitmap: one path to the screen, which also works where
        // drawing outside a paint event is not possible.
        if (!region) {
            Refresh(false);
        } else {
            for (wxRegionIterator it(*region); it; ++it)
                RefreshRect(it.GetRect(), false);
        }
    }
}

bool wxPlotterWindow::RedrawIfChanged()
{
    if (pictureDrawn != 0 && pictureDrawn == PictureKey())
        return false;
    Redraw(RedrawBitmap | RedrawScreen);
    return true;
}

void wxPlotterWindow::DrawPlot(wxDC& dc, const wxRegion* region)
{
    if (!(layoutState & LaidOut))
        return;
    ++drawCount;
    if (region) {
        // Part of the picture (the rubber band's trail): drawn in place, as the cached
        // background does not cover a clipped fill.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(style.brushes[wxPlotterStyle::BrushBackground]);
        for (wxRegionIterator it(*region); it; ++it)
            dc.DrawRectangle(it.GetRect());
        dc.SetDeviceClippingRegion(*region);
        DrawRulers(dc, true, true);
        DrawGraph(dc);
        dc.SetDeviceClippingRegion(*region);
        if (rubberBand->active)
            rubberBand->Draw(dc);
        dc.DestroyClippingRegion();
        // The bitmap now holds parts of two pictures.
        pictureDrawn = 0;
        return;
    }
    // The background and the y ruler (its labels and dotted lines cost the most) change only
    // with the scale, the size or the style; the x ruler with the view. Each layer is kept in
    // a bitmap and drawn again only when what it is drawn from changed, so a tick that only
    // moves the graph draws just the graph.
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    auto fit = [w, h](wxBitmap*& b) {
        if (b && b->GetWidth() == w && b->GetHeight() == h)
            return false;
        delete b;
        b = new wxBitmap(w, h);
        return true;
    };
    const std::uint64_t baseKey = BaseKey();
    if (fit(baseBitmap) || baseDrawn != baseKey || (rulerY && rulerY->dirty)) {
        wxMemoryDC baseDC(*baseBitmap);
        baseDC.SetPen(*wxTRANSPARENT_PEN);
        baseDC.SetBrush(style.brushes[wxPlotterStyle::BrushBackground]);
        baseDC.DrawRectangle(GetPlotRect());
        // The whole of the y ruler: the bitmap keeps nothing of an earlier one.
        if (rulerY)
            rulerY->dirty = true;
        DrawRulers(baseDC, true, false);
        baseDrawn = baseKey;
        rulersDrawn = 0;
    }
    const std::uint64_t rulersKey = RulersKey();
    if (fit(rulersBitmap) || rulersDrawn != rulersKey) {
        wxMemoryDC rulersDC(*rulersBitmap);
        rulersDC.DrawBitmap(*baseBitmap, 0, 0);
        DrawRulers(rulersDC, false, true);
        rulersDrawn = rulersKey;
    }
    dc.DrawBitmap(*rulersBitmap, 0, 0);
    DrawGraph(dc);
    if (rubberBand->active)
        rubberBand->Draw(dc);
    pictureDrawn = PictureKey();
}

void wxPlotterWindow::DrawRulers(wxDC& dc, bool y, bool x)
{
    if (!(y && rulerY) && !(x && rulerX))
        return;
    dc.SetFont(*wxSWISS_FONT);
    dc.SetBrush(style.brushes[wxPlotterStyle::BrushRuler]);
    dc.SetTextForeground(style.colours[wxPlotterStyle::ColourText]);
    if (y && rulerY)
        rulerY->Draw(dc);
    if (x && rulerX)
        rulerX->Draw(dc);
}

void wxPlotterWindow::DrawGraph(wxDC& dc)
{
    dc.SetClippingRegion(GetPlotRect());
    SetUpwardAxis(dc, zeroPixel);
    const wxPen pen = dc.GetPen();
    const wxBrush brush = dc.GetBrush();
    dc.SetPen(style.pens[wxPlotterStyle::PenGraph]);
    dc.SetBrush(style.brushes[wxPlotterStyle::BrushGraphFill]);
    if (painter)
        painter->Paint(dc);
    dc.SetPen(pen);
    dc.SetBrush(brush);
    ResetAxis(dc);
    dc.DestroyClippingRegion();
}

void wxPlotterWindow::SetUpwardAxis(wxDC& dc, int zero)
{
    // Graphics-context device contexts shift 1-pixel lines by half a pixel in logical space to
    // hit pixel centres; with the axis turned over that half pixel points up, which would put
    // every line one row above the value's row. One more row of origin puts it back.
    const int adjust = dc.GetGraphicsContext() ? 1 : 0;
    dc.SetDeviceOrigin(0, zero + adjust);
    dc.SetAxisOrientation(true, true);
}

void wxPlotterWindow::ResetAxis(wxDC& dc)
{
    dc.SetDeviceOrigin(0, 0);
    dc.SetAxisOrientation(true, false);
}

void wxPlotterWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    ++paintCount;
    if (bitmap && bitmap->IsOk())
        dc.DrawBitmap(*bitmap, 0, 0);
}

bool wxPlotterWindow::HitTest(int x, wxPlotterColumn*& column, wxPoint& p)
{
    const int rw = GetYRulerWidth();
    if (x < rw)
        return false;
    const int z = wxPlotterSafeZoom(xZoom);
    const double perPixel = z < 0 ? 1.0 / -z : 1.0;
    // A line's point stands on its column's place, so the nearest place names it; a bar
    // stands right of its place, so the pointer names the bar it is over.
    const bool bars = dynamic_cast<const wxPlotterGraphBars*>(painter) != nullptr;
    const double at = (x - rw) * perPixel;
    const double c = bars ? std::floor(at) : std::nearbyint(at);
    if (c >= usedColumns)
        return false;
    column = &columns[static_cast<std::size_t>(c)];
    p.x = static_cast<int>(std::nearbyint(c / perPixel)) + rw;
    p.y = zeroPixel - (column->minPixel + column->maxPixel) / 2;
    return true;
}

void wxPlotterWindow::SetXZoom(int zoom)
{
    if (zoom != 0)
        xZoom = zoom;
}

namespace {

// FNV-1a over 64-bit words: the keys only have to tell pictures apart.
class KeyHash
{
public:
    KeyHash& Add(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            m_h ^= (v >> (8 * i)) & 0xff;
            m_h *= 1099511628211ull;
        }
        return *this;
    }
    KeyHash& Add(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return Add(bits);
    }
    KeyHash& Add(int v) { return Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    KeyHash& Add(unsigned int v) { return Add(static_cast<std::uint64_t>(v)); }
    KeyHash& Add(bool v) { return Add(static_cast<std::uint64_t>(v)); }
    KeyHash& Add(const void* p) { return Add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    KeyHash& Add(const std::string& s)
    {
        Add(static_cast<std::uint64_t>(s.size()));
        for (unsigned char ch : s) {
            m_h ^= ch;
            m_h *= 1099511628211ull;
        }
        return *this;
    }
    // Never 0, which stands for "not known".
    std::uint64_t Value() const { return m_h ? m_h : 1; }

private:
    std::uint64_t m_h = 14695981039346656037ull;
};

} // namespace

std::uint64_t wxPlotterWindow::BaseKey() const
{
    KeyHash k;
    k.Add(width).Add(height).Add(layoutState).Add(zeroPixel).Add(yScale).Add(yMode).Add(logBase);
    k.Add(reinterpret_cast<const void*>(transform)).Add(style.generation).Add(style.minDeltaY);
    // The x ruler's height bounds the plot area.
    k.Add(GetXRulerHeight()).Add(static_cast<const void*>(rulerY));
    if (rulerY) {
        k.Add(rulerY->shown).Add(rulerY->width).Add(rulerY->height).Add(rulerY->step);
        k.Add(rulerY->minorTicks).Add(rulerY->textWidth);
        for (const wxPlotterRulerLabel* l = rulerY->labels; l; l = l->next)
            k.Add(l->y).Add(l->major).Add(l->text);
    }
    return k.Value();
}

std::uint64_t wxPlotterWindow::RulersKey() const
{
    KeyHash k;
    k.Add(BaseKey()).Add(xZoom).Add(firstIndex).Add(usedColumns).Add(style.minDeltaX);
    k.Add(static_cast<const void*>(rulerX));
    if (rulerX) {
        k.Add(rulerX->shown).Add(rulerX->x).Add(rulerX->y).Add(rulerX->width).Add(rulerX->height);
        // It names the columns by their labels.
        for (unsigned int c = 0; c < usedColumns && c < columns.size(); ++c)
            k.Add(columns[c].lastLabel);
    }
    return k.Value();
}

std::uint64_t wxPlotterWindow::PictureKey() const
{
    KeyHash k;
    k.Add(RulersKey()).Add(static_cast<const void*>(painter));
    if (const auto* bars = dynamic_cast<const wxPlotterGraphBars*>(painter))
        k.Add(bars->base).Add(bars->gap);
    k.Add(rubberBand->active).Add(rubberBand->x).Add(rubberBand->y).Add(rubberBand->w).Add(rubberBand->h);
    for (unsigned int c = 0; c < usedColumns && c < columns.size(); ++c) {
        const wxPlotterColumn& col = columns[c];
        k.Add(col.empty);
        if (!col.empty)
            k.Add(col.minPixel).Add(col.maxPixel);
    }
    return k.Value();
}
