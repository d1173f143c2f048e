// The controller program. The toolkit creates the one WTApp before start-up and deletes it
// after the main loop; the application object builds the controller's main frame WTCtrl.
#include "controller/WTCtrl.h"
#include "ui/WTApp.h"

wxIMPLEMENT_APP_NO_MAIN(ovk::WTApp);

int main(int argc, char** argv)
{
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
