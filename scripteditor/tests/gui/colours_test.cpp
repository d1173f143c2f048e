// The script editor's colours under the running theme (run under the default theme and again
// under GTK_THEME=Adwaita:dark): the script and the state pane are on the theme's paper, and
// every colour drawn on it reads there; a screenshot of the window with a coloured script.
#include "scripteditor/ScriptTokenizer.h"
#include "scripteditor/gui/MyStyledTextCtrl.h"
#include "scripteditor/gui/ScriptColours.h"
#include "scripteditor/gui/ScriptEditorFrame.h"
#include "tests/support/WTGuiTestUtil.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/settings.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ovk;

namespace {

wxString AppDir()
{
    const char* app = std::getenv("WT_APP_DIR");
    return app ? wxString::FromUTF8(app) : wxString(".");
}

double Contrast(const wxColour& a, const wxColour& b)
{
    return test::ContrastRatio(a.Red(), a.Green(), a.Blue(), b.Red(), b.Green(), b.Blue());
}

} // namespace

TEST(EditorColours, ScriptAndStateAreOnTheThemesPaperInColoursThatReadThere)
{
    WTTestHooks::Activate();
    auto* frame = new ScriptEditorFrame(DeviceData(), AppDir() + "/dist/kmxcommands.db",
                                        AppDir() + "/help/kmxsed_help_en.zip", AppDir() + "/dist/scripteditor.rsc",
                                        nullptr, "Script editor");
    frame->Show();
    test::PumpFor(30);
    wxStyledTextCtrl* script = frame->GetScriptControl();
    wxStyledTextCtrl* state = frame->GetStatePane();
    const wxColour paper = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const bool dark = paper.GetLuminance() < 0.5;
    EXPECT_EQ(IsDarkPaper(), std::getenv("GTK_THEME") != nullptr);
    for (wxStyledTextCtrl* control : {script, state}) {
        EXPECT_EQ(control->StyleGetBackground(wxSTC_STYLE_DEFAULT), paper);
        EXPECT_GE(Contrast(control->StyleGetForeground(wxSTC_STYLE_DEFAULT), paper), 7.0);
        EXPECT_GE(Contrast(control->StyleGetForeground(wxSTC_STYLE_LINENUMBER),
                           control->StyleGetBackground(wxSTC_STYLE_LINENUMBER)),
                  4.5);
    }
    // Every token on the paper. Under a light theme the tokens keep the colours the editor
    // always had (its orange variables among them, lighter than the rest); the dark set reads
    // as well as body text should.
    const char* const light[] = {"#808080", "#007F00", "#148989", "#404040", "#FF8501",
                                 "#00007F", "#000000", "#A020F0", "#B8860B", "#D40040"};
    for (int style = 0; style <= kScriptStyleCommand; ++style) {
        const wxColour fore = script->StyleGetForeground(style);
        EXPECT_EQ(script->StyleGetBackground(style), paper) << style;
        if (dark)
            EXPECT_GE(Contrast(fore, paper), 4.5) << style << " " << fore.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
        else
            EXPECT_EQ(fore.GetAsString(wxC2S_HTML_SYNTAX), light[style]) << style;
        EXPECT_TRUE(script->StyleGetBold(style));
    }
    EXPECT_TRUE(script->StyleGetUnderline(kScriptStyleCommand));
    for (int style : {int(kStateStyleText), int(kStateStyleError)})
        EXPECT_GE(Contrast(state->StyleGetForeground(style), paper), dark ? 4.5 : 3.0) << style;
    // A printed page is white: a dark theme's light tokens print black.
    EXPECT_EQ(script->GetPrintColourMode(), dark ? wxSTC_PRINT_BLACKONWHITE : wxSTC_PRINT_NORMAL);

    static_cast<MyStyledTextCtrl*>(script)->SetScriptText(
        "# the load\nif $p > 100 then\n  out = Utrms(1) * 2\nfi\nLOG \"x\"\n");
    frame->AppendState("script sent\n!error line 3\n");
    test::PumpFor(100);
    if (std::getenv("WT_SCREENSHOT_DIR")) {
        const char* language = std::getenv("WT_SCREENSHOT_LANG");
        test::CaptureWindow(frame, wxString("script_editor") + (dark ? "_dark" : "") +
                                       (language ? wxString("_") + language : wxString()));
    }
    script->SetSavePoint();
    frame->Destroy();
    test::PumpFor(20);
    WTTestHooks::Deactivate();
}
