/*
 * Collects row count, file size, start and duration of a recording once, in the constructor, and
 * shows them above a question with two buttons. The texts are kept as members, so they can be read
 * back without going through the controls. Choosing to view ends the dialog with its own return
 * code, while the other button uses the standard cancel handling of wxDialog.
 */
#include "recording/dialogs/WTPostRecDlg.h"

#include "core/WTRecordFile.h"

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace ovk {

namespace {

// The file's size from its end offset, 64-bit.
long long FileSize(const wxString& path)
{
    wxFFile f(path, "rb");
    // A file that cannot be opened counts as 0 bytes, so the dialog still appears.
    if (!f.IsOpened())
        return 0;
    return static_cast<long long>(f.Length());
}

} // namespace

WTPostRecDlg::WTPostRecDlg(wxWindow* parent, WTRecordFile* file)
    : wxDialog(parent, wxID_ANY, _("Recording finished"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      m_file(file)
{
    const bool values = file->GetType() == WTRecordFile::TypeValues;
    const int rows = file->GetRowCount();
    // Without a header the date falls back to time 0, the start of the Unix epoch.
    const wxDateTime headerDate(static_cast<time_t>(file->GetHeader() ? file->GetHeader()->GetDate() : 0));
    wxDateTime first = headerDate;
    wxDateTime last = wxDateTime::Now();
    // The row times replace the header date and the current time only as a pair. If either is
    // invalid both fallbacks stay, so the duration never mixes a row time with a fallback.
    if (values && rows > 0) {
        const wxDateTime a = file->GetRowTime(0);
        const wxDateTime b = file->GetRowTime(rows - 1);
        if (a.IsValid() && b.IsValid()) {
            first = a;
            last = b;
        }
    }
    // A negative count is shown as 0; cast straight to unsigned, -1 would appear as 4294967295.
    m_rowsText = wxString::Format("%u", static_cast<unsigned>(rows < 0 ? 0 : rows));
    m_sizeText = wxString::Format("%lld Bytes", FileSize(file->GetPath()));
    m_startText = first.Format("%c");
    // After %D the hours are those left over from whole days, so 90061 seconds give 1:01:01:01.
    m_durationText = (last - first).Format("%D:%H:%M:%S");

    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY, _("Statistics:"));
    title->SetFont(GetFont().Bold());
    box->Add(title, 0, wxALL, 5);
    auto* grid = new wxFlexGridSizer(2, 2, 5);
    auto addRow = [&](const wxString& label, const wxString& text) {
        grid->Add(new wxStaticText(this, wxID_ANY, label));
        auto* value = new wxStaticText(this, wxID_ANY, text);
        grid->Add(value);
        return value;
    };
    m_rows = addRow(_("Number of values:"), m_rowsText);
    m_size = addRow(_("Size of recording file:"), m_sizeText);
    m_start = addRow(_("Start time:"), m_startText);
    // Only a values recording gets this row. For other types m_duration stays null, although
    // m_durationText is filled.
    if (values)
        m_duration = addRow(_("Duration:"), m_durationText);
    box->Add(grid, 0, wxALL, 5);
    // The && binds tighter than the ?:, so the "no values" wording needs both a values recording
    // and no rows.
    m_questionText = values && rows <= 0 ? _("The recording holds no values, so there is nothing to export.\nDo you "
                                             "want to view it now?")
                                         : _("Do you want to view and export the recording now?");
    auto* question = new wxStaticText(this, wxID_ANY, m_questionText);
    question->SetFont(GetFont().Bold());
    box->Add(question, 0, wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* view = new wxButton(this, kViewRecording, _("View recording."));
    buttons->Add(view, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("View recording later.")), 0, wxALL, 5);
    box->Add(buttons, 0, wxALL, 5);
    SetSizerAndFit(box);
    view->Bind(wxEVT_BUTTON, &WTPostRecDlg::OnView, this);
}

void WTPostRecDlg::OnView(wxCommandEvent&)
{
    // EndModal may be called only while the dialog runs modally; otherwise just the return code is
    // stored for the caller to read.
    if (IsModal())
        EndModal(kViewRecording);
    else
        SetReturnCode(kViewRecording);
}

} // namespace ovk
