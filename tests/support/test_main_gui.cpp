// main() for in-process GUI tests (run under Xvfb): a real wxApp is created and initialised,
// the tests run on the GUI thread, and the app is torn down afterwards. A toolkit assertion
// fails the running test instead of opening a dialog that nobody answers, and the toolkit's
// log goes to standard error. Helpers: tests/support/WTGuiTestUtil.h.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {
class WTTestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion " << file.utf8_str() << ":" << line << " "
                  << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}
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
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
