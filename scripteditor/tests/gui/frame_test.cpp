// The script editor window under Xvfb: titles, the file questions, typing, settings,
// printing arithmetic and preview, help, and the transfer with the simulator.
#include "instrument/tests/SimLink.h"
#include "scripteditor/EditorSettings.h"
#include "scripteditor/gui/KmxsedPreferenceDialog.h"
#include "scripteditor/gui/MyStyledTextCtrl.h"
#include "scripteditor/gui/ScriptEditorFrame.h"
#include "scripteditor/gui/wxStyledTextCtrlPrintout.h"
#include "tests/support/WTGuiTestUtil.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/clipbrd.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/print.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovk;

namespace {

// The directory of the application's data comes from WT_APP_DIR. Without that variable the paths
// are relative to the working directory, so the program must then be started where dist and help
// lie.
wxString AppDir()
{
    const char* app = std::getenv("WT_APP_DIR");
    return app ? wxString::FromUTF8(app) : wxString(".");
}

wxString TempPath(const wxString& name)
{
    return wxString::FromUTF8(wttest::TempDir()) + "/" + name;
}

// ISO 8859-1 maps each byte to one character and back, so the result can be compared byte for
// byte, line ends and bytes above 0x7F included. A file that cannot be opened gives "<missing>",
// which a comparison can tell from an empty file.
std::string ReadFile(const wxString& path)
{
    wxFFile f(path, "rb");
    wxString text;
    if (!f.IsOpened())
        return "<missing>";
    f.ReadAll(&text, wxConvISO8859_1);
    return std::string(text.mb_str(wxConvISO8859_1));
}

// Binary mode keeps "\r\n" and "\n" as the test spelled them. The file is closed when f goes out
// of scope, so the bytes are on disk before the editor is told to open it.
void WriteFile(const wxString& path, const std::string& bytes)
{
    wxFFile f(path, "wb");
    f.Write(bytes.data(), bytes.size());
}

// Sends a menu command straight to the frame's handler. ProcessEvent returns after the handler has
// run, questions included, so a test can check the outcome on the next line. No menu or tool
// button is involved, so a disabled button does not hold the command back.
void Command(wxWindow* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

// A character typed into the control, through its own event handling.
void Type(MyStyledTextCtrl* control, int c)
{
    wxKeyEvent event(wxEVT_CHAR);
    // The key code and the Unicode character are separate fields of the event. Both are set, so a
    // handler sees the same character whichever it reads.
    event.m_keyCode = c;
    event.m_uniChar = static_cast<wxChar>(c);
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

wxString StateText(ScriptEditorFrame* frame)
{
    return frame->GetStatePane()->GetText();
}

// For tests without an instrument. A test calls Open() itself, after any preparation it needs. The
// settings record is shared by the whole program, so it is put back to its defaults both before
// and after a test; otherwise a tab width changed in one test would show up in the next.
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetEditorSettings() = EditorSettings();
        WTTestHooks::Activate();
    }
    void TearDown() override
    {
        if (frame) {
            // The text counts as unchanged from here on, so taking the window down leaves nothing
            // to ask about.
            frame->GetScriptControl()->SetSavePoint();
            frame->Destroy();
            // Destroy() on a top-level window only schedules the deletion. The event loop has to
            // run for the window to go, and it does so while the hooks are still active.
            test::PumpFor(20);
        }
        WTTestHooks::Deactivate();
        GetEditorSettings() = EditorSettings();
    }
    // The default DeviceData names no connection, so the window comes up disconnected.
    void Open(const DeviceData& device = DeviceData())
    {
        frame = new ScriptEditorFrame(device, AppDir() + "/dist/kmxcommands.db", AppDir() + "/help/kmxsed_help_en.zip",
                                      AppDir() + "/dist/scripteditor.rsc", nullptr, "Script editor");
        frame->Show();
        test::PumpFor(30);
    }
    ScriptEditorFrame* frame = nullptr;
};

// For tests of the transfer. The base class supplies the simulated instrument (core) and the name
// of the link to it; the window is already open when the test body starts. Unlike EditorWindow,
// this fixture does not reset the editor settings, so a test that changes them has to restore them
// itself.
class EditorWithInstrument : public wttest::SimLink
{
protected:
    void SetUp() override
    {
        SimLink::SetUp();
        // The editor opens its own connection to the instrument.
        device->Close();
        WTTestHooks::Activate();
        frame = new ScriptEditorFrame(DeviceData(KMX_IF_SERIAL, wxString::FromUTF8(link), 38400),
                                      AppDir() + "/dist/kmxcommands.db", wxString(), wxString(), nullptr, "Script editor");
        frame->Show();
        test::PumpFor(20);
    }
    // The order matters: the window holds a connection to the simulator, so it is destroyed, and
    // the event loop run, before the base class takes the simulator down.
    void TearDown() override
    {
        frame->GetScriptControl()->SetSavePoint();
        frame->Destroy();
        test::PumpFor(20);
        WTTestHooks::Deactivate();
        SimLink::TearDown();
    }
    ScriptEditorFrame* frame = nullptr;
};

} // namespace

TEST_F(EditorWindow, TitleShowsTheFileAndTheChange)
{
    Open();
    // The two blanks enclose the place of the change mark: with "[changed]" between them the title
    // becomes "unnamed [changed] - Kmxsed".
    EXPECT_EQ(frame->GetTitle(), "unnamed  - Kmxsed");
    frame->GetScriptControl()->AddText("a");
    // Called directly, so that the check does not depend on when the control's change event is
    // handled.
    frame->UpdateTitle();
    EXPECT_EQ(frame->GetTitle(), "unnamed [changed] - Kmxsed");
    // The 13 characters are the blank and the 12 letters of "disconnected". The blank matters in
    // the opposite check too, since "disconnected" itself ends in "connected".
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).Right(13), " disconnected");
    EXPECT_FALSE(frame->GetToolBar()->GetToolEnabled(ScriptEditorFrame::kIdSend));
    // The tool button is disabled, but the commands reach the handler all the same; each must then
    // report the missing connection itself. A leading "!" marks the message as an error.
    Command(frame, ScriptEditorFrame::kIdSend);
    Command(frame, ScriptEditorFrame::kIdReceive);
    EXPECT_EQ(StateText(frame), "!\"No connection!\"\n!\"No connection!\"\n");
}

