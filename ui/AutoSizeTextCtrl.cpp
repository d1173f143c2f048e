/*
 * A text control that derives its minimum width from its maximum text length, setting both
 * together.
 */
#include "ui/AutoSizeTextCtrl.h"

namespace ovk {

AutoSizeTextCtrl::AutoSizeTextCtrl(unsigned long maxLength, wxWindow* parent, wxWindowID id,
                                   const wxString& value, const wxPoint& pos, const wxSize& size,
                                   long style, const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style, validator, name)
{
    SetMaxLength(maxLength);
}

void AutoSizeTextCtrl::SetMaxLength(unsigned long len)
{
    wxTextCtrl::SetMaxLength(len);
    // One character of slack: at 8 pixels on average, a limit of 10 gives 88.
    SetMinSize(wxSize(AverageCharWidth(*this) * static_cast<int>(len + 1), wxDefaultCoord));
}

int AutoSizeTextCtrl::AverageCharWidth(const wxWindow& window)
{
    // Ten letters in the window's own font; the division rounds down.
    return window.GetTextExtent("ABCDEabcde").GetWidth() / 10;
}

} // namespace ovk
