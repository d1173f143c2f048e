#include "plugin/curves/wxPlotWindow.h"

#include "plugin/plotwidgets/wxPlotterGraphPainter.h"
#include "plugin/plotwidgets/wxPlotterRuler.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include <tinyxml.h>

namespace ovk {

namespace {

// The old toolkit's keypad codes, kept in stored files and key tables.
constexpr int kKeyMultiply = 391;
constexpr int kKeyAdd = 392;
constexpr int kKeySubtract = 394;
constexpr int kKeyDivide = 396;

bool ValidStyle(int style)
{
    return style >= 100 && style <= 116;
}

bool ValidComponent(int c)
{
    return c >= 0 && c <= 255;
}

std::string BrushText(const wxBrush& b)
{
    const wxColour c = b.GetColour();
    char s[64];
    std::snprintf(s, sizeof s, "%d %d %d %d", c.Red(), c.Green(), c.Blue(), int(b.GetStyle()));
    return s;
}

std::string PenText(const wxPen& p)
{
    const wxColour c = p.GetColour();
    char s[80];
    std::snprintf(s, sizeof s, "%d %d %d %d %d", c.Red(), c.Green(), c.Blue(), int(p.GetStyle()), p.GetWidth());
    return s;
}

// Up to `n` integers of a text written by the writers above; false unless exactly n.
bool ScanInts(const char* text, int* out, int n)
{
    if (!text)
        return false;
    const char* p = text;
    const char* end = text + std::char_traits<char>::length(text);
    for (int i = 0; i < n; ++i) {
        while (p < end && *p == ' ')
            ++p;
        const auto r = std::from_chars(p, end, out[i]);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
    }
    while (p < end && *p == ' ')
        ++p;
    return p == end;
}

bool ReadInt(const TiXmlElement* e, const char* name, int& out)
{
    return e && e->QueryIntAttribute(name, &out) == TIXML_SUCCESS;
}

// The shortest text that reads back as the same double, in the C locale whatever the
// process's locale is.
std::string ExactText(double v)
{
    char s[64];
    const auto r = std::to_chars(s, s + sizeof s, v);
    return std::string(s, r.ptr);
}

bool ReadExact(const char* text, double& out)
{
    if (!text)
        return false;
    const char* end = text + std::char_traits<char>::length(text);
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace

wxBEGIN_EVENT_TABLE(wxPlotWindow, wxPlotterWindow)
    EVT_KEY_DOWN(wxPlotWindow::OnKeyDown)
wxEND_EVENT_TABLE()

wxPlotWindow::wxPlotWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPlotterWindow(parent, id, pos, size, style)
{
    hint = new wxPlotHint(this);
    hint->Hide();
}

int wxPlotWindow::GetPainterId() const
{
    return painter ? painter->GetId() : -1;
}

int wxPlotWindow::StoredKeyCode(int code)
{
    switch (code) {
    case WXK_NUMPAD_MULTIPLY: return kKeyMultiply;
    case WXK_NUMPAD_ADD: return kKeyAdd;
    case WXK_NUMPAD_SUBTRACT: return kKeySubtract;
    case WXK_NUMPAD_DIVIDE: return kKeyDivide;
    default: return 0;
    }
}

void wxPlotWindow::ApplyKey(int code)
{
    switch (code) {
    case kKeyMultiply:
        if (style.minDeltaX < kMinDeltaXHigh)
            ++style.minDeltaX;
        break;
    case kKeyAdd:
        if (style.minDeltaY < kMinDeltaYHigh)
            style.SetMinDeltaY(style.minDeltaY + 1);
        break;
    case kKeySubtract:
        if (style.minDeltaY > kMinDeltaYLow)
            style.SetMinDeltaY(style.minDeltaY - 1);
        break;
    case kKeyDivide:
        if (style.minDeltaX > kMinDeltaXLow)
            --style.minDeltaX;
        break;
    default:
        break;
    }
    Redraw(RedrawBitmap | RedrawScreen);
}

void wxPlotWindow::OnKeyDown(wxKeyEvent& event)
{
    ApplyKey(StoredKeyCode(event.GetKeyCode()));
}

void wxPlotWindow::SaveSettings(TiXmlElement* config) const
{
    if (!config)
        return;
    TiXmlElement visuals("visuals");
    visuals.SetAttribute("background", BrushText(style.brushes[wxPlotterStyle::BrushBackground]));
    visuals.SetAttribute("ruler", BrushText(style.brushes[wxPlotterStyle::BrushRuler]));
    visuals.SetAttribute("mag", BrushText(style.brushes[wxPlotterStyle::BrushZoom]));
    visuals.SetAttribute("graph_alternate", BrushText(style.brushes[wxPlotterStyle::BrushGraphFill]));
    visuals.SetAttribute("graph", PenText(style.pens[wxPlotterStyle::PenGraph]));
    visuals.SetAttribute("zeroline", PenText(style.pens[wxPlotterStyle::PenZeroLine]));
    visuals.SetAttribute("helplines", PenText(style.pens[wxPlotterStyle::PenHelpLines]));
    visuals.SetAttribute("thinhelplines", PenText(style.pens[wxPlotterStyle::PenThinHelpLines]));
    const wxColour& t = style.colours[wxPlotterStyle::ColourText];
    char text[48];
    std::snprintf(text, sizeof text, "%d %d %d", t.Red(), t.Green(), t.Blue());
    visuals.SetAttribute("text", text);
    visuals.SetAttribute("mindeltax", int(style.minDeltaX));
    visuals.SetAttribute("mindeltay", int(style.minDeltaY));
    config->InsertEndChild(visuals);

    TiXmlElement parameters("parameters");
    parameters.SetAttribute("autorange", (options & OptionAutoRange) ? 1 : 0);
    parameters.SetAttribute("autoscale", (options & OptionAutoScale) ? 1 : 0);
    parameters.SetAttribute("follow", (options & OptionFollow) ? 1 : 0);
    parameters.SetAttribute("xruler", rulerX && rulerX->IsShown() ? 1 : 0);
    parameters.SetAttribute("yruler", rulerY && rulerY->IsShown() ? 1 : 0);
    parameters.SetAttribute("yscale", ExactText(yScale));
    parameters.SetAttribute("xzoom", xZoom);
    parameters.SetAttribute("zeroline", zeroPixel);
    parameters.SetAttribute("graph_painter", GetPainterId() < 0 ? 0 : GetPainterId());
    config->InsertEndChild(parameters);
}

void wxPlotWindow::LoadSettings(const TiXmlElement* config)
{
    if (!config)
        return;
    if (const TiXmlElement* v = config->FirstChildElement("visuals")) {
        static const char* const brushes[] = {"background", "ruler", "mag", "graph_alternate"};
        for (int i = 0; i < wxPlotterStyle::BrushCount; ++i) {
            int b[4];
            if (ScanInts(v->Attribute(brushes[i]), b, 4) && ValidComponent(b[0]) && ValidComponent(b[1]) &&
                ValidComponent(b[2]) && ValidStyle(b[3]))
                style.SetBrush(i, wxBrush(wxColour(b[0], b[1], b[2]), wxBrushStyle(b[3])));
        }
        static const char* const pens[] = {"graph", "zeroline", "helplines", "thinhelplines"};
        for (int i = 0; i < wxPlotterStyle::PenCount; ++i) {
            int p[5];
            if (ScanInts(v->Attribute(pens[i]), p, 5) && ValidComponent(p[0]) && ValidComponent(p[1]) &&
                ValidComponent(p[2]) && ValidStyle(p[3]) && p[4] >= 0 && p[4] <= 100)
                style.SetPen(i, wxPen(wxColour(p[0], p[1], p[2]), p[4], wxPenStyle(p[3])));
        }
        int t[3];
        if (ScanInts(v->Attribute("text"), t, 3) && ValidComponent(t[0]) && ValidComponent(t[1]) &&
            ValidComponent(t[2]))
            style.SetColour(wxPlotterStyle::ColourText, wxColour(t[0], t[1], t[2]));
        int dx = 0, dy = 0;
        if (ReadInt(v, "mindeltax", dx) && dx >= int(kMinDeltaXLow) && dx <= int(kMinDeltaXHigh))
            style.minDeltaX = unsigned(dx);
        if (ReadInt(v, "mindeltay", dy) && dy >= int(kMinDeltaYLow) && dy <= int(kMinDeltaYHigh))
            style.SetMinDeltaY(unsigned(dy));
    }

    const TiXmlElement* p = config->FirstChildElement("parameters");
    if (!p)
        return;
    int autorange = 1, autoscale = 0, follow = 1, xruler = 1, yruler = 1;
    ReadInt(p, "autorange", autorange);
    ReadInt(p, "autoscale", autoscale);
    ReadInt(p, "follow", follow);
    ReadInt(p, "xruler", xruler);
    ReadInt(p, "yruler", yruler);
    double scale = yScale;
    if (ReadExact(p->Attribute("yscale"), scale) && std::isfinite(scale) && scale > 0)
        yScale = scale;
    int zoom = 0;
    if (ReadInt(p, "xzoom", zoom) && zoom != 0)
        xZoom = zoom;
    int zero = 0;
    if (ReadInt(p, "zeroline", zero))
        zeroPixel = zero;
    // The loaded zero line survives the first layout.
    layoutState |= ZeroLineFixed;
    int painterId = -1;
    if (ReadInt(p, "graph_painter", painterId) && painterId >= 0 && painterId <= 2)
        SetGraphPainter(painterId);

    if (autorange == 1)
        SetFlags(OptionAutoRange);
    else
        ClearFlags(OptionAutoRange);
    if (autoscale == 1)
        SetFlags(OptionAutoScale);
    else
        ClearFlags(OptionAutoScale);
    if (follow == 1)
        SetFlags(OptionFollow);
    else
        ClearFlags(OptionFollow);
    if (rulerX)
        rulerX->Show(xruler != 0);
    if (rulerY)
        rulerY->Show(yruler != 0);
}

} // namespace ovk
