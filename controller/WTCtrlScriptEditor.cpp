#include "controller/WTCtrlScriptEditor.h"

#include "controller/WTCtrl.h"
#include "controller/core/WTInstrumentConnection.h"
#include "core/WTAppContext.h"
#include "instrument/drivers/WTKMXBase.h"
#include "scripteditor/gui/MyStyledTextCtrl.h"
#include "scripteditor/gui/ScriptEditorFrame.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/evtloop.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <memory>

namespace ovk {

namespace {

// What a test drives the open editor with ("scripteditor <verb> [text]").
void RegisterTestCommands(ScriptEditorFrame* editor)
{
    WTTestHooks::AddCommand("scripteditor", [editor](const wxString& rest) {
        const wxString verb = rest.BeforeFirst(' ');
        wxString text = rest.AfterFirst(' ');
        if (editor == nullptr)
            return;
        if (verb == "set") {
            text.Replace("\\t", "\t");
            text.Replace("\\n", "\r\n");
            editor->GetScriptControl()->SetText(text);
        } else if (verb == "send") {
            // As the tool bar's button sends it: handled as the window's own event.
            wxCommandEvent send(wxEVT_MENU, ScriptEditorFrame::kIdSend);
            editor->GetEventHandler()->ProcessEvent(send);
        } else if (verb == "close") {
            editor->Close(false);
            return;
        } else if (verb == "screenshot") {
            WTTestHooks::SaveScreenshot(text, editor);
        } else if (verb == "help") {
            wxCommandEvent help(wxEVT_MENU, ScriptEditorFrame::kIdHelp);
            editor->GetEventHandler()->ProcessEvent(help);
            wxHtmlHelpWindow* window = editor->GetHelpController()->GetHelpWindow();
            const wxHtmlBookRecArray& books = window ? window->GetData()->GetBookRecArray() : wxHtmlBookRecArray();
            WTTestHooks::Report("scripteditor_help", books.empty() ? wxString() : books[0].GetTitle());
        }
        WTTestHooks::Report("scripteditor_script", editor->GetScriptControl()->GetText());
        WTTestHooks::Report("scripteditor_state", editor->GetStatePane()->GetText());
    });
}

} // namespace

void WTCtrlScriptEditor::Run(WTCtrl& frame)
{
    WTKMXBase* driver = GetCurrentDriver();
    if (driver == nullptr || !IsDeviceConnected())
        return;
    // Held by the editor from here until the controller's link is back: not by a scope, since
    // the controller may be gone when the editor's loop ends.
    frame.GetSession().GetConnection().SetHolder(WTInstrumentHolder::ScriptEditor);
    driver->Write("FRMT 0\n");
    frame.GetSession().GetConnection().ReleaseLink();

    const WTAppContext& app = WTAppContext::Get();
    const wxString help = app.GetLanguageCode() == "de" ? "help/kmxsed_help_de.zip" : "help/kmxsed_help_en.zip";
    auto* editor = new ScriptEditorFrame(driver->GetDeviceData(), app.MakeAppPath("dist/kmxcommands.db"),
                                         app.MakeAppPath(help), app.MakeAppPath("dist/scripteditor.rsc"), &frame,
                                         _("Script editor"));
    wxGUIEventLoop loop;
    // The editor's destruction comes after this function has returned (it is deferred): the
    // handlers reach the loop only while it exists.
    auto running = std::make_shared<wxGUIEventLoop*>(&loop);
    auto leave = [running] {
        if (*running != nullptr && (*running)->IsRunning())
            (*running)->Exit();
    };
    editor->SetCloseHandler(leave);
    // Should the editor go with its parent (the controller closing meanwhile), the loop ends
    // as well and neither window is touched again.
    wxWeakRef<ScriptEditorFrame> editorAlive(editor);
    wxWeakRef<WTCtrl> frameAlive(&frame);
    editor->Bind(wxEVT_DESTROY, [editor, leave](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == editor)
            leave();
        event.Skip();
    });
    editor->Show();
    editor->ReceiveScript();
    if (WTTestHooks::IsActive()) {
        RegisterTestCommands(editor);
        WTTestHooks::Report("scripteditor_state", editor->GetStatePane()->GetText());
        WTTestHooks::Report("scripteditor_script", editor->GetScriptControl()->GetText());
        WTTestHooks::Report("scripteditor", "open");
    }
    {
        // The controller's other windows wait while the editor has the instrument.
        wxWindowDisabler others(editor);
        if (editor->IsShown())
            loop.Run();
    }
    *running = nullptr;
    if (WTTestHooks::IsActive()) {
        RegisterTestCommands(nullptr);
        WTTestHooks::Report("scripteditor", "closed");
    }
    if (editorAlive)
        editorAlive->Destroy();
    if (!frameAlive)
        return;
    frame.GetSession().GetConnection().RestoreLink();
    frame.GetSession().GetConnection().SetHolder(WTInstrumentHolder::Controller);
    frame.GetSession().GetConnection().ReadScriptVariables();
}

} // namespace ovk
