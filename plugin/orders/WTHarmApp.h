#pragma once

#include "plugin/framework/WTPlugApp.h"

namespace ovk {

class WTHarmFrame;

// plugin_orders: the harmonic series of one value as bars.
class WTHarmApp : public WTPlugApp
{
public:
    bool OnInit() override;

    WTHarmFrame* frame = nullptr;

private:
    // Test-hook commands: "harm <token>" reports the chart as "<hooks>/harm"; "wheel
    // <rotation>" turns the wheel over the plot; "check <id> 0|1" sends a check command;
    // "size <w> <h>" resizes the window.
    void AddTestCommands();
};

} // namespace ovk
