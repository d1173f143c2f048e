// The controller program. The toolkit creates the one WTApp before start-up and deletes it
// after the main loop.
#include "ui/WTApp.h"

wxIMPLEMENT_APP_NO_MAIN(ovk::WTApp);

int main(int argc, char** argv)
{
    const int result = wxEntry(argc, argv);
    // The version switch ends the start-up on purpose; that is no failure.
    return ovk::WTApp::EndedByVersionSwitch() ? 0 : result;
}