TEST_F(EditorWindow, TypingKeepsOnlyTheScriptLanguage)
{
    Open();
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetFocus();
    // Of these eight characters four stay: 'a', '_', ';' and '$'. The blank, the quote, the
    // exclamation mark and 0xE4 are refused.
    for (int c : std::initializer_list<int>{'a', ' ', '"', '_', ';', '!', 0xe4, '$'})
        Type(script, c);
    EXPECT_EQ(script->GetText(), "a_;$");
    // The message reaches the state pane through the event loop, not during the key event, so it
    // has to be waited for.
    EXPECT_TRUE(test::PumpUntil([&] { return !StateText(frame).empty(); }));
    // Runs on after the first message, so that a second one, if there were one, would be in the
    // pane before the exact comparison.
    test::PumpFor(20);
    // Only the blank, which a user types between words, earns a word: once, however often.
    const wxString hint = "A blank is typed as Tab (sent as a blank).\n";
    EXPECT_EQ(StateText(frame), hint) << "the other refused characters are dropped without a message";
    Type(script, ' ');
    test::PumpFor(20);
    EXPECT_EQ(StateText(frame), hint);
    test::PumpFor(50);
    test::CaptureWindow(frame, "scripteditor_blank_hint");
}

// A refused paste changes nothing, not even the selection it would have replaced: by the menu,
// by the control's own keys and dropped.
TEST_F(EditorWindow, ARefusedPasteOverASelectionKeepsTheSelection)
{
    Open();
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetText("$a\t=\t1\r\n");
    script->SetSavePoint();
    ASSERT_TRUE(wxTheClipboard->Open());
    // Under X11 there are two selections; this picks the ordinary clipboard, the one that Ctrl+V
    // and the menu command use.
    wxTheClipboard->UsePrimarySelection(false);
    wxTheClipboard->SetData(new wxTextDataObject("x\";*RST"));
    wxTheClipboard->Close();
    // Delivers a key press with its modifiers to the control itself, so that its own key bindings
    // for pasting are tested and not the frame's menu command.
    auto key = [&](int code, int modifiers) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        down.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        down.SetEventObject(script);
        script->GetEventHandler()->ProcessEvent(down);
    };
    // The ways text can get in. They are kept as functions so that the loop below can put each
    // through the same checks, starting from a fresh selection of the whole script.
    const std::function<void()> pastes[] = {
        [&] { Command(frame, ScriptEditorFrame::kIdPaste); },
        [&] { key('V', wxMOD_CONTROL); },
        [&] { key(WXK_INSERT, wxMOD_SHIFT); },
        [&] {
            wxStyledTextEvent drop(wxEVT_STC_DO_DROP, script->GetId());
            drop.SetDragText("\"");
            // Preset to a copy, so that finding wxDragNone afterwards proves that the handler
            // refused the drop.
            drop.SetDragResult(wxDragCopy);
            drop.SetEventObject(script);
            script->GetEventHandler()->ProcessEvent(drop);
            EXPECT_EQ(drop.GetDragResult(), wxDragNone);
        },
    };
    for (const auto& paste : pastes) {
        script->SelectAll();
        paste();
        EXPECT_EQ(script->GetText(), "$a\t=\t1\r\n");
        EXPECT_EQ(script->GetSelectedText(), "$a\t=\t1\r\n");
        // The save point was set before the loop, so a deletion that was made and then undone by
        // inserting the text again would show here as a change.
        EXPECT_FALSE(script->GetModify());
    }
    EXPECT_TRUE(test::PumpUntil([&] { return !StateText(frame).empty(); }));
    // Only the start is compared, because the later attempts add messages of their own. The first
    // paste replaces everything: 'x' would stand in column 1 and the quote in column 2.
    EXPECT_TRUE(StateText(frame).StartsWith("!Invalid character '\"' at line 1, column 2\n")) << StateText(frame);

    // Text without a refused character replaces the selection as ever.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("$b"));
    wxTheClipboard->Close();
    // Selects "$a", the first two characters; the pasted "$b" takes their place and the rest of
    // the line stays.
    script->SetSelection(0, 2);
    key('V', wxMOD_CONTROL);
    EXPECT_EQ(script->GetText(), "$b\t=\t1\r\n");
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    // Each selection made above was offered as the X primary selection too: the toolkit's
    // clipboard holds that text until it is cleared, past the end of the program.
    wxTheClipboard->UsePrimarySelection(true);
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    wxTheClipboard->UsePrimarySelection(false);
}

