#pragma once

#include "plugin/framework/gui/WTPlugApp.h"

namespace ovk {

class WTDisplayFrame;

// plugin_readout: the current values as lines of text.
class WTDisplayApp : public WTPlugApp
{
public:
    bool OnInit() override;

private:
    // Test-hook commands (besides the framework's "check" and "size"): "display <token>"
    // reports the lines as "<hooks>/display"; what the font and colour dialogs' OK does:
    // "font <entry|all> <points> <bold 0|1> [face]", "colour <entry|all> <r> <g> <b>",
    // "background <r> <g> <b>"; "select <y>" selects the line at y as a click would;
    // "entrymenu <id>" picks item `id` of the entry menu.
    void AddTestCommands();

    WTDisplayFrame* m_frame = nullptr;
};

} // namespace ovk
