#pragma once

#include <wx/dialog.h>

class wxStaticText;

namespace ovk {

class WTRecordFile;

// "Recording finished": the statistics of the file just written and the offer to view it.
// "View recording." ends the dialog with kViewRecording. A values recording without a row
// (an event recording whose start never fired) is offered for viewing only: there is nothing
// to export, and the question says so.
class WTPostRecDlg : public wxDialog
{
public:
    static constexpr int kViewRecording = 5100;

    WTPostRecDlg(wxWindow* parent, WTRecordFile* file);

    const wxString& GetRowsText() const { return m_rowsText; }
    const wxString& GetSizeText() const { return m_sizeText; }
    const wxString& GetStartText() const { return m_startText; }
    const wxString& GetDurationText() const { return m_durationText; }
    const wxString& GetQuestionText() const { return m_questionText; }

private:
    void OnView(wxCommandEvent& event);

    wxStaticText* m_rows = nullptr;
    wxStaticText* m_size = nullptr;
    wxStaticText* m_start = nullptr;
    wxStaticText* m_duration = nullptr;
    WTRecordFile* m_file;
    wxString m_rowsText, m_sizeText, m_startText, m_durationText, m_questionText;
};

} // namespace ovk
