#pragma once

#include "core/WTRequest.h"

#include <wx/dialog.h>

#include <vector>

class wxListCtrl;
class wxTextCtrl;

namespace ovk {

// "Start recording mode": the values that will be recorded, a comment for the recording's
// header and the choice of the recording file. OK only once a file was chosen.
class WTRecDlg : public wxDialog
{
public:
    // The comment's length limit (also for text pasted or set by the program).
    static constexpr size_t kMaxComment = 1000;
    // The value list grows to show this many rows; more scroll.
    static constexpr int kShownValueRows = 10;

    // `requests`: the requests of the controller's request blocks, one line each.
    WTRecDlg(wxWindow* controller, const std::vector<WTRequest>& requests);

    const wxString& GetFileName() const { return m_fileName; }
    wxString GetComment() const;

    wxListCtrl* GetValueList() const { return m_values; }
    wxTextCtrl* GetCommentCtrl() const { return m_comment; }

private:
    void CreateControls();
    void FillValues(const std::vector<WTRequest>& requests);
    void OnOk(wxCommandEvent& event);
    void OnCommentText(wxCommandEvent& event);

    wxWindow* m_controller;
    wxListCtrl* m_values = nullptr;
    wxString m_fileName;
    wxTextCtrl* m_comment = nullptr;
};

} // namespace ovk
