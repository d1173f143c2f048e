#pragma once

class wxStyledTextCtrl;

namespace ovk {

// The colours of the script control and the state pane under the running theme: the theme's
// paper and text, with the token colours in tones that read on it (the darker set on a light
// paper, a lighter one on a dark paper). Sets every colour the controls draw with, so that no
// text takes the theme's colour on a paper of its own. Call again when the theme changes.
void ApplyScriptColours(wxStyledTextCtrl& script, wxStyledTextCtrl& state);

// Whether the theme's paper for text is dark.
bool IsDarkPaper();

} // namespace ovk
