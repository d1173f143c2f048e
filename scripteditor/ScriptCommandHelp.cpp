/*
 * Builds a command's call tip by joining its two texts and then substituting in the result.
 */
#include "scripteditor/ScriptCommandHelp.h"

#include <wx/intl.h>

namespace ovk {

wxString BuildCommandHelp(const wxString& abstract, const wxString& syntax)
{
    wxString text = abstract + "\n" + syntax;
    text.Replace("<br>", "\n");
    // The first placeholder found decides the note: a text with both CC and PC gets only the CC
    // note.
    if (text.Contains("<CC>"))
        text += "\n" + wxString(_("<CC> is calculated channel number!"));
    else if (text.Contains("<PC>"))
        text += "\n" + wxString(_("<PC> is physical channel number!"));
    else if (text.Contains("<AIC>"))
        text += "\n" + wxString(_("<AIC> is analog input number!"));
    text.Replace("Example", _("Example"));
    return text;
}

} // namespace ovk
