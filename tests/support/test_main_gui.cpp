// main() for in-process GUI tests (run under Xvfb): a real wxApp is created and initialised,
// the tests run on the GUI thread, and the app is torn down afterwards.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace {
class WTTestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(WTTestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new WTTestApp());
    if (!wxEntryStart(argc, argv))
        return 2;
    if (!wxTheApp->CallOnInit())
        return 2;
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