TEST_F(EditorWindow, PastedOrDroppedTextWithARefusedCharacterStaysOut)
{
    Open();
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetText("ab");
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->UsePrimarySelection(false);
    wxTheClipboard->SetData(new wxTextDataObject("x\"\n*RST"));
    wxTheClipboard->Close();
    // Between 'a' and 'b': the pasted 'x' would be column 2 and the quote column 3, which is what
    // the first message below says.
    script->GotoPos(1);
    script->Paste();
    EXPECT_EQ(script->GetText(), "ab");
    // Text inserted by the program passes the same check as a paste. A carriage return without a
    // line feed is refused; at the end of "ab", 'c' would be column 3 and the 0x0D column 4.
    script->InsertText(2, "c\rd");
    EXPECT_EQ(script->GetText(), "ab");
    // The same carriage return is accepted when a line feed follows it, and so are the tab and the
    // semicolon.
    script->InsertText(2, "\tc\r\nd;");
    EXPECT_EQ(script->GetText(), "ab\tc\r\nd;");
    EXPECT_TRUE(test::PumpUntil([&] { return StateText(frame).Freq('\n') >= 2; }));
    // Where the character would have stood in the script, not in the text inserted.
    EXPECT_EQ(StateText(frame), "!Invalid character '\"' at line 1, column 3\n!Invalid character 0x0D at line 1, column 4\n");

    // Pasted at the start of line 5 and in the middle of it; the pasted text's line ends
    // become the script's.
    struct Case
    {
        int line;
        int column; // where the paste goes, from 0
        const char* pasted;
        const char* told;
    };
    const Case cases[] = {
        {0, 0, "\"", "!Invalid character '\"' at line 1, column 1\n"},
        {4, 2, "x\"", "!Invalid character '\"' at line 5, column 4\n"},
        {4, 0, "x\n0123456789\"", "!Invalid character '\"' at line 6, column 11\n"},
    };
    for (const Case& c : cases) {
        script->SetText("a\r\nb\r\nc\r\nd\r\nef\r\n");
        // A read-only Scintilla document ignores ClearAll, so the state pane has to be made
        // writable before the earlier messages can be removed.
        frame->GetStatePane()->SetReadOnly(false);
        frame->GetStatePane()->ClearAll();
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(c.pasted));
        wxTheClipboard->Close();
        // The start of the line plus the column gives the position in the text, with both
        // characters of each "\r\n" counted.
        script->GotoPos(script->PositionFromLine(c.line) + c.column);
        script->Paste();
        EXPECT_TRUE(test::PumpUntil([&] { return !StateText(frame).empty(); })) << c.pasted;
        EXPECT_EQ(StateText(frame), c.told) << c.pasted;
        EXPECT_EQ(script->GetText(), "a\r\nb\r\nc\r\nd\r\nef\r\n");
    }
    test::PumpFor(50);
    test::CaptureWindow(frame, "scripteditor_refused_paste");
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
}

TEST_F(EditorWindow, NewAsksOnlyForChangesAndNoKeepsTheText)
{
    Open();
    Command(frame, ScriptEditorFrame::kIdNew);
    // An unchanged text is replaced without a question, so no message box was recorded.
    EXPECT_EQ(WTTestHooks::RecordCount(), 0u);
    frame->GetScriptControl()->AddText("x");
    Command(frame, ScriptEditorFrame::kIdNew); // no answer queued: the default No
    std::vector<WTTestHooks::Record> records = WTTestHooks::TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "Unsaved changes!");
    EXPECT_EQ(frame->GetScriptControl()->GetText(), "x");
    // A queued answer stands in for the user's click on the next question. With Yes the text is
    // dropped and the empty script counts as unchanged.
    WTTestHooks::QueueAnswer(wxYES);
    Command(frame, ScriptEditorFrame::kIdNew);
    EXPECT_EQ(frame->GetScriptControl()->GetText(), "");
    EXPECT_FALSE(frame->GetScriptControl()->GetModify());
}

TEST_F(EditorWindow, SaveAsksOnceThenWritesToTheSameFile)
{
    Open();
    const wxString path = TempPath("first.scp");
    // A file left from an earlier run would bring up the question about replacing it, and the
    // count of one record below would no longer hold.
    if (wxFileExists(path))
        wxRemoveFile(path);
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->AddText("a\r\nb\r\n");
    WTTestHooks::QueueFile(path);
    Command(frame, ScriptEditorFrame::kIdSave);
    // The one record is the file dialog. Taking the records also empties the list, so the count
    // after the second save starts from 0.
    ASSERT_EQ(WTTestHooks::TakeRecords().size(), 1u);
    EXPECT_EQ(ReadFile(path), "a\r\nb\r\n") << "DOS/Windows line ends are kept";
    EXPECT_EQ(frame->GetTitle(), path + "  - Kmxsed");
    script->AddText("c");
    // The setting is read when the file is written: the control still holds "\r\n" from the first
    // text, and the second save turns it into "\n".
    GetEditorSettings().lineEndMode = EditorSettings::kLineEndUnix;
    Command(frame, ScriptEditorFrame::kIdSave);
    EXPECT_EQ(WTTestHooks::RecordCount(), 0u);
    EXPECT_EQ(ReadFile(path), "a\nb\nc");
    EXPECT_FALSE(script->GetModify());
}

TEST_F(EditorWindow, SaveAsAsksBeforeReplacingAFile)
{
    Open();
    const wxString path = TempPath("exists.scp");
    WriteFile(path, "old\n");
    frame->GetScriptControl()->AddText("new");
    WTTestHooks::QueueFile(path);
    WTTestHooks::QueueAnswer(wxNO);
    Command(frame, ScriptEditorFrame::kIdSaveAs);
    std::vector<WTTestHooks::Record> records = WTTestHooks::TakeRecords();
    // The first record is the file dialog, the second the question about replacing the file. No
    // leaves the file as it was and the text marked as changed, so the same command can be given
    // again.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, "message");
    EXPECT_EQ(ReadFile(path), "old\n");
    EXPECT_TRUE(frame->GetScriptControl()->GetModify());
    WTTestHooks::QueueFile(path);
    WTTestHooks::QueueAnswer(wxYES);
    Command(frame, ScriptEditorFrame::kIdSaveAs);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(frame->GetFileName(), path);
}

