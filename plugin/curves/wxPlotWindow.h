#pragma once

#include "plugin/plotwidgets/wxPlotHint.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

class TiXmlElement;

namespace ovk {

// The plot plug-in's plot: the library's window with a hint, the keypad keys for the tick
// distances, and the appearance and view kept in the plug-in configuration.
class wxPlotWindow : public wxPlotterWindow
{
public:
    // Bounds the keypad keys keep the tick distances in; a loaded value outside them is
    // refused, as the keys could never have set it.
    static constexpr unsigned int kMinDeltaXLow = 1;
    static constexpr unsigned int kMinDeltaXHigh = 500;
    static constexpr unsigned int kMinDeltaYLow = 10;
    static constexpr unsigned int kMinDeltaYHigh = 100;

    wxPlotWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

    // Appends "visuals" and "parameters" to `config`.
    void SaveSettings(TiXmlElement* config) const;
    // Reads the first "visuals" and "parameters" below `config`. A value that is missing or
    // could not have been written by SaveSettings (a zoom of 0, a scale that is not finite and
    // positive, tick distances outside the key bounds, an unknown painter, a colour or style
    // out of range) keeps the current one.
    void LoadSettings(const TiXmlElement* config);

    // The painter's id (0 lines, 1 bars, 2 spline), -1 without one.
    int GetPainterId() const;
    // Applies a key as the keypad keys do, by its stored (old toolkit) number: 391 multiply,
    // 392 add, 394 subtract, 396 divide.
    void ApplyKey(int code);
    // The old toolkit's code of a keypad key, 0 for any other.
    static int StoredKeyCode(int wxKeyCode);

    wxPlotHint* hint = nullptr;

private:
    void OnKeyDown(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace ovk
