#pragma once

#include "recording/export/WTExportProgress.h"

#include <wx/stopwatch.h>

#include <memory>

class wxProgressDialog;

namespace ovk {

// The export's progress in the toolkit's progress dialog ("Exporting to file...") with its
// cancel button. The engine reports every row; the window is redrawn only when the
// percentage moves or some time has passed, so that a long export is not slowed down by it.
class WTExportProgressDialog : public WTExportProgress
{
public:
    // How often an unchanged percentage still lets the dialog see a press of its button.
    static constexpr long kRedrawMs = 100;

    WTExportProgressDialog();
    ~WTExportProgressDialog() override;

    bool Update(int percent, const wxString& message) override;

private:
    std::unique_ptr<wxProgressDialog> m_dialog;
    wxStopWatch m_sinceRedraw;
    int m_lastPercent = -1;
    bool m_cancelled = false;
};

} // namespace ovk