TEST_F(EditorWindow, AFailedWriteKeepsWhatWasThereAndTheChange)
{
    Open();
    // A directory under the chosen name: the finished file cannot take its place.
    const wxString path = TempPath("taken.scp");
    // The directory gets a file inside it, so it is not empty and a rename cannot replace it.
    wxMkdir(path);
    WriteFile(path + "/inside", "old\n");
    frame->GetScriptControl()->AddText("new");
    WTTestHooks::QueueFile(path);
    WTTestHooks::QueueAnswer(wxYES);
    Command(frame, ScriptEditorFrame::kIdSaveAs);
    std::vector<WTTestHooks::Record> records = WTTestHooks::TakeRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records.back().message.Find("could not be written"), wxNOT_FOUND) << records.back().message;
    EXPECT_EQ(ReadFile(path + "/inside"), "old\n");
    // After the failure the text must still count as changed and the window must not take over the
    // new name; otherwise closing would lose the text without a question.
    EXPECT_TRUE(frame->GetScriptControl()->GetModify());
    EXPECT_EQ(frame->GetFileName(), "unnamed");
    wxArrayString left;
    // The pattern also matches names with something after ".scp", which is where a temporary file
    // beside the target would be found. Without wxDIR_DIRS the search stays out of subdirectories.
    wxDir::GetAllFiles(wxString::FromUTF8(wttest::TempDir()), &left, "*.scp*", wxDIR_FILES);
    for (const wxString& f : left)
        EXPECT_EQ(f.Find("taken.scp."), wxNOT_FOUND) << "a temporary file stayed behind: " << f;
}

TEST_F(EditorWindow, OpenTakesLineFeedsAndRefusesAQuote)
{
    Open();
    const wxString good = TempPath("good.scp");
    WriteFile(good, "a\r\nb\n");
    WTTestHooks::QueueFile(good);
    Command(frame, ScriptEditorFrame::kIdOpen);
    // Opening reduces the mixed line ends of the file to line feeds, and that conversion does not
    // count as a change.
    EXPECT_EQ(frame->GetScriptControl()->GetText(), "a\nb\n");
    EXPECT_EQ(frame->GetFileName(), good);
    EXPECT_FALSE(frame->GetScriptControl()->GetModify());

    const wxString bad = TempPath("bad.scp");
    WriteFile(bad, "print(1)\n\"\n*RST\n");
    WTTestHooks::QueueFile(bad);
    Command(frame, ScriptEditorFrame::kIdOpen);
    // A file with a refused character is rejected as a whole: the text, the name and so the target
    // of the next Save remain those of the file opened before.
    EXPECT_EQ(frame->GetScriptControl()->GetText(), "a\nb\n");
    EXPECT_EQ(frame->GetFileName(), good);
    EXPECT_NE(StateText(frame).Find("Invalid character '\"' at line 2, column 1"), wxNOT_FOUND) << StateText(frame);
}

TEST_F(EditorWindow, SettingsRoundTripAndMargins)
{
    Open();
    // The handler runs in place of the modal loop: it works the controls as a user would, and its
    // return value is the button that closed the dialog.
    WTTestHooks::SetDialogHandler([](wxDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Editor settings");
        auto* ends = dynamic_cast<wxRadioBox*>(dialog.FindWindow(KmxsedPreferenceDialog::kIdLineEnds));
        auto* numbers = dynamic_cast<wxCheckBox*>(dialog.FindWindow(KmxsedPreferenceDialog::kIdLineNumbers));
        auto* tab = dynamic_cast<wxSpinCtrl*>(dialog.FindWindow(KmxsedPreferenceDialog::kIdTabWidth));
        auto* tips = dynamic_cast<wxCheckBox*>(dialog.FindWindow(KmxsedPreferenceDialog::kIdTooltips));
        EXPECT_TRUE(ends && numbers && tab && tips);
        // ASSERT macros cannot be used here, because they return without a value and this function
        // returns the button. The explicit check keeps the null pointers from being used.
        if (!(ends && numbers && tab && tips))
            return wxID_CANCEL;
        // The defaults of a fresh run.
        EXPECT_EQ(ends->GetSelection(), 0);
        EXPECT_TRUE(numbers->GetValue());
        EXPECT_EQ(tab->GetValue(), 1);
        EXPECT_TRUE(tips->GetValue());
        ends->SetSelection(1);
        numbers->SetValue(false);
        tab->SetValue(4);
        tips->SetValue(false);
        return wxID_OK;
    });
    Command(frame, ScriptEditorFrame::kIdSetup);
    EXPECT_EQ(GetEditorSettings().lineEndMode, EditorSettings::kLineEndUnix);
    EXPECT_FALSE(GetEditorSettings().showLineNumbers);
    EXPECT_EQ(GetEditorSettings().tabWidth, 4);
    EXPECT_FALSE(GetEditorSettings().showValueTooltips);
    // The new settings must reach the open window too, not just the record: a width of 0 hides the
    // line number margin in both panes.
    EXPECT_EQ(frame->GetScriptControl()->GetTabWidth(), 4);
    EXPECT_EQ(frame->GetScriptControl()->GetMarginWidth(1), 0);
    EXPECT_EQ(frame->GetStatePane()->GetMarginWidth(1), 0);

    // Changes one control and leaves the others as the dialog filled them in. If the dialog
    // started from the defaults and not from the record, OK would put the tab width back to 1.
    WTTestHooks::SetDialogHandler([](wxDialog& dialog) {
        dynamic_cast<wxCheckBox*>(dialog.FindWindow(KmxsedPreferenceDialog::kIdLineNumbers))->SetValue(true);
        return wxID_OK;
    });
    Command(frame, ScriptEditorFrame::kIdSetup);
    EXPECT_EQ(frame->GetScriptControl()->GetMarginWidth(1), 20);
    EXPECT_EQ(frame->GetStatePane()->GetMarginWidth(1), 20);
    EXPECT_EQ(GetEditorSettings().tabWidth, 4) << "the dialog showed the record it edits";

    // The control is changed but the dialog is cancelled, so the 8 must not reach the record.
    WTTestHooks::SetDialogHandler([](wxDialog& dialog) {
        dynamic_cast<wxSpinCtrl*>(dialog.FindWindow(KmxsedPreferenceDialog::kIdTabWidth))->SetValue(8);
        return wxID_CANCEL;
    });
    Command(frame, ScriptEditorFrame::kIdSetup);
    EXPECT_EQ(GetEditorSettings().tabWidth, 4);
}

