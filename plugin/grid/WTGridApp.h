#pragma once

#include "plugin/framework/gui/WTPlugApp.h"

namespace ovk {

class WTGridFrame;

// plugin_grid: the table of values.
class WTGridApp : public WTPlugApp
{
public:
    bool OnInit() override;

private:
    // Test-hook commands: "grid <token> [row ...]" reports the table as "<hooks>/grid",
    // "follow 0|1" uses the follow command as the menu would.
    void AddTestCommands();

    WTGridFrame* m_frame = nullptr;
};

} // namespace ovk
