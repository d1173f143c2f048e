#include "ui/datetime/AutoSizeTextCtrl.h"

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
    // The room for the characters, plus the frame and padding the native entry draws around
    // them (large on GTK), so that the last character is not cut off.
    const int text = AverageCharWidth(*this) * static_cast<int>(len + 1);
    SetMinSize(wxSize(GetSizeFromTextSize(text).GetWidth(), wxDefaultCoord));
}

int AutoSizeTextCtrl::AverageCharWidth(const wxWindow& window)
{
    return window.GetTextExtent("ABCDEabcde").GetWidth() / 10;
}

} // namespace ovk