TEST_F(EditorWindow, PagesOfAHundredAndTwentyLinesAndThePreview)
{
    Open();
    wxString text;
    for (int i = 0; i < 119; ++i)
        text += wxString::Format("line%d\r\n", i);
    // The last line has no line end, so there are 119 + 1 = 120 lines; a final "\r\n" would add an
    // empty 121st.
    text += "last";
    frame->GetScriptControl()->SetText(text);
    ASSERT_EQ(frame->GetScriptControl()->GetLineCount(), 120);
    wxStyledTextCtrlPrintout printout(frame->GetScriptControl(), wxString());
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(minPage, 1);
    // Three pages for 120 lines means between 40 and 59 lines to a page: 39 would need a fourth
    // page, 60 would fit on two.
    EXPECT_EQ(maxPage, 3);
    EXPECT_EQ(to, 3);
    EXPECT_TRUE(printout.HasPage(3));
    EXPECT_FALSE(printout.HasPage(4));

    ASSERT_TRUE(frame->PageView());
    wxPreviewFrame* preview = nullptr;
    // The preview is a top-level window of its own, so it is looked for among all of them until it
    // is shown. The pointer found in the last pass is what the rest of the test uses.
    ASSERT_TRUE(test::PumpUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if ((preview = dynamic_cast<wxPreviewFrame*>(w)) != nullptr && w->IsShown())
                return true;
        return false;
    }));
    EXPECT_EQ(preview->GetTitle(), "Print Preview");
    wxPreviewCanvas* canvas = nullptr;
    for (wxWindow* child : preview->GetChildren())
        if ((canvas = dynamic_cast<wxPreviewCanvas*>(child)) != nullptr)
            break;
    ASSERT_NE(canvas, nullptr);
    // The page is drawn: the canvas shows more than its background colour.
    auto drawn = [&] {
        const wxImage image = test::CaptureWindow(canvas, "scripteditor_preview");
        std::set<unsigned long> colours;
        // Every third pixel in both directions is enough to tell text from a plain surface. Red,
        // green and blue are packed into one number, so the set holds each colour once; smoothed
        // text gives more than the three that a background with a border could.
        for (int y = 0; y < image.GetHeight(); y += 3)
            for (int x = 0; x < image.GetWidth(); x += 3)
                colours.insert((static_cast<unsigned long>(image.GetRed(x, y)) << 16) |
                               (static_cast<unsigned long>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y));
        return colours.size() > 3;
    };
    // The canvas is captured again on each pass, since the page is drawn some time after the
    // window appears; the limit is generous for slow machines.
    EXPECT_TRUE(test::PumpUntil(drawn, 60000));
    // Closed as the user closes it: the preview gives the other windows back.
    preview->Close(true);
    // While the preview is open the other windows are disabled. The editor must be usable again
    // once it has closed.
    EXPECT_TRUE(test::PumpUntil([&] { return frame->IsEnabled(); }));
}

TEST_F(EditorWindow, HelpOpensTheBook)
{
    Open();
    Command(frame, ScriptEditorFrame::kIdHelp);
    wxHtmlHelpController* help = frame->GetHelpController();
    ASSERT_TRUE(test::PumpUntil([&] { return help->GetFrame() != nullptr && help->GetFrame()->IsShown(); }));
    wxHtmlHelpWindow* window = help->GetHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetData()->GetBookRecArray().size(), 1u);
    EXPECT_EQ(window->GetData()->GetBookRecArray()[0].GetTitle(), "Kmxsed Help");
    EXPECT_GE(window->GetData()->GetContentsArray().size(), 5u);
    // The help window is a top-level window too and would otherwise still be open when the editor
    // is destroyed.
    help->GetFrame()->Close(true);
    test::PumpFor(20);
}

TEST_F(EditorWithInstrument, ReceiveShowsTabsAndAsksAboutChanges)
{
    EXPECT_TRUE(frame->GetDevice().IsOpen());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).Right(10), " connected");
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ScriptEditorFrame::kIdReceive));
    core->SetScript("$a = 1\nprint(\"ok\")\n");
    Command(frame, ScriptEditorFrame::kIdReceive);
    // Receiving turns each blank into a tab and leaves out the quotes, so print("ok") appears as
    // print(ok).
    EXPECT_EQ(frame->GetScriptControl()->GetText(), "$a\t=\t1\nprint(ok)\n");
    EXPECT_FALSE(frame->GetScriptControl()->GetModify());
    EXPECT_EQ(frame->GetTitle(), "unnamed  - Kmxsed");
    EXPECT_EQ(StateText(frame), "script received: 2 lines\n");
    frame->GetScriptControl()->AppendText("x");
    Command(frame, ScriptEditorFrame::kIdReceive); // default No
    EXPECT_EQ(WTTestHooks::TakeRecords().size(), 1u);
    EXPECT_TRUE(frame->GetScriptControl()->GetText().EndsWith("x"));
    EXPECT_EQ(StateText(frame), "script received: 2 lines\n") << "a refused receive says nothing";
    // The count follows the script, the last line without its line feed too.
    struct Case
    {
        const char* stored;
        const char* told;
    };
    for (const Case& c : {Case{"$a = 1", "script received: 1 line\n"}, Case{"", "script received: 0 lines\n"},
                          Case{"a\nb\nc", "script received: 3 lines\n"}}) {
        // Marks the text as unchanged, so that the next receive replaces it without asking.
        frame->GetScriptControl()->SetSavePoint();
        frame->GetStatePane()->SetReadOnly(false);
        frame->GetStatePane()->ClearAll();
        core->SetScript(c.stored);
        Command(frame, ScriptEditorFrame::kIdReceive);
        EXPECT_EQ(StateText(frame), c.told) << c.stored;
    }
    test::PumpFor(50);
    test::CaptureWindow(frame, "scripteditor_received");
}

