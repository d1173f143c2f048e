#pragma once

#include "instrument/io/DeviceData.h"

#include <wx/dialog.h>

namespace ovk {

class KMXInfoPanel;

// The device information dialog: the information page and an OK button.
class KMXInfoDialog : public wxDialog
{
public:
    KMXInfoDialog(const DeviceData& device, const wxString& archive, wxWindow* parent, wxWindowID id,
                  const wxString& title, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, const wxString& name = "kmxinfodialog");

    KMXInfoPanel* GetPanel() const { return m_panel; }

private:
    KMXInfoPanel* m_panel = nullptr;
};

} // namespace ovk
