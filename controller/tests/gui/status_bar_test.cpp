// The controller frame's status bar and the frame's side of the value dialog, in-process under
// Xvfb: the log button keeps covering the first field and opens the log, the clock shows the
// time at once and on every tick (driven by the test, never waited for), and a value dialog
// whose plug-in went away before it could open is not opened; the box about plug-ins that do not
// respond detaches them on its default answer.
#include "controller/WTCtrl.h"
#include "controller/WTCtrlPluginHost.h"
#include "controller/WTCtrlValueDialog.h"
#include "controller/core/WTPluginConnection.h"
#include "tests/support/WTSimInstrument.h"
#include "tests/support/WTGuiTestUtil.h"
#include "ui/valuedialog/WTKMXCommandDialog.h"
#include "ui/WTLogWnd.h"
#include "ui/WTStatBar.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>

#include <array>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/timer.h>

using namespace ovk;

namespace {

class StatusBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WTTestHooks::Activate();
        ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
        const wxString path = wttest::TempDir() + "/statusbar.ini";
        if (wxFileExists(path))
            wxRemoveFile(path);
        delete wxConfigBase::Set(new wxFileConfig("t", "", path, "", wxCONFIG_USE_LOCAL_FILE));
        created = wxDateTime::Now();
        frame = new WTCtrl();
        ASSERT_FALSE(frame->IsStartupAborted());
        wxTheApp->SetTopWindow(frame);
        frame->Show();
        test::PumpFor(50);
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        test::PumpFor(50);
        delete wxConfigBase::Set(nullptr);
        WTTestHooks::Deactivate();
    }
    // The clock text of a second between the frame's construction and now, in the given form
    // (a slow build can take longer than a second to build the frame).
    bool IsNow(const wxString& text, const char* format) const
    {
        const wxDateTime now = wxDateTime::Now();
        for (wxDateTime t = created - wxTimeSpan::Second(); t <= now; t += wxTimeSpan::Second())
            if (text == t.Format(format))
                return true;
        return text == now.Format(format);
    }

    WTCtrl* frame = nullptr;
    wxDateTime created;
};

} // namespace

TEST_F(StatusBar, TheLogButtonCoversTheFirstFieldAndOpensTheLog)
{
    auto* bar = dynamic_cast<WTStatBar*>(frame->GetStatusBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetFieldsCount(), 4);
    const wxSize start = frame->GetSize();
    for (const wxSize size : {start + wxSize(120, 40), start + wxSize(360, 160)}) {
        frame->SetSize(size);
        ASSERT_TRUE(test::PumpUntil([&] { return frame->GetSize() == size; }));
        test::PumpFor(50);
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(0, field));
        EXPECT_EQ(bar->GetLogButton()->GetRect(), field) << size.x;
    }
    EXPECT_FALSE(frame->GetLogWindow()->IsShown());
    wxCommandEvent click(wxEVT_BUTTON, WTStatBar::kShowLogCommand);
    click.SetEventObject(bar->GetLogButton());
    bar->GetLogButton()->GetEventHandler()->ProcessEvent(click);
    test::PumpFor(20);
    EXPECT_TRUE(frame->GetLogWindow()->IsShown());
}

TEST_F(StatusBar, TheClockShowsTheTimeAtOnceAndOnEveryTick)
{
    // Field 3 shows the default date-time form at once (or already the tick's form, when
    // building the frame took longer than a second); the frame's one timer repeats every second.
    const wxString first = frame->GetStatusBar()->GetStatusText(3);
    EXPECT_TRUE(IsNow(first, "%c") || IsNow(first, "%x, %X")) << first;
    const wxTimer* clock = frame->GetClockTimer();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->IsRunning());
    EXPECT_EQ(clock->GetInterval(), 1000);
    EXPECT_FALSE(clock->IsOneShot());
    frame->GetStatusBar()->SetStatusText("", 3);
    ASSERT_TRUE(WTTestHooks::RunCommand("clocktick"));
    EXPECT_TRUE(IsNow(frame->GetStatusBar()->GetStatusText(3), "%x, %X"))
        << frame->GetStatusBar()->GetStatusText(3);
}

TEST_F(StatusBar, AValueDialogWhosePluginWentIsNotOpened)
{
    WTCtrlValueDialog* dialogs = frame->GetValueDialogs();
    ASSERT_NE(dialogs, nullptr);
    int opened = 0;
    WTTestHooks::SetDialogHandler([&](wxDialog& d) {
        ++opened;
        EXPECT_EQ(d.GetTitle(), "Select values for plugin Grid #1001");
        return static_cast<int>(wxID_OK);
    });
    WTPluginConnection plugin(1001, -1);
    plugin.SetName("Grid");
    dialogs->SetPlugin(&plugin);
    dialogs->Run();
    EXPECT_EQ(opened, 1);

    // Removed while its restart was being acknowledged: the deferred opening is dropped.
    dialogs->ForgetPlugin(plugin);
    EXPECT_EQ(dialogs->GetDialog()->GetPlugin(), nullptr);
    dialogs->Run();
    EXPECT_EQ(opened, 1);

    // A second request while the dialog is open switches it and returns at once.
    WTPluginConnection second(1002, -1);
    second.SetName("Plot");
    dialogs->SetPlugin(&plugin);
    dialogs->GetDialog()->Show();
    dialogs->SetPlugin(&second);
    EXPECT_EQ(dialogs->GetDialog()->GetTitle(), "Select values for plugin Plot #1002");
    EXPECT_EQ(dialogs->GetDialog()->RunModal(), -1);
    EXPECT_EQ(opened, 1);
    dialogs->GetDialog()->Hide();
    dialogs->ForgetPlugin(second);
}

TEST_F(StatusBar, TheBoxAboutPluginsThatDoNotRespondDetachesOnItsDefaultAnswer)
{
    wxString title;
    wxArrayString rows;
    auto pressDefault = [&](wxDialog& d) {
        title = d.GetTitle();
        rows.clear();
        for (wxWindow* child : d.GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child))
                rows = list->GetStrings();
        wxWindow* button = d.GetDefaultItem();
        return button ? button->GetId() : wxID_NONE;
    };
    WTTestHooks::SetDialogHandler(pressDefault);
    EXPECT_TRUE(frame->GetPluginHost().AskDetach({1001, 1003})) << "OK and Enter detach";
    EXPECT_EQ(title, "Plugin does not respond");
    EXPECT_EQ(rows, wxArrayString(2, std::array<wxString, 2>{"1001", "1003"}.data()));

    WTTestHooks::SetDialogHandler([](wxDialog&) { return int(wxID_CANCEL); });
    EXPECT_FALSE(frame->GetPluginHost().AskDetach({1001})) << "Cancel keeps waiting";
    WTTestHooks::SetDialogHandler(nullptr);

    // Shown for real, as the user sees it, with one row and with two (too few for GTK to fit
    // its list's scroll bar in a list fitted to them): its default answer detaches.
    for (const std::vector<int32_t>& numbers : {std::vector<int32_t>{1002}, std::vector<int32_t>{1002, 1004}}) {
        WTTestHooks::QueueHold(300);
        EXPECT_TRUE(frame->GetPluginHost().AskDetach(numbers)) << numbers.size();
    }
}
