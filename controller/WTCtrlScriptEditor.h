#pragma once

namespace ovk {

class WTCtrl;

// "Edit user-defined script in the KMX": the controller lends the instrument to the script
// editor, which works over its own connection, and takes it back afterwards.
class WTCtrlScriptEditor
{
public:
    static void Run(WTCtrl& frame);
};

} // namespace ovk