// An empty script would wipe the instrument's: the editor asks, and No leaves both as they are.
TEST_F(EditorWithInstrument, SendingAnEmptyScriptAsksFirst)
{
    MyStyledTextCtrl* script = frame->GetScriptControl();
    const std::string stored = core->GetScript();
    // A script of nothing but tabs and line ends counts as empty just as "" does.
    for (const char* empty : {"", "\t\r\n\r\n"}) {
        script->SetText(empty);
        core->ClearTranscript();
        Command(frame, ScriptEditorFrame::kIdSend); // default No
        const auto boxes = WTTestHooks::TakeRecords();
        ASSERT_EQ(boxes.size(), 1u) << empty;
        EXPECT_EQ(boxes[0].caption, "Empty script");
        EXPECT_EQ(boxes[0].answer, wxNO);
        EXPECT_EQ(script->GetText(), empty) << "not even the final line feed is added";
        // The transcript was cleared before the command, so an empty one proves that nothing at
        // all went out before the question was answered.
        EXPECT_EQ(core->GetReceived(), "") << empty;
        EXPECT_EQ(core->GetScript(), stored);
        EXPECT_EQ(StateText(frame), "");
    }
    script->SetText("");
    WTTestHooks::QueueAnswer(wxYES);
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(StateText(frame), "script transfer successful\n");
    // After Yes the final line feed is added as for any other script, so the instrument holds "\n"
    // and not an empty string.
    EXPECT_EQ(core->GetScript(), "\n");
    EXPECT_EQ(WTTestHooks::TakeRecords().size(), 1u);
    // A script with something in it goes without a question.
    script->SetText("$a\t=\t1\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(WTTestHooks::TakeRecords().size(), 0u);
    EXPECT_EQ(core->GetScript(), "$a = 1\n");
}

TEST_F(EditorWithInstrument, SendAddsTheFinalLineFeedOnceAndReportsTheResult)
{
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetText("$p\t=\tP(1)");
    Command(frame, ScriptEditorFrame::kIdSend);
    // The line feed is added to the text in the control as well as to what is sent. The second
    // Send finds it there and adds no other.
    EXPECT_EQ(script->GetText(), "$p\t=\tP(1)\n");
    EXPECT_EQ(core->GetScript(), "$p = P(1)\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(script->GetText(), "$p\t=\tP(1)\n");
    EXPECT_EQ(StateText(frame), "script transfer successful\nscript transfer successful\n");
}

// After a successful Send the instrument holds the text: replacing it loses nothing, so no
// question comes. A refused one left the instrument's script as it was: the question stays.
TEST_F(EditorWithInstrument, ASentScriptCountsAsKeptAndARefusedOneDoesNot)
{
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetText("$a\t=\t2\n");
    ASSERT_TRUE(script->GetModify());
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(StateText(frame), "script transfer successful\n");
    EXPECT_FALSE(script->GetModify());
    EXPECT_EQ(frame->GetTitle(), "unnamed  - Kmxsed");
    Command(frame, ScriptEditorFrame::kIdReceive);
    EXPECT_EQ(WTTestHooks::TakeRecords().size(), 0u) << "no question after a Send";
    EXPECT_EQ(script->GetText(), "$a\t=\t2\n");

    script->SetText("fi\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    // The first two lines are left from the Send and Receive above; the refused Send adds just the
    // last one.
    EXPECT_EQ(StateText(frame), "script transfer successful\nscript received: 1 line\n!fi without if\n");
    EXPECT_TRUE(script->GetModify());
    Command(frame, ScriptEditorFrame::kIdReceive); // default No
    const auto boxes = WTTestHooks::TakeRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unsaved changes!");
    EXPECT_EQ(script->GetText(), "fi\n");
}

// A script of a file, edited and sent: the instrument holds it, the file does not. It stays
// changed, closing asks (No keeps the window), and Save writes the file, after which it
// counts as kept. A file sent unedited stays unchanged.
TEST_F(EditorWithInstrument, ASentScriptOfAFileStaysChangedUntilTheFileIsSaved)
{
    const wxString path = TempPath("sent.scp");
    WriteFile(path, "$a\t=\t1\n");
    WTTestHooks::QueueFile(path);
    Command(frame, ScriptEditorFrame::kIdOpen);
    ASSERT_EQ(frame->GetFileName(), path) << StateText(frame);
    MyStyledTextCtrl* script = frame->GetScriptControl();
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(core->GetScript(), "$a = 1\n");
    EXPECT_FALSE(script->GetModify()) << "the file holds what was sent";
    EXPECT_EQ(frame->GetTitle(), path + "  - Kmxsed");

    script->DocumentEnd();
    script->AddText("$b\t=\t2\n");
    // Sent twice, because the second Send has the same text as the instrument and must still not
    // take the text for saved.
    for (int send = 0; send < 2; ++send) {
        Command(frame, ScriptEditorFrame::kIdSend);
        EXPECT_EQ(core->GetScript(), "$a = 1\n$b = 2\n");
        EXPECT_TRUE(script->GetModify()) << "send " << send;
        EXPECT_EQ(frame->GetTitle(), path + " [changed] - Kmxsed") << "send " << send;
    }
    EXPECT_EQ(StateText(frame), "script transfer successful\nscript transfer successful\nscript transfer successful\n");
    EXPECT_EQ(ReadFile(path), "$a\t=\t1\n") << "sending writes no file";

    // Empties the list, so that the count after closing covers the question about closing alone.
    WTTestHooks::TakeRecords();
    // Without force the close event can be vetoed, and Close returns false when it was.
    EXPECT_FALSE(frame->Close(false)) << "closing waits for the answer, No by default";
    auto boxes = WTTestHooks::TakeRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unsaved changes!");
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(script->GetText(), "$a\t=\t1\n$b\t=\t2\n");

    Command(frame, ScriptEditorFrame::kIdSave);
    EXPECT_EQ(WTTestHooks::TakeRecords().size(), 0u) << "the opened file is written without asking";
    EXPECT_EQ(ReadFile(path), "$a\t=\t1\n$b\t=\t2\n");
    EXPECT_FALSE(script->GetModify());
    EXPECT_EQ(frame->GetTitle(), path + "  - Kmxsed");
}

TEST_F(EditorWithInstrument, RefusedScriptPutsTheCaretOnTheReportedCharacter)
{
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetText("if\t$a\r\n\tx\r\nfi\r\nfi\r\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    // Positions in the control count both characters of "\r\n": the lines take 7 + 4 + 4 = 15, so
    // the second "fi" begins at 15. It is this one, with no "if" left open, that the caret must
    // reach.
    EXPECT_EQ(script->GetCurrentPos(), 15);
    EXPECT_EQ(script->GetCharAt(script->GetCurrentPos()), 'f');
    EXPECT_EQ(StateText(frame), "!fi without if\n");
    // The refused script does not replace the one the instrument held at the start.
    EXPECT_EQ(core->GetScript(), "# user script\n$p = P(1)\n");
}

TEST_F(EditorWithInstrument, TheInstrumentsOwnScriptGoesBackAsItCame)
{
    // Line 3 holds "Eff.%", which cannot be typed but is the instrument's own.
    const std::string stored = "# user script\n$p = Ptot.W\n$e = 100 * Eff.%\n";
    core->SetScript(stored);
    Command(frame, ScriptEditorFrame::kIdReceive);
    ASSERT_EQ(frame->GetScriptControl()->GetText(), "#\tuser\tscript\n$p\t=\tPtot.W\n$e\t=\t100\t*\tEff.%\n");
    core->ClearTranscript();
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(StateText(frame), "script received: 3 lines\nscript transfer successful\n");
    // The bytes sent must be those received: the tabs shown in the editor are blanks again, and
    // the script travels as one quoted string followed by the status queries.
    EXPECT_EQ(core->GetReceived(), "FORM \"" + stored + "\"\n*TST? 5;*TST? 4\n");
    EXPECT_EQ(core->GetScript(), stored);
}

TEST_F(EditorWithInstrument, AnISO88591FileOpensAndGoesOutAsItsBytes)
{
    const wxString path = wxString::FromUTF8(wttest::TempDir()) + "/latin1.scp";
    // The literal is split before "C" because a hexadecimal escape takes in as many hex digits as
    // follow, and C is one of them.
    WriteFile(path, "# R\xe9glage \xb0" "C\r\n$t\t=\tT(1)\r\n");
    WTTestHooks::QueueFile(path);
    Command(frame, ScriptEditorFrame::kIdOpen);
    EXPECT_EQ(frame->GetFileName(), path) << StateText(frame);
    // The single bytes 0xE9 and 0xB0 of the file become the characters whose UTF-8 forms are C3 A9
    // and C2 B0. The blanks of the file stay blanks.
    EXPECT_EQ(frame->GetScriptControl()->GetText(), wxString::FromUTF8("# R\xc3\xa9glage \xc2\xb0" "C\n$t\t=\tT(1)\n"));
    core->ClearTranscript();
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(StateText(frame), "script transfer successful\n");
    // On the way out each character is one byte again, not its UTF-8 form; the tabs have become
    // blanks and the line ends line feeds.
    EXPECT_EQ(core->GetReceived(), "FORM \"# R\xe9glage \xb0" "C\n$t = T(1)\n\"\n*TST? 5;*TST? 4\n");
    // Saved again, the bytes are those of the file.
    GetEditorSettings().lineEndMode = EditorSettings::kLineEndUnix;
    Command(frame, ScriptEditorFrame::kIdSave);
    EXPECT_EQ(ReadFile(path), "# R\xe9glage \xb0" "C\n$t\t=\tT(1)\n");
    // This fixture leaves the settings alone, so they are restored here for the tests that follow.
    GetEditorSettings() = EditorSettings();
}

TEST_F(EditorWithInstrument, AFaultOnACrLfLineEndPutsTheCaretAtTheEndOfThatLine)
{
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetText("$a\t=\t1\r\n$b\t=\r\n$c\r\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_EQ(StateText(frame), "!Missing value\n");
    EXPECT_EQ(script->LineFromPosition(script->GetCurrentPos()), 1);
    // The first line takes positions 0 to 7 with its "\r\n", and "$b\t=" the positions 8 to 11.
    // The caret belongs at 12, before the carriage return and not between it and the line feed.
    EXPECT_EQ(script->GetCurrentPos(), script->GetLineEndPosition(1));
}

TEST_F(EditorWithInstrument, SilenceIsAFailureAndAQuoteIsNeverSent)
{
    KMXLinkLimits::Set(wttest::ShortLimits());
    // The simulator gives no answer to the query after the script. Without an answer the editor
    // cannot know that the script was accepted, so it must report a failure.
    core->SetFault("*TST?", wttest::Fault(KMXSimFault::SILENCE));
    frame->GetScriptControl()->SetText("a\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    EXPECT_TRUE(StateText(frame).StartsWith("!script transfer failed")) << StateText(frame);
    EXPECT_EQ(StateText(frame).Find("successful"), wxNOT_FOUND);
    core->ClearFaults();

    frame->GetStatePane()->SetReadOnly(false);
    frame->GetStatePane()->ClearAll();
    core->ClearTranscript();
    // SetScriptText takes text that typing and pasting would refuse, so the quote gets into the
    // control and the check made by Send is what stops it.
    frame->GetScriptControl()->SetScriptText("a\n\"\n*RST\n");
    Command(frame, ScriptEditorFrame::kIdSend);
    // The quote is the third character, after 'a' and the line feed, so the caret stands at
    // position 2.
    EXPECT_EQ(frame->GetScriptControl()->GetCurrentPos(), 2);
    EXPECT_TRUE(StateText(frame).StartsWith("!Not sent: Invalid character")) << StateText(frame);
    EXPECT_EQ(core->GetReceived().find("FORM"), std::string::npos);
}

TEST_F(EditorWithInstrument, CompletingACommandNameShowsItsHelp)
{
    MyStyledTextCtrl* script = frame->GetScriptControl();
    script->SetFocus();
    script->SetText("x = wai");
    // Colouring happens in the event loop. Waiting until it has reached the end of the text means
    // that the last letter is typed into a finished line.
    ASSERT_TRUE(test::PumpUntil([&] { return script->GetEndStyled() == script->GetLength(); }));
    script->GotoPos(script->GetLength());
    Type(script, 't');
    ASSERT_TRUE(test::PumpUntil([&] { return script->CallTipActive(); }));
    EXPECT_EQ(frame->GetLastCommandHelp(),
              "wait a number of seconds or until a digital input changes\nwait(<seconds>[, <input>])\nExample: wait(10, 3)");
    // Position 5 is the 'a' of "wait", which starts at 4 after "x = ". Style 9 is what a known
    // command name gets; the misspelt "Wait" below gets 8.
    EXPECT_EQ(script->GetStyleAt(5), 9);
    script->CallTipCancel();

    // The names are told apart by case, and with the option off nothing is shown.
    script->SetText("x = Wai");
    ASSERT_TRUE(test::PumpUntil([&] { return script->GetEndStyled() == script->GetLength(); }));
    script->GotoPos(script->GetLength());
    Type(script, 't');
    // That no tip appears cannot be waited for, so the event loop gets a fixed time in which one
    // would have come up.
    test::PumpFor(100);
    EXPECT_FALSE(script->CallTipActive());
    EXPECT_EQ(script->GetStyleAt(5), 8);
    GetEditorSettings().showValueTooltips = false;
    script->SetText("x = Utrm");
    ASSERT_TRUE(test::PumpUntil([&] { return script->GetEndStyled() == script->GetLength(); }));
    script->GotoPos(script->GetLength());
    Type(script, 's');
    test::PumpFor(100);
    EXPECT_FALSE(script->CallTipActive());
    // The option turns off the tip alone: the name is still recognised and coloured as a command.
    EXPECT_EQ(script->GetStyleAt(5), 9);
    GetEditorSettings() = EditorSettings();
}

TEST_F(EditorWindow, PrintoutDrawsItsPagesOnAnyDeviceContext)
{
    Open();
    wxString text;
    for (int i = 0; i < 120; ++i)
        text += wxString::Format("line%d\r\n", i);
    frame->GetScriptControl()->SetText(text);
    wxStyledTextCtrlPrintout printout(frame->GetScriptControl(), wxString());
    // Asked for a page before SetDC, the printout has to refuse and not draw.
    EXPECT_FALSE(printout.OnPrintPage(1)) << "no device context";

    wxBitmap page(400, 560);
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    printout.SetDC(&dc);
    printout.SetPageSizePixels(400, 560);
    printout.SetPPIScreen(96, 96);
    printout.SetPPIPrinter(96, 96);
    printout.OnPreparePrinting();
    const int perPage = printout.GetLinesPerPage();
    ASSERT_GE(perPage, 1);
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    // The page count is taken from the same lines per page as the pages themselves.
    EXPECT_EQ(maxPage, (121 + perPage - 1) / perPage);
    EXPECT_TRUE(printout.HasPage(maxPage));
    EXPECT_FALSE(printout.HasPage(maxPage + 1));
    EXPECT_TRUE(printout.OnPrintPage(1));
    // The bitmap is released from the device context before its pixels are read, as wxWidgets
    // requires.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = page.ConvertToImage();
    long dark = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            dark += image.GetRed(x, y) < 128;
    EXPECT_GT(dark, 50) << "the page holds the script's text";

    // A control that shows no line yet still lays out one line per page at least. It is hidden
    // first: shown at a pixel, its scrollbars would be drawn smaller than they can be.
    frame->GetScriptControl()->Hide();
    frame->GetScriptControl()->SetSize(1, 1);
    wxBitmap tiny(10, 10);
    wxMemoryDC tinyDc(tiny);
    printout.SetDC(&tinyDc);
    printout.SetPageSizePixels(10, 10);
    printout.OnPreparePrinting();
    // With fewer than one line to a page, the page count would divide by zero or the pages would
    // never reach the end of the text.
    EXPECT_GE(printout.GetLinesPerPage(), 1);
    EXPECT_TRUE(printout.OnPrintPage(1));
    tinyDc.SelectObject(wxNullBitmap);
    // Both device contexts were created after the printout and are destroyed before it, so it must
    // not keep a pointer to either.
    printout.SetDC(nullptr);
}
