#include "recording/dialogs/WTRecDlg.h"

#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"
#include "core/WTXmlValue.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace ovk {

WTRecDlg::WTRecDlg(wxWindow* controller, const std::vector<WTRequest>& requests)
    : wxDialog(controller, wxID_ANY, _("Start recording mode")), m_controller(controller)
{
    CreateControls();
    FillValues(requests);
}

void WTRecDlg::CreateControls()
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_ANY, _("Start recording mode"));
    heading->SetFont(wxFont(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    box->Add(heading, 0, wxALL, 5);
    m_values = new wxListCtrl(this, 1001, wxDefaultPosition, wxSize(160, 120), wxLC_REPORT, wxDefaultValidator,
                              "values");
    m_values->AppendColumn(_("Value name"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
    m_values->AppendColumn(_("Number of values"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
    box->Add(m_values, 0, wxALL | wxEXPAND, 5);
    box->Add(new wxStaticText(this, wxID_ANY, _("Comment")), 0, wxALL, 5);
    m_comment = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(300, 150), wxTE_MULTILINE,
                               wxDefaultValidator, "comment");
    box->Add(m_comment, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, _("Ok"));
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALL, 5);
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizerAndFit(box);

    ok->Bind(wxEVT_BUTTON, &WTRecDlg::OnOk, this);
    // A multi-line GTK text control has no length limit of its own.
    m_comment->Bind(wxEVT_TEXT, &WTRecDlg::OnCommentText, this);
}

void WTRecDlg::FillValues(const std::vector<WTRequest>& requests)
{
    for (const WTRequest& r : requests) {
        const long line = m_values->InsertItem(m_values->GetItemCount(), r.GetName());
        m_values->SetItem(line, 1, wxString::Format("%u", static_cast<unsigned>(r.GetValueCount())));
    }
    // The heading's width, or the longest name's where that is wider.
    if (!requests.empty())
        m_values->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    // The list's first size holds the heading and about four rows: a fifth value would lie
    // below its edge with nothing to say it is there. It grows to show every row up to
    // kShownValueRows; a longer list scrolls.
    wxRect first;
    if (requests.empty() || !m_values->GetItemRect(0, first))
        return;
    const int rows = std::min<int>(static_cast<int>(requests.size()), kShownValueRows);
    const int frame = m_values->GetSize().y - m_values->GetClientSize().y;
    const int height = std::max(first.y, 0) + rows * first.height + frame + first.height / 2;
    if (height > m_values->GetMinSize().y) {
        m_values->SetMinSize(wxSize(m_values->GetMinSize().x, height));
        GetSizer()->SetSizeHints(this);
        Fit();
    }
}

wxString WTRecDlg::GetComment() const
{
    return m_comment->GetValue();
}

void WTRecDlg::OnCommentText(wxCommandEvent&)
{
    const wxString text = m_comment->GetValue();
    if (text.length() > kMaxComment) {
        m_comment->ChangeValue(text.Left(kMaxComment));
        m_comment->SetInsertionPointEnd();
    }
}

void WTRecDlg::OnOk(wxCommandEvent&)
{
    // The recording's header is ISO-8859-1 by its file format: before a file is chosen the
    // user hears which characters it cannot keep and may change the comment first.
    const wxString unkept = Latin1Unkept(GetComment());
    if (!unkept.empty() &&
        WTMessageBox(wxString::Format(_("A recording file cannot keep these characters of the comment: %s\nThey "
                                        "would be stored as \"?\". Record with them as \"?\"? Choose No to "
                                        "change the comment."),
                                      unkept),
                     _("Start recording mode"), wxYES_NO | wxICON_WARNING, this) != wxYES) {
        m_comment->SetFocus();
        return;
    }
    // Recordings go where the last one went (or was opened from); the first one to the user's
    // documents, never into the program's own folder.
    wxString path = WTFileSelector(nullptr, _("Please select a filename for the record file"),
                                   WTStartFolder(kRecordFolderKey), wxString(),
                                   _("KMX recording") + " (*.wtr)|*.wtr", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) {
        m_fileName.clear();
        return;
    }
    // The default extension: a name typed without one becomes a ".wtr" file.
    if (wxFileName(path).GetExt().empty())
        path += ".wtr";
    m_fileName = path;
    WTRememberFolder(kRecordFolderKey, path);
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

} // namespace ovk
