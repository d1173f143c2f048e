#pragma once

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/proxy/wxIOProxy.h"

#include <memory>

namespace ovk {

class WTConfigFrame;

// plugin_setup: the instrument's own setup menus in a plug-in window, over the controller's
// link while the controller gives this plug-in exclusive use of the instrument.
class WTConfigApp : public WTPlugApp
{
public:
    bool OnInit() override;
    int OnExit() override;

    wxIOProxy* GetProxy() const { return m_proxy.get(); }

protected:
    void OnLinkAgain() override;
    void OnClosing() override;

private:
    // Asks the controller for the instrument and shows what came of it.
    void AskForInstrument();
    // Test-hook commands: "setup <token>" reports the pages as "<hooks>/setup"; "setupchoose
    // <page> <element id> <index>" chooses an item of a page's choice as a click would.
    void AddTestCommands();

    std::unique_ptr<wxIOProxy> m_proxy;
    WTConfigFrame* m_frame = nullptr;
};

} // namespace ovk
