#pragma once

#include <wx/string.h>

namespace ovk {

// A text from outside (the instrument, a file, a plug-in) made safe to put into the HTML of a
// message bubble or an HTML view: "&", "<", ">", '"' and "'" become entities, so the text
// shows as written and cannot add markup or links. Texts of our own that carry markup on
// purpose (a help link) are passed unescaped; only the outside parts go through here.
wxString HtmlEscape(const wxString& text);

// What such markup shows as plain text, for a place that draws text itself (the log window):
// tags are dropped, "<br>" and "<p>" become line feeds, entities become their characters. A
// "<" that opens no tag and an "&" that starts no entity stay as they are.
wxString HtmlToText(const wxString& markup);

} // namespace ovk
