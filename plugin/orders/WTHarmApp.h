#pragma once

#include "plugin/framework/gui/WTPlugApp.h"

namespace ovk {

class WTHarmFrame;

// plugin_orders: the harmonic series of one value as bars.
class WTHarmApp : public WTPlugApp
{
public:
    bool OnInit() override;

    WTHarmFrame* frame = nullptr;

private:
    // Test-hook commands (besides the framework's "check" and "size"): "harm <token>"
    // reports the chart as "<hooks>/harm"; "wheel <rotation>" turns the wheel over the plot;
    // "xzoom <n>" sets the x zoom a case starts from; "pointer <x> <y>" moves the mouse
    // pointer to that place of the plot.
    void AddTestCommands();
};

} // namespace ovk
