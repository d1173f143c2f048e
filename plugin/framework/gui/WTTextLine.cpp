#include "plugin/framework/gui/WTTextLine.h"

#include <wx/dc.h>
#include <wx/graphics.h>

namespace ovk {

void WTDrawTextLine(wxDC& dc, const wxString& text, int x, int y)
{
    // With a transparent background the device context hands a one-line text to its graphics
    // context unchanged; anything else (a text background, another logical function, several
    // lines) goes the device context's own way.
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (gc && !text.empty() && text.Find('\n') == wxNOT_FOUND && dc.GetBackgroundMode() == wxBRUSHSTYLE_TRANSPARENT &&
        dc.GetLogicalFunction() == wxCOPY)
        gc->DrawText(text, x, y);
    else
        dc.DrawText(text, x, y);
}

} // namespace ovk
