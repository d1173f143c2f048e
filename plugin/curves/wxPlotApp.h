#pragma once

#include "plugin/framework/gui/WTPlugApp.h"

namespace ovk {

class WTPlotFrame;

// plugin_curves: one measured value plotted over the cycles.
class wxPlotApp : public WTPlugApp
{
public:
    bool OnInit() override;

private:
    // Test-hook commands (besides the framework's "check" and "size"): "plot <token>" reports
    // the view as "<hooks>/plot", "plotmenu <token>" the context menu; "wheel <rotation>
    // [ctrl] [shift]", "key <code>", "dclick", "drag <x0> <y0> <x1> <y1>" and "click <x> <y>"
    // deliver mouse and key events to the plot window as the toolkit would; "view <xzoom>
    // <first>" sets the view a case starts from.
    void AddTestCommands();

    WTPlotFrame* m_frame = nullptr;
};

} // namespace ovk
