/*
 * Hands the engine's reports to a wxProgressDialog and the user's cancel back as false. A cancel
 * is final: from then on Update returns false without touching the dialog.
 */
#include "recording/dialogs/WTExportProgressDialog.h"

#include <wx/intl.h>
#include <wx/progdlg.h>

namespace ovk {

WTExportProgressDialog::WTExportProgressDialog()
    : m_dialog(std::make_unique<wxProgressDialog>(_("Exporting to file..."), _("Exporting..."), 100, nullptr,
                                                  wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH | wxPD_AUTO_HIDE))
{
}

WTExportProgressDialog::~WTExportProgressDialog() = default;

bool WTExportProgressDialog::Update(int percent, const wxString& message)
{
    if (m_cancelled)
        return false;
    // A non-empty message passes at once; a repeated 42 without one, 30 ms after the last redraw,
    // returns here.
    if (percent == m_lastPercent && message.empty() && m_sinceRedraw.Time() < kRedrawMs)
        return true;
    m_lastPercent = percent;
    m_sinceRedraw.Start();
    // A full gauge would end the dialog (auto hide) before the result is shown.
    m_cancelled = !m_dialog->Update(percent < 100 ? percent : 99, message);
    return !m_cancelled;
}

} // namespace ovk
