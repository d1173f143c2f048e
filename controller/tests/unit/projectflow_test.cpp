// The project commands' pending actions, driven through fakes: what new, open, quit and
// "Open recording" do with and without plug-ins for each answer of the save prompt, a
// cancelled file dialog, a failed save, and the vetoes of quitting.

#include "controller/core/WTProjectFlow.h"

#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTCtrlSession.h"
#include "instrument/catalogue/KMXConfigValueList.h"
#include "recording/triggers/RecordingTriggerList.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/tests/SimLink.h"
#include "tests/support/WTSimInstrument.h"
#include "tests/support/WTTestDirs.h"

#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace ovk {
namespace {

using M = WTCtrlMode;

// Plays the controller around the flow. Flags are really kept, so bits set by the flow and by the
// fake meet in one place, and the calls a test cares about are noted by name in their order. The
// plug-ins' part is played by the test itself: it calls AllClosed() when they have gone.
struct FakeOwner : WTProjectOwner
{
    int GetMode() const override { return mode; }
    int32_t GetFlags() const override { return flags; }
    // Adds bits and leaves the others alone, as ClearFlags() takes away just the given ones. A
    // test can therefore look at one flag whatever else is set.
    void SetFlags(int32_t bits) override { flags |= bits; }
    void ClearFlags(int32_t bits) override { flags &= ~bits; }
    bool IsRestricted() const override { return false; }
    bool HasPlugins() const override { return plugins; }
    void StopPlugins() override { calls.push_back("stop"); }
    // With plug-ins this returns while kClosing is set, and the rest waits for the test to call
    // AllClosed(). Without them the continuation runs inside this call, so the flow must have
    // noted its pending action before it calls here.
    void CloseAllPlugins() override
    {
        calls.push_back("closeall");
        flags |= M::kClosing;
        // Without plug-ins the close phase ends at once, as the run control's does.
        if (!plugins)
            AllClosed();
    }
    // The result tells the flow whether there is a plug-in to wait for. No answer comes from here:
    // the tests send them through AddProjectPlugin() and end them with FinishSaveProject().
    bool RequestPluginConfigs() override
    {
        calls.push_back("configs");
        return plugins;
    }
    // No instrument is connected and none is found, which keeps device and settings out of these
    // tests.
    bool IsInstrumentConnected() const override { return false; }
    DeviceData GetConnectedDevice() const override { return {}; }
    void SaveLastDevice(const DeviceData&) override { calls.push_back("lastdevice"); }
    int ConnectMatchingDevice(const DeviceData&) override { return -1; }
    int SearchMatchingDevice(const DeviceData&) override { return -1; }
    bool DownloadSettings(KMXConfigValueList&) override { return false; }
    void UploadSettings(const KMXConfigValueList&) override {}
    void RefreshValueCatalogue() override {}
    RecordingTriggerList& GetTriggers() override { return triggers; }
    // Opening a project starts nothing here, so a test that needs connected plug-ins afterwards
    // sets the plugins member itself.
    bool StartProjectPlugin(const wxString&, int) override { return false; }
    // True tells the flow that a recording was waiting and has now been taken up. The mark is
    // cleared on the way, so a second call finds nothing.
    bool ContinueOpenRecording() override
    {
        if (!recordingPending)
            return false;
        recordingPending = false;
        calls.push_back("openrecording");
        return true;
    }
    // Leaves no entry in calls; tests see the effect in recordingPending.
    void ForgetOpenRecording() override { recordingPending = false; }
    void StopMeasuring() override { calls.push_back("stopmeasuring"); }

    // The last plug-in has closed.
    void AllClosed()
    {
        // The state is changed before the flow is told, because the continuation runs within
        // OnAllPluginsClosed() and must find the plug-ins gone and the close phase over.
        flags &= ~M::kClosing;
        plugins = false;
        flow->OnAllPluginsClosed();
    }
    bool Called(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Not owned. It has to be set before the first close, as AllClosed() uses it without a check.
    WTProjectFlow* flow = nullptr;
    int mode = M::kInteractive;
    int32_t flags = 0;
    bool plugins = false;
    bool recordingPending = false;
    RecordingTriggerList triggers;
    std::vector<std::string> calls;
};

// Plays the window and its dialogs: answers are set beforehand, and what would be shown is
// collected for the checks.
struct FakeView : WTProjectView
{
    int AskSaveProject(const wxString& text) override
    {
        prompts.push_back(text);
        return answer;
    }
    // An empty savePath stands for a cancelled dialog, and so does an empty openPath in
    // ChooseOpenFile(). The counter shows whether the user was asked at all.
    wxString ChooseSaveFile(bool) override
    {
        ++saveDialogs;
        return savePath;
    }
    wxString ChooseOpenFile(const wxString&) override { return openPath; }
    void ShowBusy(const wxString&) override {}
    void Report(int level, const wxString& text) override { reports.emplace_back(level, text); }
    void ShowTitle(const wxString& title) override { this->title = title; }
    void GetGeometry(int& x, int& y, int& width, int& height, bool& expanded) const override
    {
        x = 10, y = 20, width = 700, height = 500, expanded = true;
    }
    void SetGeometry(int, int, int, int, bool) override {}
    // Counted and not just noted, so that a window destroyed twice would fail a test.
    void DestroyFrame() override { ++destroyed; }
    wxString GetProjectFolder() const override { return folder; }
    void SetProjectFolder(const wxString& chosen) override { folder = chosen; }
    // Looks for a part of the text in the reports of all levels.
    bool Reported(const wxString& text) const
    {
        for (const auto& [level, t] : reports)
            if (t.Contains(text))
                return true;
        return false;
    }

