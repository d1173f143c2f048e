#pragma once

#include <wx/string.h>

namespace ovk {

// Where the export engine reports how far it is and learns that the user cancelled: the
// export dialog puts its progress dialog behind it, tests a fake. Update is called once per
// exported row, so an implementation should be cheap (a window should redraw only when the
// percentage changes or some time has passed).
class WTExportProgress
{
public:
    virtual ~WTExportProgress() = default;
    // percent 0 to 100; false when the user cancelled.
    virtual bool Update(int percent, const wxString& message) = 0;
};

} // namespace ovk
