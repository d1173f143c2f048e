#include "scripteditor/gui/ScriptColours.h"

#include "scripteditor/ScriptTokenizer.h"

#include <wx/settings.h>
#include <wx/stc/stc.h>

namespace ovk {

namespace {

// The token colours by script style 0..9 (other character, comment, number, none, variable,
// function, operator, keyword, word, script command), on a light and on a dark paper.
const char* const kLightTokens[] = {"#808080", "#007f00", "#148989", "#404040", "#ff8501",
                                    "#00007f", "#000000", "#a020f0", "#b8860b", "#d40040"};
const char* const kDarkTokens[] = {"#a8a8a8", "#72d072", "#4fd1d1", "#c8c8c8", "#ffa040",
                                   "#9cb4ff", "#eeeeec", "#d49cff", "#e6b84a", "#ff7094"};
constexpr int kTokenStyles = 10;

wxString Spec(const char* colour)
{
    return wxString("fore:") + colour + ",bold,face:Arial,size:12";
}

// The paper, the text on it and the margin.
void SetPaper(wxStyledTextCtrl& control, bool dark)
{
    const wxColour paper = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour theme = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    // The theme's text where it reads on the paper; otherwise black or a light grey.
    const wxColour text = dark ? (theme.GetLuminance() >= 0.5 ? theme : wxColour(238, 238, 236))
                               : (theme.GetLuminance() < 0.5 ? theme : *wxBLACK);
    control.StyleSetForeground(wxSTC_STYLE_DEFAULT, text);
    control.StyleSetBackground(wxSTC_STYLE_DEFAULT, paper);
    control.StyleClearAll();
    control.StyleSetForeground(wxSTC_STYLE_LINENUMBER, dark ? wxColour(176, 176, 176) : wxColour(64, 64, 64));
    control.StyleSetBackground(wxSTC_STYLE_LINENUMBER, dark ? wxColour(56, 56, 56) : wxColour(228, 228, 228));
    control.SetCaretForeground(text);
    control.SetSelBackground(true, dark ? wxColour(60, 90, 140) : wxColour(192, 208, 236));
    // Paper is white: a dark theme's light tokens would not read on it.
    control.SetPrintColourMode(dark ? wxSTC_PRINT_BLACKONWHITE : wxSTC_PRINT_NORMAL);
}

} // namespace

bool IsDarkPaper()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).GetLuminance() < 0.5;
}

void ApplyScriptColours(wxStyledTextCtrl& script, wxStyledTextCtrl& state)
{
    const bool dark = IsDarkPaper();
    SetPaper(script, dark);
    SetPaper(state, dark);
    const char* const* tokens = dark ? kDarkTokens : kLightTokens;
    for (int i = 0; i < kTokenStyles; ++i)
        script.StyleSetSpec(i, Spec(tokens[i]));
    script.StyleSetUnderline(kScriptStyleCommand, true);
    // The command help keeps its light yellow with dark text under every theme.
    script.CallTipSetBackground(wxColour(253, 253, 166));
    script.CallTipSetForeground(*wxBLACK);
    state.StyleSetSpec(kStateStyleText, Spec(dark ? "#72d072" : "#007f00"));
    state.StyleSetSpec(kStateStyleError, Spec(dark ? "#ff6b6b" : "#ff0000"));
}

} // namespace ovk