    // Unless a test sets something else, the prompt is answered with "No": the action goes on
    // without saving.
    int answer = wxNO;
    int saveDialogs = 0;
    wxString savePath;
    wxString openPath;
    std::vector<wxString> prompts;
    std::vector<std::pair<int, wxString>> reports;
    wxString title;
    int destroyed = 0;
    wxString folder;
};

class ProjectFlow : public ::testing::Test
{
protected:
    ProjectFlow() : flow(owner, &view)
    {
        // Must come before NewProject(): that call already closes the plug-ins, and since there
        // are none, the fake calls back into the flow at once.
        owner.flow = &flow;
        flow.NewProject();
        // Drops the calls of the start-up, so a test sees its own.
        owner.calls.clear();
    }
    bool NonePending() const
    {
        // Covers the flow's own actions. A waiting recording is kept by the owner and is checked
        // there.
        return !flow.IsNewPending() && !flow.IsClosing() && !flow.IsOpenPending() && !flow.IsQuitPending();
    }

    // The order of these members matters: the flow is given both fakes, so it is constructed after
    // them and destroyed before them.
    FakeOwner owner;
    FakeView view;
    WTProjectFlow flow;
};

TEST_F(ProjectFlow, StartsWithAnEmptyProjectPausedAndTitled)
{
    ASSERT_NE(flow.GetProject(), nullptr);
    EXPECT_TRUE(flow.GetProject()->GetPath().empty());
    EXPECT_TRUE(owner.flags & M::kPaused);
    // The blank at the end stands before the file's path, which is empty for a project without a
    // file.
    EXPECT_EQ(view.title, "Wattora 1.13: [no project] ");
}

enum class Action
{
    New,
    Open,
    Quit
};

// One action with or without plug-ins and one answer of the save prompt.
struct Case
{
    const char* name;
    Action action;
    bool plugins;
    int answer;
    bool asked;         // the save prompt came
    bool closesPlugins; // CloseAllPlugins was called (at once done without plug-ins)
    bool done;          // the action was carried out once the plug-ins had closed
};

class ProjectFlowTable : public ProjectFlow, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ProjectFlowTable, CarriesTheActionAcrossTheCloseOrGivesItUp)
{
    const Case& c = GetParam();
    owner.plugins = c.plugins;
    view.answer = c.answer;
    // A damaged file: opening it is refused, which shows that the open was attempted.
    const wxString damaged = wxString(wttest::TempDir()) + "/damaged<b>.wtp";
    {
        // The inner block closes the file before the flow tries to open it.
        wxFile out(damaged, wxFile::write);
        out.Write("no zip");
    }
    flow.GetProject()->SetGeometry(1, 2, 3, 4); // tells the old project from a new one
    bool vetoed = false;
    switch (c.action) {
    case Action::New: flow.NewProject(); break;
    case Action::Open: flow.OpenProject(damaged); break;
    case Action::Quit: vetoed = flow.OnClose(true); break;
    }
    EXPECT_EQ(!view.prompts.empty(), c.asked);
    if (c.asked) {
        // The empty project has no name to ask about.
        EXPECT_EQ(view.prompts[0], "Do you want to save the open plug-ins and their settings as a project?");
    }
    EXPECT_EQ(owner.Called("closeall"), c.closesPlugins);
    // Without plug-ins the fake has already run the continuation inside CloseAllPlugins() and
    // cleared its plugins member; a second AllClosed() would report a close that did not happen.
    if (c.closesPlugins && owner.plugins)
        owner.AllClosed();
    // This holds without plug-ins too, where DestroyFrame() has already been called by the time
    // OnClose() returns: the close event itself is refused, and the window goes through that call.
    if (c.action == Action::Quit) {
        EXPECT_TRUE(vetoed) << "the window goes only through the continuation";
    }
    switch (c.action) {
    case Action::New:
        // The old project was moved to x = 1 above and a new one stands at 0. Comparing with
        // c.done checks both outcomes: replaced when done, kept when given up.
        EXPECT_EQ(flow.GetProject()->GetX() == 0, c.done);
        break;
    case Action::Open:
        // Reports contain markup, so the angle brackets of the file name have to arrive escaped
        // while the <i> around the name stays a tag.
        EXPECT_EQ(view.Reported("Error opening file <i>") && view.Reported("damaged&lt;b&gt;.wtp</i>"), c.done);
        break;
    case Action::Quit:
        EXPECT_EQ(view.destroyed, c.done ? 1 : 0);
        // Measuring ends with a quit that is carried out; a cancelled one leaves it running.
        EXPECT_EQ(owner.Called("stopmeasuring"), c.done);
        break;
    }
    EXPECT_TRUE(NonePending()) << "no action waits for a later close by surprise";
    // After a completed quit the project is not looked at, since nothing is required of it any
    // more.
    if (!(c.action == Action::Quit && c.done)) {
        ASSERT_NE(flow.GetProject(), nullptr) << "the controller always holds a project";
    }
    wxRemoveFile(damaged);
}

// The rows without plug-ins answer wxYES on purpose: if the prompt came after all, Yes would lead
// to the cancelled file dialog and the action would not be done. The function at the end makes the
// case names part of the test names, for which gtest needs them to be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProjectFlowTable,
    ::testing::Values(
        Case{"NewWithoutPlugins", Action::New, false, wxYES, false, true, true},
        Case{"NewNo", Action::New, true, wxNO, true, true, true},
        Case{"NewCancel", Action::New, true, wxCANCEL, true, false, false},
        // Yes with an unsaved project asks for a file; the fake's dialog is cancelled.
        Case{"NewYesDialogCancelled", Action::New, true, wxYES, true, false, false},
        Case{"OpenWithoutPlugins", Action::Open, false, wxYES, false, true, true},
        Case{"OpenNo", Action::Open, true, wxNO, true, true, true},
        Case{"OpenCancel", Action::Open, true, wxCANCEL, true, false, false},
        Case{"OpenYesDialogCancelled", Action::Open, true, wxYES, true, false, false},
        Case{"QuitWithoutPlugins", Action::Quit, false, wxYES, false, true, true},
        Case{"QuitNo", Action::Quit, true, wxNO, true, true, true},
        Case{"QuitCancel", Action::Quit, true, wxCANCEL, true, false, false},
        Case{"QuitYesDialogCancelled", Action::Quit, true, wxYES, true, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(ProjectFlow, QuitIsVetoedWithoutAQuestionWhileRecordingOrWhileAnswersAreAwaited)
{
    owner.plugins = true;
    // A close already under way and a save waiting for answers end in the quit by themselves.
    for (int32_t flag : {int32_t(M::kClosing), int32_t(M::kConfigAckAwaited)}) {
        // Assigned and not added, so that one of the two flags is tested at a time.
        owner.flags = flag;
        EXPECT_TRUE(flow.OnClose(true)) << flag;
    }
    EXPECT_TRUE(view.reports.empty());
    // A recording (or its start) is not ended by a close: the user is told to end it first.
    const wxString why = "Wattora cannot be closed while recording. End the recording first (Stop), then close "
                         "the window.";
    // The mode is still interactive here: a start that is merely pending blocks the close like a
    // running recording.
    owner.flags = M::kRecordStartPending;
    EXPECT_TRUE(flow.OnClose(true));
    // Cleared so that the second refusal rests on the mode alone.
    owner.flags = 0;
    owner.mode = M::kRecording;
    EXPECT_TRUE(flow.OnClose(true));
    // One report for each of the two attempts, and none from the two quiet refusals above.
    ASSERT_EQ(view.reports.size(), 2u);
    for (const auto& [level, text] : view.reports) {
        EXPECT_EQ(level, WTProjectView::kWarning);
        EXPECT_EQ(text, why);
    }
    EXPECT_TRUE(view.prompts.empty());
    // The plug-ins were neither asked for their configurations nor stopped or closed.
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(NonePending());
    // A close the system forces is not held up at all.
    EXPECT_FALSE(flow.OnClose(false));
}

TEST_F(ProjectFlow, TheEndOfTheSessionClosesThePluginsWithoutAQuestionAlsoWhileRecording)
{
    owner.plugins = true;
    owner.mode = M::kRecording;
    owner.flags = M::kRestartPending;
    // The second argument marks the end of the session. The close is still vetoed, because the
    // window is destroyed after the plug-ins have gone, but neither the recording nor the prompt
    // holds it up.
    EXPECT_TRUE(flow.OnClose(true, true));
    EXPECT_TRUE(view.prompts.empty());
    EXPECT_TRUE(owner.Called("closeall"));
    // A restart left pending would begin a new run while the program is on its way out.
    EXPECT_FALSE(owner.flags & M::kRestartPending);
    owner.AllClosed();
    EXPECT_EQ(view.destroyed, 1);
    EXPECT_TRUE(NonePending());
}

TEST_F(ProjectFlow, AFailedSaveIsReportedAndGivesUpTheQuitThatWaitedForIt)
{
    owner.plugins = true;
    view.answer = wxYES;
    // The folder does not exist, so choosing the file works and the failure comes later, when the
    // plug-ins have answered and the file is written.
    view.savePath = wxString(wttest::TempDir()) + "/no/such/folder/p.wtp";
    EXPECT_TRUE(flow.OnClose(true));
    ASSERT_TRUE(owner.Called("configs"));
    EXPECT_TRUE(owner.flags & M::kConfigAckAwaited);
    // The plug-in answers with its configuration: the save runs and fails.
    flow.AddProjectPlugin("/x/plugin_grid", "<config/>");
    // Ends the collecting of answers; until this call the save, and the quit behind it, are
    // waiting.
    flow.FinishSaveProject();
    // The project is named after the chosen file, p.wtp.
    EXPECT_TRUE(view.Reported("Error saving project <i>p</i>"));
    EXPECT_FALSE(owner.flags & M::kConfigAckAwaited);
    // The plug-ins stay open after the failure, so their settings are not lost and the user can
    // try again.
    EXPECT_FALSE(owner.Called("closeall"));
    EXPECT_TRUE(NonePending());
    EXPECT_EQ(view.destroyed, 0);
}

TEST_F(ProjectFlow, ASuccessfulSaveClosesThePluginsAndThenQuits)
{
    owner.plugins = true;
    view.answer = wxYES;
    view.savePath = wxString(wttest::TempDir()) + "/flow-quit.wtp";
    // A file left by an earlier run would make the check after the save pass without anything
    // having been written.
    if (wxFileExists(view.savePath))
        wxRemoveFile(view.savePath);
    // The steps that follow are the prompt answered with Yes, the file dialog, the request for
    // configurations, the writing, the closing of the plug-ins and finally the end of the window.
    // The test supplies the answers and the close in between.
    EXPECT_TRUE(flow.OnClose(true));
    EXPECT_TRUE(owner.Called("stop"));
    EXPECT_FALSE(owner.flags & M::kRestartPending) << "no restart of the run the quit ends";
    flow.AddProjectPlugin("/x/plugin_grid", "<config/>");
    flow.FinishSaveProject();
    EXPECT_TRUE(wxFileExists(view.savePath));
    ASSERT_TRUE(owner.Called("closeall"));
    owner.AllClosed();
    EXPECT_EQ(view.destroyed, 1);
    EXPECT_TRUE(NonePending());
    if (wxFileExists(view.savePath))
        wxRemoveFile(view.savePath);
}

TEST_F(ProjectFlow, OpenWithoutAPathAsksForTheFileAndRemembersItsFolder)
{
    // An empty path makes the flow ask the view, whose openPath is still empty here: a cancelled
    // choice.
    flow.OpenProject(wxString());
    EXPECT_TRUE(NonePending());
    EXPECT_TRUE(view.reports.empty()) << "a cancelled choice is no error";
    EXPECT_TRUE(view.folder.empty());

    // Written directly through WTProject, so the flow meets the file for the first time when it
    // opens it.
    WTProject written;
    written.AddPlugin("/x/plugin_grid", "<config/>");
    const wxString dir = wxString(wttest::TempDir());
    view.openPath = dir + "/chosen.wtp";
    ASSERT_TRUE(written.Save(view.openPath)) << written.GetLastError();
    flow.OpenProject(wxString());
    EXPECT_EQ(view.folder, dir);
    EXPECT_EQ(flow.GetProject()->GetName(), "chosen");
    // The fake refuses to start the plug-in, but the opened project keeps its entry.
    EXPECT_EQ(flow.GetProject()->GetPlugins().size(), 1u);
    EXPECT_EQ(view.title, "Wattora 1.13: [chosen] " + view.openPath);
    EXPECT_TRUE(owner.flags & M::kPaused);
    EXPECT_TRUE(NonePending());
    wxRemoveFile(view.openPath);
}

TEST_F(ProjectFlow, SaveAsAlwaysAsksAndACancelledDialogChangesNothing)
{
    view.savePath = "";
    flow.SaveAs();
    EXPECT_EQ(view.saveDialogs, 1);
    // The file is asked for first, so after a cancel not even the plug-ins' configurations have
    // been requested.
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(flow.GetProject()->GetPath().empty());
    // Saving with a path asks no more; "save as" asks again.
    view.savePath = wxString(wttest::TempDir()) + "/flow-saveas.wtp";
    // No plug-ins are connected in this test, so there are no answers to wait for and the save is
    // complete when the call returns.
    flow.SaveAs();
    EXPECT_EQ(view.saveDialogs, 2);
    EXPECT_EQ(flow.GetProject()->GetName(), "flow-saveas");
    EXPECT_TRUE(view.title.EndsWith("[flow-saveas] " + view.savePath));
    // The project has a path by now, so the dialog count stays at 2.
    flow.Save();
    EXPECT_EQ(view.saveDialogs, 2);
    flow.SaveAs();
    EXPECT_EQ(view.saveDialogs, 3);
    if (wxFileExists(view.savePath))
        wxRemoveFile(view.savePath);
}

TEST_F(ProjectFlow, OpenRecordingWaitsForThePluginsAndComesBeforeQuit)
{
    owner.plugins = true;
    owner.recordingPending = true;
    // Closed without any command of the flow, so the recording is the one thing that waits for the
    // end of the close.
    owner.CloseAllPlugins();
    owner.AllClosed();
    EXPECT_TRUE(owner.Called("openrecording"));
    EXPECT_EQ(view.destroyed, 0);
    // A new project chosen meanwhile takes the place of the recording.
    owner.plugins = true;
    owner.recordingPending = true;
    view.answer = wxNO;
    // The prompt is answered with No and the close begins. The new project makes the owner forget
    // the recording, so AllClosed() below finds none to continue.
    flow.NewProject();
    owner.AllClosed();
    EXPECT_FALSE(owner.recordingPending);
    // The one entry comes from the first half of the test.
    EXPECT_EQ(std::count(owner.calls.begin(), owner.calls.end(), "openrecording"), 1);
}

TEST_F(ProjectFlow, AProjectFromTheCommandLineClosesOnceWithoutThePrompt)
{
    // Lets the first close of a project that has a file pass without the question. The three
    // rounds below show when this is used up.
    flow.SetStartedWithProject(true);
    view.answer = wxNO;
    // The start-up's empty project has no file: closing it asks as usual.
    owner.plugins = true;
    flow.NewProject();
    owner.AllClosed();
    EXPECT_EQ(view.prompts.size(), 1u) << "the start-up's own empty project is not the one named";
    // Stands for the project named on the command line having been opened.
    flow.GetProject()->SetPath(wxString(wttest::TempDir()) + "/named.wtp");
    owner.plugins = true;
    flow.NewProject();
    owner.AllClosed();
    EXPECT_EQ(view.prompts.size(), 1u) << "the named project closes without the question";
    // The round before replaced the project by a new one without a path, so the path has to be set
    // again.
    flow.GetProject()->SetPath(wxString(wttest::TempDir()) + "/named.wtp");
    owner.plugins = true;
    flow.NewProject();
    EXPECT_EQ(view.prompts.size(), 2u) << "once";
}

TEST_F(ProjectFlow, StoredConfigurationsAnswerTheirSlotsOnly)
{
    WTProject written;
    written.AddPlugin("/x/plugin_grid", wxString("<config a=\"") + wxUniChar(0xE4) + "\"/>");
    written.AddPlugin("/x/plugin_curves", "<config b=\"1\"/>");
    const wxString path = wxString(wttest::TempDir()) + "/slots.wtp";
    ASSERT_TRUE(written.Save(path)) << written.GetLastError();
    flow.OpenProject(path);
    std::string config;
    // The slot is the position in the opened project, counted from 0: 1 is plugin_curves. Asked in
    // reverse order to show that no sequence is needed.
    ASSERT_TRUE(flow.FindProjectConfig(1, config));
    EXPECT_EQ(config, "<config b=\"1\"/>");
    ASSERT_TRUE(flow.FindProjectConfig(0, config));
    EXPECT_EQ(config, "<config a=\"\xe4\"/>") << "ISO-8859-1 bytes kept";
    // The project has two plug-ins, so 2 is the first slot beyond the end. Numbers out of range,
    // negative ones included, are answered with false.
    EXPECT_FALSE(flow.FindProjectConfig(2, config));
    EXPECT_FALSE(flow.FindProjectConfig(-5, config));
    // A save takes the list from the plug-ins' answers, in their order: no slot matches them.
    flow.Save();
    flow.AddProjectPlugin("/x/plugin_curves", "<config b=\"2\"/>");
    // The answer just added comes from plugin_curves, while slot 0 of the opened project was
    // plugin_grid. Giving it out by position would hand one plug-in the settings of another.
    EXPECT_FALSE(flow.FindProjectConfig(0, config));
    wxRemoveFile(path);
}

// A project saved, then quit: the plug-ins are asked for their configurations once more, and
// the question comes only when something differs from the file (their answers in another
// order are no change). Opened from its file, the project is compared with the file alike.
const std::pair<std::string, std::string> kGrid{"/x/plugin_grid", "<grid rows=\"3\"/>"};
const std::pair<std::string, std::string> kPlot{"/x/plugin_curves", "<plot scale=\"2\"/>"};

struct ChangeCase
{
    const char* name;
    bool reopen; // opened from the saved file before the quit
    // What the plug-ins send when the quit asks them. Before that, each case has saved kGrid and
    // kPlot in this order.
    std::vector<std::pair<std::string, std::string>> answers;
    // Changes the owner's trigger list after the save, with the plug-ins' answers left alike.
    bool changeTriggers;
    bool asked;
};

class ProjectFlowChanges : public ProjectFlow, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(ProjectFlowChanges, AQuitAsksOnlyWhenTheProjectChangedSinceItsFile)
{
    const ChangeCase& c = GetParam();
    owner.plugins = true;
    view.savePath = wxString(wttest::TempDir()) + "/changes.wtp";
    // With plug-ins connected this begins the save and does not end it: kConfigAckAwaited stays
    // set until FinishSaveProject() has written the file.
    flow.SaveAs();
    ASSERT_TRUE(owner.flags & M::kConfigAckAwaited);
    flow.AddProjectPlugin(kGrid.first, kGrid.second);
    flow.AddProjectPlugin(kPlot.first, kPlot.second);
    flow.FinishSaveProject();
    ASSERT_FALSE(owner.flags & M::kConfigAckAwaited);
    ASSERT_TRUE(wxFileExists(view.savePath));
    if (c.reopen) {
        view.answer = wxCANCEL; // not asked: no plug-in is connected when it is opened
        owner.plugins = false;
        flow.OpenProject(view.savePath);
        ASSERT_EQ(flow.GetProject()->GetPlugins().size(), 2u);
        // Set by hand, because the fake does not start the plug-ins of the opened project.
        owner.plugins = true;
    }
    if (c.changeTriggers)
        owner.triggers.AddDurationTrigger(wxTimeSpan::Hours(1), 2);
    // From here on calls and prompts belong to the quit alone.
    owner.calls.clear();
    view.prompts.clear();
    // With No the quit goes on whether or not the question comes, so the checks at the end hold
    // for all cases.
    view.answer = wxNO;

    EXPECT_TRUE(flow.OnClose(true));
    ASSERT_TRUE(owner.Called("configs"));
    EXPECT_TRUE(view.prompts.empty()) << "nothing is asked before the plug-ins have answered";
    EXPECT_FALSE(owner.Called("closeall"));
    EXPECT_TRUE(owner.flags & M::kConfigAckAwaited);
    // The answers take the same way as for a save, but this time they are collected for the
    // comparison.
    for (const auto& [program, config] : c.answers)
        flow.AddProjectPlugin(program, config);
    // The comparison is made here: without a difference the plug-ins are closed at once, otherwise
    // the prompt comes first.
    flow.FinishSaveProject();

    EXPECT_FALSE(owner.flags & M::kConfigAckAwaited);
    EXPECT_EQ(view.prompts.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        // A project with a file is asked about by its name, unlike the empty one in the table
        // above.
        EXPECT_EQ(view.prompts[0], "Do you want to save project 'changes'?");
    }
    // The file is what it was: the comparison wrote nothing into the project.
    EXPECT_EQ(flow.GetProject()->GetPlugins().size(), 2u);
    ASSERT_TRUE(owner.Called("closeall"));
    owner.AllClosed();
    EXPECT_EQ(view.destroyed, 1);
    EXPECT_TRUE(NonePending());
    wxRemoveFile(view.savePath);
}

// "Unchanged" sends the two answers in reverse order. "APluginAdded" sends plugin_grid twice with
// different settings, so a second instance of a program already in the file counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Changes, ProjectFlowChanges,
    ::testing::Values(
        ChangeCase{"Unchanged", false, {kPlot, kGrid}, false, false},
        ChangeCase{"UnchangedAfterOpening", true, {kGrid, kPlot}, false, false},
        ChangeCase{"ASettingOfAPlugin", false, {kGrid, {kPlot.first, "<plot scale=\"4\"/>"}}, false, true},
        ChangeCase{"APluginClosed", false, {kGrid}, false, true},
        ChangeCase{"APluginAdded", false, {kGrid, kPlot, {kGrid.first, "<grid rows=\"0\"/>"}}, false, true},
        ChangeCase{"TheTriggerProgram", false, {kGrid, kPlot}, true, true},
        ChangeCase{"AChangeAfterOpening", true, {{kGrid.first, "<grid rows=\"4\"/>"}, kPlot}, false, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Cancelled after the comparison, the quit is given up and nothing waits; the next quit
// compares again.
TEST_F(ProjectFlow, ACancelledQuestionAfterTheComparisonKeepsTheProgram)
{
    owner.plugins = true;
    view.savePath = wxString(wttest::TempDir()) + "/cancelled.wtp";
    flow.SaveAs();
    flow.AddProjectPlugin("/x/plugin_grid", "<grid/>");
    flow.FinishSaveProject();
    view.answer = wxCANCEL;
    // The second round repeats the quit from the state the cancelled one left behind.
    for (int round = 0; round < 2; ++round) {
        owner.calls.clear();
        EXPECT_TRUE(flow.OnClose(true));
        ASSERT_TRUE(owner.Called("configs")) << round;
        // Differs from the saved "<grid/>" in both rounds. Had the first comparison put its answer
        // into the project, the second would find no difference and ask nothing.
        flow.AddProjectPlugin("/x/plugin_grid", "<grid changed=\"1\"/>");
        flow.FinishSaveProject();
        // The prompts are not cleared between the rounds, so one is expected after the first and
        // two after the second.
        EXPECT_EQ(view.prompts.size(), size_t(round + 1));
        EXPECT_FALSE(owner.Called("closeall"));
        EXPECT_TRUE(NonePending());
        EXPECT_FALSE(owner.flags & M::kConfigAckAwaited);
    }
    EXPECT_EQ(view.destroyed, 0);
    wxRemoveFile(view.savePath);
}

// The session's side: a project file names programs, the plug-in scan decides which run.
TEST(SessionProjects, OnlyScannedPluginProgramsStartFromAProject)
{
    WTCtrlSession session;
    FakeView view;
    WTProjectFlow& flow = session.GetProjects().GetFlow();
    flow.SetView(&view);
    flow.NewProject(); // as the frame's construction does
    WTPluginDescription grid;
    grid.name = "Table";
    grid.programPath = "/opt/wattora/plugins/plugin_grid";
    // Takes the place of a scan that found a single program.
    session.GetHost().SetDescriptions({grid});
    std::vector<std::vector<std::string>> started;
    // Notes the command line and starts no process; true reports a successful start.
    session.GetHost().SetStarter([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });

    WTProject written;
    // The four entries get the slots 0 to 3 in this order: the scanned program, one that exists
    // elsewhere, a foreign path with the same program name, and one that does not exist.
    written.AddPlugin("/opt/wattora/plugins/plugin_grid", "<config/>");
    written.AddPlugin("/bin/sh", "<config/>");
    // Made on another computer: the scanned program of the same name runs.
    written.AddPlugin("C:\\Program Files\\Wattora\\plugin_grid.exe", "<config/>");
    written.AddPlugin("/x/gone/plugin_plot", "<config/>");
    const wxString path = wxString(wttest::TempDir()) + "/exec-check.wtp";
    ASSERT_TRUE(written.Save(path)) << written.GetLastError();
    flow.OpenProject(path);

    const std::string port = std::to_string(session.GetPluginPort());
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (std::vector<std::string>{grid.programPath.utf8_string(), "-c", "0", "-p", port}));
    // The number after -c is the slot in the project and not a count of started programs. The
    // refused /bin/sh keeps slot 1, so this plug-in is number 2 and finds its own configuration
    // under that number.
    EXPECT_EQ(started[1], (std::vector<std::string>{grid.programPath.utf8_string(), "-c", "2", "-p", port}));
    // A program that exists outside the plug-in folder is refused as such, not as missing.
    EXPECT_TRUE(view.Reported("Cannot load the plugin because the program '/bin/sh' lies outside the plug-in folder."));
    EXPECT_TRUE(view.Reported("No plugin of the plug-in folder has the name of '/bin/sh'! It will be removed from "
                              "project 'exec-check' if you save it."));
    EXPECT_FALSE(view.Reported("'/bin/sh' cannot be found"));
    EXPECT_TRUE(view.Reported("Cannot load the plugin because the file '/x/gone/plugin_plot' cannot be found."));
    EXPECT_TRUE(view.Reported("Plugin '/x/gone/plugin_plot' could not be found! It will be removed from project "
                              "'exec-check' if you save it."));
    // Each stored configuration answers its own slot.
    std::string config;
    EXPECT_TRUE(session.FindProjectConfig(2, config));
    EXPECT_EQ(config, "<config/>");
    // The view is declared after the session and therefore destroyed before it; the flow must not
    // keep a pointer to it.
    flow.SetView(nullptr);
    wxRemoveFile(path);
}

// Collects the reports in one text, so a check can search it and print it whole when it fails.
struct LogView : WTCtrlSessionView
{
    void ShowModeText(const wxString&) override {}
    void ShowDeviceState(const DeviceData&, bool) override {}
    void ReportToUser(int, const wxString& text) override { log += text + "\n"; }
    wxString log;
};

// A project's settings pass the checks a settings file's pass, on the main link in text
// answers: another model's are refused whole, rows that are no settings of the model are
// dropped.
TEST(SessionProjects, SettingsGoBackCheckedBetweenTextAndBinaryAnswers)
{
    // The limits belong to the whole process, which is why they are restored at the end of the
    // test.
    KMXLinkLimits::Set(wttest::GenerousLimits());
    ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
    const wxString configPath = wxString(wttest::TempDir()) + "/projects.ini";
    wxFileConfig config("t", "", configPath, "", wxCONFIG_USE_LOCAL_FILE);
    LogView view;
    {
        // The inner block ends the session before the limits are restored and the file is removed.
        // The configuration and the view are declared outside it, as the session uses both.
        WTCtrlSession session(&view);
        session.GetConnection().SetConfig(&config);
        wttest::SimInstrument sim("KMX8", "ProjectSettings");
        ASSERT_EQ(session.GetConnection().ApplyDevice(
                      DeviceData("OVK,KMX8,12345,4.066", wxString::FromUTF8(sim.link), 38400, KMX_IF_SERIAL)),
                  0);
        // A start value that differs from the 16 to be uploaded, so the checks can tell a refused
        // upload from one that was carried out.
        sim.core->SetSetting("AVER", "3");
        sim.Quiet();

        KMXConfigValueList settings;
        settings.GetValues().Add(KMXConfigValue("AVER", "0", 0, 0, false, 1, "16"));
        // The simulated instrument is a KMX8. AVER would be a valid setting for it too, but it
        // must not be sent, as the settings come from another model.
        settings.SetIdentification("OVK,KMX6,777,1.000");
        session.GetProjects().UploadSettings(settings);
        EXPECT_EQ(sim.core->GetSetting("AVER"), "3");
        EXPECT_TRUE(view.log.Contains("can only be used with a KMX6")) << view.log;

        // The same list with the matching model, now with two additional rows: an unknown setting
        // and a command that is no setting. They are dropped and reported by name, while AVER
        // still goes out.
        settings.SetIdentification("OVK,KMX8,12345,4.066");
        settings.GetValues().Add(KMXConfigValue("NOSUCH", "0", 0, 0, false, 2, "1"));
        settings.GetValues().Add(KMXConfigValue("*RST", "0", 0, 0, false, 0, ""));
        session.GetProjects().UploadSettings(settings);
        EXPECT_EQ(sim.core->GetSetting("AVER"), "16");
        EXPECT_TRUE(view.log.Contains("no settings of this instrument and are not sent: NOSUCH, *RST")) << view.log;
        // The last write may still be on its way through the terminal.
        std::string received;
        size_t text = 0, aver = 0, binary = 0;
        // Waits up to 1000 times 10 ms, about ten seconds, and stops as soon as the return to
        // binary answers is seen after the setting.
        for (int i = 0; i < 1000; ++i) {
            received = sim.core->GetReceived();
            text = received.find("FRMT 0");
            aver = received.find("AVER 16");
            // Searched from the end, because binary answers may have been selected earlier as
            // well; what counts is that they are selected again after AVER.
            binary = received.rfind("FRMT 1");
            if (aver != std::string::npos && binary != std::string::npos && binary > aver)
                break;
            wxMilliSleep(10);
        }
        ASSERT_NE(aver, std::string::npos) << received;
        // If "FRMT 0" was never received, text is npos, the largest size_t, and this check fails
        // as it should.
        EXPECT_LT(text, aver) << received;
        EXPECT_TRUE(binary != std::string::npos && binary > aver) << received;
        EXPECT_EQ(received.find("NOSUCH"), std::string::npos) << "nothing the firmware lacks is sent";
        EXPECT_EQ(received.find("*RST"), std::string::npos) << "no command that is no setting is sent";
    }
    KMXLinkLimits::Restore();
    wxRemoveFile(configPath);
}

} // namespace
} // namespace ovk
