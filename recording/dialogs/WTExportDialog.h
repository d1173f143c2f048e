#pragma once

#include "core/WTRequest.h"

#include <wx/datetime.h>
#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxDateEvent;
class wxListBox;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace ovk {

class DateTimeCtrl;
class WTExportBase;
class WTExportProgress;
class WTRecordFile;

// Exports the recording the controller shows to CSV files: the user picks and orders the
// values (single orders of list values through the harmonic selection), the time or index
// range, every n-th row, the separators, the header lines and the splitting; "Export" asks
// for the file and runs the export engine with a progress dialog. One export per dialog.
class WTExportDialog : public wxDialog
{
public:
    // The configuration key of the folder the last export went to.
    static constexpr const char* kExportDirKey = "/paths/exportdir";
    // Beyond this many columns common spreadsheet programs do not read a table.
    static constexpr unsigned kSpreadsheetColumns = 256;

    using ProgressFactory = std::function<std::unique_ptr<WTExportProgress>()>;

    WTExportDialog(wxWindow* parent, WTRecordFile* record, wxWindowID id = wxID_ANY,
                   const wxString& title = wxString(), const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                   const wxString& name = "exportdialog");
    ~WTExportDialog() override;

    void OnAdd(wxCommandEvent& event);
    void OnAddAll(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnRemoveAll(wxCommandEvent& event);
    void OnFromChanged(wxDateEvent& event);
    void OnToChanged(wxDateEvent& event);
    void OnEveryNthCheck(wxCommandEvent& event);
    void OnSplitRowsCheck(wxCommandEvent& event);
    void OnSplitBytesCheck(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);

    wxString GetCsvSeparator() const;
    wxString GetDecimalSeparator() const;
    unsigned CountSelectedColumns() const;
    std::vector<int> BuildSelectedColumns() const;

    // Where the export reports its progress; the progress dialog unless a test puts a fake.
    void SetProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }

    // The result of the export "Export" ran (WTExportBase::Run, or 1 when none ran yet) and
    // the text the user was shown for it.
    int GetLastResult() const { return m_lastResult; }
    const wxString& GetLastMessage() const { return m_lastMessage; }

    const std::vector<WTRequest>& GetOffered() const { return m_offered; }
    const std::vector<WTRequest>& GetSelected() const { return m_selected; }
    wxListBox* GetOfferedList() const { return m_offeredList; }
    wxListBox* GetSelectedList() const { return m_selectedList; }
    wxStaticText* GetOfferedLabel() const { return m_offeredLabel; }
    wxStaticText* GetSelectedLabel() const { return m_selectedLabel; }
    DateTimeCtrl* GetFromCtrl() const { return m_fromTime; }
    DateTimeCtrl* GetToCtrl() const { return m_toTime; }
    wxSpinCtrl* GetSplitRowsCtrl() const { return m_splitRowsValue; }
    wxSpinCtrl* GetSplitBytesCtrl() const { return m_splitBytesValue; }

private:
    void CreateControls(const wxSize& size);
    void AddEntry(const WTRequest& entry);
    void UpdateSelectedLabel();
    void UpdateLineMinimum();
    void OnHeaderCheck(wxCommandEvent& event);
    void Finish(int result, const wxString& message);

    WTRecordFile* m_record;
    std::vector<WTRequest> m_offered;
    std::vector<WTRequest> m_selected;
    std::unique_ptr<WTExportBase> m_engine;
    ProgressFactory m_progressFactory;
    int m_lastResult = 1;
    wxString m_lastMessage;

    wxStaticText* m_offeredLabel = nullptr;
    wxStaticText* m_selectedLabel = nullptr;
    wxListBox* m_offeredList = nullptr;
    wxListBox* m_selectedList = nullptr;
    wxTextCtrl* m_comment = nullptr;
    DateTimeCtrl* m_fromTime = nullptr;
    DateTimeCtrl* m_toTime = nullptr;
    // The range controls' values as the dialog opened: the recording's first and last row.
    wxDateTime m_shownFrom;
    wxDateTime m_shownTo;
    wxSpinCtrl* m_startIdx = nullptr;
    wxSpinCtrl* m_stopIdx = nullptr;
    wxCheckBox* m_everyNth = nullptr;
    wxSpinCtrl* m_nthValue = nullptr;
    wxChoice* m_csvSeparator = nullptr;
    wxChoice* m_decimalSeparator = nullptr;
    wxCheckBox* m_writeDeviceInfo = nullptr;
    wxCheckBox* m_writeHeaders = nullptr;
    wxCheckBox* m_splitRows = nullptr;
    wxSpinCtrl* m_splitRowsValue = nullptr;
    wxCheckBox* m_splitBytes = nullptr;
    wxSpinCtrl* m_splitBytesValue = nullptr;
};

} // namespace ovk
