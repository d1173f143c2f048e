#pragma once

#include <wx/textctrl.h>

namespace ovk {

// A text control whose minimum width follows its maximum length: room for n + 1 average
// characters of its font ("ABCDEabcde" / 10) inside the native frame, the height left to the
// toolkit.
class AutoSizeTextCtrl : public wxTextCtrl
{
public:
    AutoSizeTextCtrl(unsigned long maxLength, wxWindow* parent, wxWindowID id,
                     const wxString& value = wxString(), const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator,
                     const wxString& name = wxTextCtrlNameStr);

    // The user cannot type beyond `len` characters (on GTK, text set by the program is cut to
    // it as well).
    void SetMaxLength(unsigned long len) override;

    // The width per character that the sizing uses, for the panels that size their
    // neighbours alike.
    static int AverageCharWidth(const wxWindow& window);
};

} // namespace ovk
