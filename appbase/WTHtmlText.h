#pragma once

#include <wx/string.h>

namespace ovk {

// A text from outside (the instrument, a file, a plug-in) made safe to put into the HTML of a
// message bubble or an HTML view: "&", "<", ">", '"' and "'" become entities, so the text
// shows as written and cannot add markup or links. Texts of our own that carry markup on
// purpose (a help link) are passed unescaped; only the outside parts go through here.
wxString HtmlEscape(const wxString& text);

} // namespace ovk
