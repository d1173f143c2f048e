/*
 * Lets the user pick columns, a range, separators and a target file for one recording, and writes
 * it as CSV through an export engine created for the recording's type. The constructor collects
 * the offered entries, with a timestamp in front where one applies, and selects them all.
 * m_selected and the right-hand list box run in parallel row by row, and BuildSelectedColumns
 * turns the entries into column numbers. OnExport checks the choices, sets up the engine, runs it
 * with a progress object and records the outcome through Finish. A type without an engine leaves
 * m_engine empty, and its export is refused.
 */
#include "recording/dialogs/WTExportDialog.h"

#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "recording/export/WTExportBase.h"
#include "recording/export/WTExportContOn.h"
#include "recording/dialogs/WTExportProgressDialog.h"
#include "recording/export/WTExportSettings.h"
#include "recording/dialogs/WTHarmExportSelectionDialog.h"
#include "recording/dialogs/WTPanelDialog.h"
#include "ui/datetime/DateTimeCtrl.h"
#include "ui/datetime/TimeTextCtrl.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <tinyxml.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/dateevt.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>

namespace ovk {

namespace {

// Marks the timestamp entry, which is not one of the recorded requests; the code recognises it by
// this string wherever it needs other treatment.
constexpr const char* kTimestampRequest = "TIMESTAMP";
constexpr const char* kTimeFormat = "%d.%m.%y, %H:%M:%S";
constexpr int kSplitMax = 10000000;

// Explicit ids let the dialog bind to the date events of the two range controls and to no others.
const int kFromId = wxWindow::NewControlId();
const int kToId = wxWindow::NewControlId();

// Engine indices are unsigned while spin controls take int. A value above INT_MAX is capped there
// instead of turning negative.
int ToSpin(unsigned value)
{
    return static_cast<int>(std::min<unsigned>(value, INT_MAX));
}

} // namespace

// The recording is read here at once and again on export, so it must not be null and has to
// outlive the dialog, which does not own it.
WTExportDialog::WTExportDialog(wxWindow* parent, WTRecordFile* record, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name), m_record(record)
{
    // The engine returned by Create is owned by m_engine from here on. It may be null, which the
    // rest of the dialog has to allow for.
    m_engine.reset(WTExportBase::Create(record->GetType()));
    if (m_engine)
        m_engine->Open(record->GetPath());

    const std::vector<WTRequest>& requests = record->GetRequests();
    // The timestamp entry is made from a copy of the first request, so a recording without
    // requests gets none; neither does a spectrum.
    if (record->GetType() != WTRecordFile::TypeSpectrum && !requests.empty()) {
        WTRequest stamp = requests.front();
        stamp.SetValue(WTExportBase::kTimestampTitle);
        stamp.SetRequestString(kTimestampRequest);
        stamp.SetDatatype(1);
        stamp.SetChannel(-1);
        stamp.SetRange(-1, -1);
        m_offered.push_back(stamp);
    }
    // The timestamp, if there is one, stays at index 0, where CreateControls looks for it.
    m_offered.insert(m_offered.end(), requests.begin(), requests.end());

    // The controls have to exist before OnAddAll, which fills the right-hand list box and its
    // label.
    CreateControls(size);
    // OnAddAll does not read its event, so an empty one will do.
    wxCommandEvent none;
    OnAddAll(none);
}

// Defined here, where the engine's full type is included, so that m_engine can delete it.
WTExportDialog::~WTExportDialog() = default;

void WTExportDialog::CreateControls(const wxSize& size)
{
    const bool values = m_record->GetType() == WTRecordFile::TypeValues;
    const int rows = m_record->GetRowCount();
    const WTRecordHeaderBase* header = m_record->GetHeader();
    // Without a header the date falls back to time 0, the start of the Unix epoch.
    const wxDateTime recorded(static_cast<time_t>(header ? header->GetDate() : 0));
    // A recording without rows has no row times; its header's date stands for both ends.
    const wxDateTime start = rows > 0 ? m_record->GetRowTime(0) : recorded;
    const wxDateTime end = rows > 0 ? m_record->GetRowTime(rows - 1) : recorded;

    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(400, 500));
    auto* box = new wxBoxSizer(wxVERTICAL);

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    const bool stamped = !m_offered.empty() && m_offered.front().GetRequestString() == kTimestampRequest;
    // The label counts columns, not rows of the list, since an entry can cover several columns.
    // The recording's own count does not include the timestamp, hence the extra one.
    const int offeredColumns = m_record->GetColumnCount() + (stamped ? 1 : 0);
    m_offeredLabel = new wxStaticText(panel, wxID_ANY, _("Recorded values") + wxString::Format(" (%d)", offeredColumns));
    left->Add(m_offeredLabel, 0, wxALL, 5);
    m_offeredList = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 200), 0, nullptr, wxLB_SINGLE,
                                  wxDefaultValidator, "recordedvalues");
    // List rows and m_offered share their indices; OnAdd depends on that.
    for (std::size_t i = 0; i < m_offered.size(); ++i)
        m_offeredList->Append(stamped && i == 0 ? wxString(WTExportBase::kTimestampTitle) : m_offered[i].GetName());
    left->Add(m_offeredList, 1, wxALL | wxEXPAND, 5);
    lists->Add(left, 1, wxEXPAND);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto* addAll = new wxButton(panel, wxID_ANY, _("Add all >>"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "addall");
    auto* add = new wxButton(panel, wxID_ANY, _("Add >>"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             "add");
    auto* remove = new wxButton(panel, wxID_ANY, _("<< Remove"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "remove");
    auto* removeAll = new wxButton(panel, wxID_ANY, _("<< Remove all"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "removeall");
    middle->AddStretchSpacer();
    for (wxButton* b : {addAll, add, remove, removeAll})
        middle->Add(b, 0, wxALL | wxEXPAND, 5);
    middle->AddStretchSpacer();
    lists->Add(middle, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    m_selectedLabel = new wxStaticText(panel, wxID_ANY, _("Selected values"));
    right->Add(m_selectedLabel, 0, wxALL, 5);
    m_selectedList = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 200), 0, nullptr, wxLB_SINGLE,
                                   wxDefaultValidator, "selectedvalues");
    right->Add(m_selectedList, 1, wxALL | wxEXPAND, 5);
    lists->Add(right, 1, wxEXPAND);
    box->Add(lists, 1, wxEXPAND);

    box->Add(new wxStaticText(panel, wxID_ANY, _("Filename") + ": " + m_record->GetPath()), 0, wxALL, 5);
    m_comment = new wxTextCtrl(panel, wxID_ANY, header ? header->GetComment() : wxString(), wxDefaultPosition,
                               wxSize(-1, 80), wxTE_MULTILINE, wxDefaultValidator, "comment");
    box->Add(m_comment, 0, wxALL | wxEXPAND, 5);

    // Only a recording of values shows row times for both ends; the other kinds show the single
    // date from the header.
    if (values) {
        box->Add(new wxStaticText(panel, wxID_ANY, _("Start time of recorded values: ") + start.Format(kTimeFormat)),
                 0, wxLEFT | wxRIGHT, 5);
        box->Add(new wxStaticText(panel, wxID_ANY, _("End time of recorded values: ") + end.Format(kTimeFormat)), 0,
                 wxLEFT | wxRIGHT, 5);
    } else {
        box->Add(new wxStaticText(panel, wxID_ANY, _("Date and time of recording: ") + recorded.Format(kTimeFormat)),
                 0, wxLEFT | wxRIGHT, 5);
    }

    auto* range = new wxBoxSizer(wxHORIZONTAL);
    const int first = m_engine ? ToSpin(m_engine->GetFirstIndex()) : 0;
    // An empty recording has no last row to ask the engine for, so the range collapses to 0, as it
    // does without an engine.
    const int last = m_engine && rows > 0 ? ToSpin(m_engine->GetLastIndex()) : 0;
    // Builds one end of the range. It sets either the time control or the index control through
    // its reference and leaves the other pointer untouched, so later code can tell by the pointers
    // which kind of range it has.
    auto addEnd = [&](const wxString& label, DateTimeCtrl*& time, const wxDateTime& at, int id, wxSpinCtrl*& index,
                      int value, const char* name) {
        range->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        wxWindow* control = nullptr;
        if (values)
            // With the milliseconds: the rows lie closer than a second, and a range end
            // whose milliseconds were hidden would not be the time shown.
            control = time = new DateTimeCtrl(panel, at, start, end, id, wxDefaultPosition, wxDefaultSize,
                                              wxTAB_TRAVERSAL, "datetimectrl", TimeTextCtrl::kMilliseconds);
        else
            control = index = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                             wxSP_ARROW_KEYS, first, last, value, name);
        range->Add(control, 0, wxALL, 5);
    };
    // Both ends start with the full extent as their limits; OnFromChanged and OnToChanged narrow
    // the time controls later.
    addEnd(_("Export from: "), m_fromTime, start, kFromId, m_startIdx, first, "startidxctrl");
    addEnd(_("Export to: "), m_toTime, end, kToId, m_stopIdx, last, "stopidxctrl");
    if (m_fromTime && m_toTime) {
        // Read back from the controls, not copied from start and end. If a control alters the
        // value it is given, OnExport still sees an untouched range as equal.
        m_shownFrom = m_fromTime->GetValue();
        m_shownTo = m_toTime->GetValue();
    }
    box->Add(range, 0);

    auto* nth = new wxBoxSizer(wxHORIZONTAL);
    m_everyNth = new wxCheckBox(panel, wxID_ANY, _("export only every"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "everynth");
    nth->Add(m_everyNth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_nthValue = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                10000, 1, "nthvaluectrl");
    // The number can be edited only while its box is checked; see OnEveryNthCheck.
    m_nthValue->Disable();
    nth->Add(m_nthValue, 0, wxALL, 5);
    nth->Add(new wxStaticText(panel, wxID_ANY, _("th value")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    box->Add(nth, 0);

    auto* separators = new wxBoxSizer(wxHORIZONTAL);
    separators->Add(new wxStaticText(panel, wxID_ANY, _("CSV separator") + ": "), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                    5);
    // GetCsvSeparator translates the selected index, so the order here and the cases there must
    // change together.
    const wxString csvChoices[] = {_("comma"), _("semicolon"), _("tabulator"), _("space")};
    m_csvSeparator = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, csvChoices, 0,
                                  wxDefaultValidator, "csvseparator");
    // Semicolon goes with the decimal comma selected below; OnExport refuses two identical
    // separators.
    m_csvSeparator->SetSelection(1);
    separators->Add(m_csvSeparator, 0, wxALL, 5);
    separators->Add(new wxStaticText(panel, wxID_ANY, _("Decimal separator") + ": "), 0,
                    wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Index 1 has to remain the comma, as GetDecimalSeparator tests for it.
    const wxString decimalChoices[] = {_("period"), _("comma")};
    m_decimalSeparator = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, decimalChoices, 0,
                                      wxDefaultValidator, "decimalseparator");
    m_decimalSeparator->SetSelection(1);
    separators->Add(m_decimalSeparator, 0, wxALL, 5);
    box->Add(separators, 0);

    m_writeDeviceInfo = new wxCheckBox(panel, wxID_ANY, _("Write device info to file"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "writedeviceinfo");
    m_writeDeviceInfo->SetValue(true);
    box->Add(m_writeDeviceInfo, 0, wxALL, 5);
    m_writeHeaders = new wxCheckBox(panel, wxID_ANY, _("Write header names to file"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "writeheaders");
    m_writeHeaders->SetValue(true);
    box->Add(m_writeHeaders, 0, wxALL, 5);

    // The width of ten letters plus 40 per cent, in whole pixels: 70 become 98.
    const wxSize splitSize(GetTextExtent("ABCDEabcde").GetWidth() * 14 / 10, -1);
    auto* splitRows = new wxBoxSizer(wxHORIZONTAL);
    m_splitRows = new wxCheckBox(panel, wxID_ANY, _("Split at number of lines:"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "splitrows");
    splitRows->Add(m_splitRows, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_splitRowsValue = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                      kSplitMax, 65500, "splitrowsvalue");
    // Takes the wider of the text estimate and the control's own best size, so neither a narrow
    // font nor a narrow default cuts the number off.
    m_splitRowsValue->SetMinSize(wxSize(std::max(splitSize.GetWidth(), m_splitRowsValue->GetBestSize().GetWidth()), -1));
    m_splitRowsValue->Disable();
    splitRows->Add(m_splitRowsValue, 0, wxALL, 5);
    box->Add(splitRows, 0);

    auto* splitBytes = new wxBoxSizer(wxHORIZONTAL);
    m_splitBytes = new wxCheckBox(panel, wxID_ANY, _("Split at filesize of:"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "splitbytes");
    splitBytes->Add(m_splitBytes, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_splitBytesValue = new wxSpinCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                       static_cast<int>(exportsettings::kMaxFileSizeKilobytes), 1024,
                                       "splitbytesvalue");
    // Same minimum width as the line count above, so the two fields match.
    m_splitBytesValue->SetMinSize(m_splitRowsValue->GetMinSize());
    m_splitBytesValue->Disable();
    splitBytes->Add(m_splitBytesValue, 0, wxALL, 5);
    splitBytes->Add(new wxStaticText(panel, wxID_ANY, _(" Kilobytes")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    box->Add(splitBytes, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* exportButton = new wxButton(panel, wxID_ANY, _("Export"), wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "export");
    exportButton->SetToolTip(_("Export the recording with the settings from above"));
    // No handler is bound to this button: wxDialog itself ends the dialog on wxID_CANCEL.
    auto* cancel = new wxButton(panel, wxID_CANCEL, _("Cancel"));
    cancel->SetToolTip(_("Close this window without exporting"));
    buttons->Add(exportButton, 0, wxALL, 5);
    buttons->Add(cancel, 0, wxALL, 5);
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    PutPanel(*this, panel, box, size);
    // The line count was created with a minimum of 1. The real minimum depends on the two header
    // boxes, which have their first values by now.
    UpdateLineMinimum();

    addAll->Bind(wxEVT_BUTTON, &WTExportDialog::OnAddAll, this);
    add->Bind(wxEVT_BUTTON, &WTExportDialog::OnAdd, this);
    remove->Bind(wxEVT_BUTTON, &WTExportDialog::OnRemove, this);
    removeAll->Bind(wxEVT_BUTTON, &WTExportDialog::OnRemoveAll, this);
    // A double click does the same as the button, because the handlers read the list's selection
    // and not the event.
    m_offeredList->Bind(wxEVT_LISTBOX_DCLICK, &WTExportDialog::OnAdd, this);
    m_selectedList->Bind(wxEVT_LISTBOX_DCLICK, &WTExportDialog::OnRemove, this);
    m_everyNth->Bind(wxEVT_CHECKBOX, &WTExportDialog::OnEveryNthCheck, this);
    m_splitRows->Bind(wxEVT_CHECKBOX, &WTExportDialog::OnSplitRowsCheck, this);
    m_splitBytes->Bind(wxEVT_CHECKBOX, &WTExportDialog::OnSplitBytesCheck, this);
    m_writeDeviceInfo->Bind(wxEVT_CHECKBOX, &WTExportDialog::OnHeaderCheck, this);
    m_writeHeaders->Bind(wxEVT_CHECKBOX, &WTExportDialog::OnHeaderCheck, this);
    exportButton->Bind(wxEVT_BUTTON, &WTExportDialog::OnExport, this);
    // The pickers inside each control send date events of their own; only the controls'
    // combined values count.
    Bind(wxEVT_DATE_CHANGED, &WTExportDialog::OnFromChanged, this, kFromId);
    Bind(wxEVT_DATE_CHANGED, &WTExportDialog::OnToChanged, this, kToId);
}

// Extends m_selected and the list box together. Additions have to go through here, or the row
// numbers OnRemove uses would no longer fit both. Duplicates are not filtered: an entry added
// twice is exported as two sets of columns.
void WTExportDialog::AddEntry(const WTRequest& entry)
{
    m_selected.push_back(entry);
    m_selectedList->Append(entry.GetRequestString() == kTimestampRequest ? wxString(WTExportBase::kTimestampTitle)
                                                                         : entry.GetName());
}

void WTExportDialog::UpdateSelectedLabel()
{
    // Counts columns like the label on the left, so a list value adds all its elements to the
    // number.
    m_selectedLabel->SetLabel(_("Selected values") + wxString::Format(" (%u)", CountSelectedColumns()));
}

void WTExportDialog::UpdateLineMinimum()
{
    // Fewer lines than the header block and one row would leave no room for data.
    const int minimum = static_cast<int>(
        exportsettings::MinimumLinesPerFile(m_writeDeviceInfo->GetValue(), m_writeHeaders->GetValue()));
    m_splitRowsValue->SetRange(minimum, kSplitMax);
    // With a minimum of 12, a value of 5 is raised to 12 and 65500 stays. Unchecking a header box
    // lowers the minimum but leaves the value as it is.
    if (m_splitRowsValue->GetValue() < minimum)
        m_splitRowsValue->SetValue(minimum);
}

void WTExportDialog::OnAdd(wxCommandEvent&)
{
    const int a = m_offeredList->GetSelection();
    if (a != wxNOT_FOUND && static_cast<std::size_t>(a) < m_offered.size()) {
        const WTRequest entry = m_offered[static_cast<std::size_t>(a)];
        // The timestamp goes in directly whatever its value count says, and so does a single
        // value. An entry with several values first asks which of them to take.
        if (entry.GetRequestString() == kTimestampRequest || entry.GetValueCount() <= 1) {
            AddEntry(entry);
        } else {
            WTHarmExportSelectionDialog choose(entry, nullptr, wxID_ANY, _("Select harmonics to export"),
                                               wxDefaultPosition, wxDefaultSize,
                                               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
            // Leaving the selection dialog in any other way adds nothing.
            if (WTShowModal(choose) == wxID_OK)
                for (const WTRequest& r : choose.GetSelectedRequests())
                    AddEntry(r);
        }
    }
    UpdateSelectedLabel();
}

// Appends to what is already selected, so a second press doubles the entries. List values go in
// whole, without the question OnAdd asks.
void WTExportDialog::OnAddAll(wxCommandEvent&)
{
    for (const WTRequest& entry : m_offered)
        AddEntry(entry);
    UpdateSelectedLabel();
}

void WTExportDialog::OnRemove(wxCommandEvent&)
{
    const int s = m_selectedList->GetSelection();
    // One index removes the entry from both containers, which keeps the rows in step. With no
    // selection nothing is removed.
    if (s != wxNOT_FOUND && static_cast<std::size_t>(s) < m_selected.size()) {
        m_selected.erase(m_selected.begin() + s);
        m_selectedList->Delete(static_cast<unsigned>(s));
    }
    UpdateSelectedLabel();
}

// The offered entries are not touched and can be added again.
void WTExportDialog::OnRemoveAll(wxCommandEvent&)
{
    m_selected.clear();
    m_selectedList->Clear();
    UpdateSelectedLabel();
}

// The chosen start becomes the lower limit of the end, so the range cannot be turned round; the
// end keeps its upper limit. With a start of 10:05 the end can be set from 10:05 up to the end of
// the recording.
void WTExportDialog::OnFromChanged(wxDateEvent&)
{
    if (m_fromTime && m_toTime)
        m_toTime->SetRange(m_fromTime->GetValue(), m_toTime->GetRangeEnd());
}

// The mirror image: the chosen end becomes the upper limit of the start, whose lower limit stays.
void WTExportDialog::OnToChanged(wxDateEvent&)
{
    if (m_fromTime && m_toTime)
        m_fromTime->SetRange(m_fromTime->GetRangeStart(), m_toTime->GetValue());
}

// A disabled field keeps its number. OnExport goes by the check box, so the number has no effect
// while the box is unchecked.
void WTExportDialog::OnEveryNthCheck(wxCommandEvent&)
{
    m_nthValue->Enable(m_everyNth->GetValue());
}

void WTExportDialog::OnSplitRowsCheck(wxCommandEvent&)
{
    m_splitRowsValue->Enable(m_splitRows->GetValue());
}

// Independent of the line split: with both boxes checked, both limits are passed to the export.
void WTExportDialog::OnSplitBytesCheck(wxCommandEvent&)
{
    m_splitBytesValue->Enable(m_splitBytes->GetValue());
}

// Either header box changes how many lines the head of a file takes, and with it the smallest
// useful split.
void WTExportDialog::OnHeaderCheck(wxCommandEvent&)
{
    UpdateLineMinimum();
}

wxString WTExportDialog::GetCsvSeparator() const
{
    switch (m_csvSeparator->GetSelection()) {
    case 1: return ";";
    case 2: return "\t";
    case 3: return " ";
    // Covers index 0, the comma, and also the case that nothing is selected.
    default: return ",";
    }
}

wxString WTExportDialog::GetDecimalSeparator() const
{
    return m_decimalSeparator->GetSelection() == 1 ? "," : ".";
}

unsigned WTExportDialog::CountSelectedColumns() const
{
    unsigned n = 0;
    // A negative value count is taken as 0; cast to unsigned it would become a huge number. Counts
    // of 1, 1 and 50 give 52.
    for (const WTRequest& r : m_selected)
        n += static_cast<unsigned>(std::max(r.GetValueCount(), 0));
    return n;
}

// Returns column numbers in the order of the selection, which need not be the order in the
// recording.
std::vector<int> WTExportDialog::BuildSelectedColumns() const
{
    std::vector<int> columns;
    const WTRecordHeaderBase* header = m_record->GetHeader();
    for (const WTRequest& entry : m_selected) {
        if (entry.GetRequestString() == kTimestampRequest) {
            // Column -1 stands for the timestamp, which has no column of its own in the recording.
            columns.push_back(-1);
            continue;
        }
        // An entry the header does not know yields no column, and without a header that holds for
        // all but the timestamp.
        const int c = header ? header->GetColumnOf(entry) : -1;
        if (c < 0)
            continue;
        // The values of an entry lie in consecutive columns: an entry of 3 values at column 7
        // gives 7, 8 and 9.
        for (int i = 0; i < entry.GetValueCount(); ++i)
            columns.push_back(c + i);
    }
    return columns;
}

// Records the outcome and, under test, reports the code and the message on separate lines. It does
// not close the dialog; OnExport does that itself.
void WTExportDialog::Finish(int result, const wxString& message)
{
    m_lastResult = result;
    m_lastMessage = message;
    if (WTTestHooks::IsActive())
        WTTestHooks::Report("export", wxString::Format("%d\n", result) + message);
}

void WTExportDialog::OnExport(wxCommandEvent&)
{
    // The comma is the only character both choices offer. Used for both, 1,5 could be one number
    // or two fields.
    if (GetDecimalSeparator() == GetCsvSeparator()) {
        WTMessageBox(_("Export failed\nCSV-Separator and decimal separator must not be identical"), _("Error"), wxOK,
                     this);
        return;
    }
    if (!m_engine || m_record->GetRowCount() <= 0) {
        // Nothing to write: refused before a file is chosen, and the dialog stays for Cancel.
        const wxString text = m_engine ? m_engine->GetResultMessage(WTExportBase::kNoRows)
                                       : _("Export failed\nThis kind of recording cannot be exported.");
        WTMessageBox(text, _("Error"), wxOK, this);
        // A missing engine is recorded under the same code as an empty recording; only the text
        // tells them apart.
        Finish(WTExportBase::kNoRows, text);
        return;
    }
    const wxString chosen = WTFileSelector(this, _("Choose a file to save"), WTStartFolder(kExportDirKey), wxString(),
                                           _("CSV files") + "(*.csv)|*.csv", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // No name means the file dialog was left without a choice. The export dialog stays open, and
    // no result is recorded.
    if (chosen.empty()) {
        WTMessageBox(_("No file selected!\nExport aborted."), _("Error"), wxOK);
        return;
    }
    const wxString path = exportsettings::WithCsvExtension(chosen);
    // The file dialog asked about the name as typed; the name with its new extension is
    // another file, which is not replaced unasked.
    if (path != chosen && wxFileExists(path) &&
        WTMessageBox(wxString::Format(_("The file '%s' exists already.\nDo you want to replace it?"), path),
                     _("Warning: "), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // Remembered once the target is settled, so the folder is kept even if the question about the
    // columns is then answered with no.
    WTRememberFolder(kExportDirKey, path);
    // A warning, not a limit. Exactly kSpreadsheetColumns columns pass without it.
    if (CountSelectedColumns() > kSpreadsheetColumns &&
        WTMessageBox(_("You have selected more than 256 columns of measuring values for export.\nThis is not "
                       "supported by standard spread sheet programs.\nDo you want to continue anyway?\n"),
                     _("Warning: "), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;

    int result = 0;
    {
        // The busy cursor and the progress object live in this block, so both are gone before the
        // result is shown in a message box.
        wxBusyCursor busy;
        // A factory, if set, can supply another progress object in place of the dialog.
        std::unique_ptr<WTExportProgress> progress =
            m_progressFactory ? m_progressFactory() : std::make_unique<WTExportProgressDialog>();
        m_engine->SetSelectedColumns(BuildSelectedColumns());
        // Null for engines that are not WTExportContOn. Those take their range from the index
        // controls, and the time controls are not read for them.
        auto* values = dynamic_cast<WTExportContOn*>(m_engine.get());
        // The range as shown at the start is the whole recording, whatever the row times
        // between its first and last row say (they need not rise: a clock step, a repaired
        // file); only a range the user chose is taken by times.
        const bool whole = values && m_fromTime->GetValue() == m_shownFrom && m_toTime->GetValue() == m_shownTo;
        // An index range for which SetRange returns 0 falls back to the whole recording, like an
        // untouched time range.
        if (whole)
            m_engine->SetRange(m_engine->GetFirstIndex(), m_engine->GetLastIndex());
        else if (values)
            values->SetTimeRange(m_fromTime->GetValue(), m_toTime->GetValue());
        else if (m_engine->SetRange(static_cast<unsigned>(m_startIdx->GetValue()),
                                    static_cast<unsigned>(m_stopIdx->GetValue())) == 0)
            m_engine->SetRange(m_engine->GetFirstIndex(), m_engine->GetLastIndex());

        WTExportChoices choices;
        choices.path = path;
        choices.writeHeader = m_writeDeviceInfo->GetValue();
        choices.writeColumnHeaders = m_writeHeaders->GetValue();
        // A step of 1 exports every row, whatever number the disabled field still shows.
        choices.nthValue = m_everyNth->GetValue() ? static_cast<unsigned>(m_nthValue->GetValue()) : 1u;
        // The separators are strings of one character, so the first character is the whole of it.
        choices.decimalSeparator = static_cast<char>(GetDecimalSeparator()[0]);
        choices.csvSeparator = static_cast<char>(GetCsvSeparator()[0]);
        // Without a check mark the limits keep the defaults of WTExportChoices.
        if (m_splitRows->GetValue())
            choices.maxRows = static_cast<std::uint32_t>(m_splitRowsValue->GetValue());
        if (m_splitBytes->GetValue())
            choices.maxFileSizeKilobytes = static_cast<std::uint32_t>(m_splitBytesValue->GetValue());
        // Build is handed the engine, so the columns and the range are set on it beforehand.
        const std::unique_ptr<TiXmlElement> settings = exportsettings::Build(*m_engine, choices);
        result = m_engine->Run(*settings, *progress);
        // The display reaches "complete" only for a full success, not after a cancelled run or one
        // that left rows out.
        if (result == WTExportBase::kOk)
            progress->Update(100, _("Export complete"));
    }
    const wxString message = m_engine->GetResultMessage(result);
    // Recorded before any message box opens, so the outcome is already there while the box waits
    // for the user.
    Finish(result, message);
    // Only a run that wrote everything is complete; every other end says what happened.
    if (result == WTExportBase::kCancelled)
        WTMessageBox(message, _("Export"), wxOK | wxICON_INFORMATION, this);
    else if (result == WTExportBase::kRowsLeftOut)
        WTMessageBox(message, _("Export"), wxOK | wxICON_WARNING, this);
    else if (result != WTExportBase::kOk)
        WTMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
    // Returns wxID_OK however the run ended, cancelled and failed ones included. The return code
    // says that an export was started; m_lastResult says how it went. Without a modal loop the
    // dialog stays visible.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

} // namespace ovk
