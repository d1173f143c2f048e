#pragma once

#include <wx/html/helpctrl.h>

namespace ovk {

// The help book's window, its notebook pages laid out before it is first shown: the toolkit
// otherwise draws their trees and lists at their creation sizes, too small for a scrollbar.
class KmxsedHelpController : public wxHtmlHelpController
{
public:
    using wxHtmlHelpController::wxHtmlHelpController;

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override;
};

} // namespace ovk
