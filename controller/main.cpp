// The controller program. The toolkit creates the one WTApp before start-up and deletes it
// after the main loop; the application object builds the controller's main frame WTCtrl.
#include "controller/WTCtrl.h"
#include "appbase/modal/WTTestHooks.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXLinkLog.h"
#include "instrument/io/KMXWaitBudget.h"
#include "ui/WTApp.h"
#include "ui/WTDispatchHooks.h"
#include "ui/WTLog.h"

#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(ovk::WTApp);

int main(int argc, char** argv)
{
    // What the instrument link saw on its way (a probe's tries, a late answer read away)
    // goes to the debug log; the link's threads post it from where they are.
    // An end-to-end test's short limits, so that it never waits for a real one.
    const char* limits = std::getenv(ovk::KMXLinkLimits::kTestVariable);
    if (limits != nullptr && std::getenv(ovk::WTTestHooks::kEnvironmentVariable) != nullptr &&
        !ovk::KMXLinkLimits::SetFromText(limits))
        return 2;
    // No user action keeps the window waiting on the instrument for more than one in-step
    // limit in all: each handling of the window's events waits within one budget.
    ovk::WTDispatchHooks::Set(&ovk::KMXWaitBudget::Enter, &ovk::KMXWaitBudget::Leave);
    ovk::KMXLinkLog::SetSink([](const wxString& text) { ovk::WTLog::DebugIfEnabled(text); });
    ovk::WTApp::SetMainWindowFactory([]() -> ovk::WTMainWindow* {
        auto* frame = new ovk::WTCtrl();
        if (frame->IsStartupAborted()) {
            // The frame may be half built; its destructor copes with that.
            delete frame;
            return nullptr;
        }
        return frame;
    });
    const int result = wxEntry(argc, argv);
    // The version switch ends the start-up on purpose; that is no failure.
    return ovk::WTApp::EndedByVersionSwitch() ? 0 : result;
}
