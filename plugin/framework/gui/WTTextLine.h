#pragma once

#include <wx/string.h>

class wxDC;

namespace ovk {

// One line of text drawn as wxDC::DrawText draws it, without the second layout the device
// context makes only to note the text's bounding box (which neither the display nor the
// table uses): that layout was half the cost of every line drawn.
void WTDrawTextLine(wxDC& dc, const wxString& text, int x, int y);

} // namespace ovk
