#pragma once

#include <string>

namespace ovk {

// What the instrument's setup menus remember beside its settings: the latch that tells the
// host the menu's structure changed, read and cleared by "*TST? 12".
struct KMXSimMenuState
{
    bool changed = false;
};

} // namespace ovk
