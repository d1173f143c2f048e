// The export dialog and the harmonic selection under Xvfb: the controls driven as a person
// would, the file chooser and the questions answered by the test hooks, the files read back.
#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "core/WTWaveRecordHeader.h"
#include "recording/export/WTExportBase.h"
#include "recording/dialogs/WTExportDialog.h"
#include "recording/export/WTExportProgress.h"
#include "recording/dialogs/WTHarmExportSelectionDialog.h"
#include "tests/support/WTGuiTestUtil.h"
#include "tests/support/WTRealKeys.h"
#include "ui/datetime/DateTimeCtrl.h"
#include "ui/datetime/TimeCtrl.h"
#include "ui/datetime/TimeTextCtrl.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

using namespace ovk;

namespace {

// Looks a control up by its window name. The result may be null when no such control exists: Press
// checks for that, while other callers use the pointer directly.
template <typename T>
T* Find(wxWindow* parent, const char* name)
{
    return test::FindNamed<T>(parent, name);
}

void Tick(wxCheckBox* box, bool value)
{
    test::SetChecked(box, value);
}

// Sends the button event straight to the handler, so the click has been fully handled, including
// modal boxes answered by the hooks, when this returns. The ASSERT leaves only this helper on
// failure, not the calling test.
void Press(wxWindow* parent, const char* name)
{
    auto* button = Find<wxButton>(parent, name);
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// wxSpinCtrl::SetValue sends no event, so the event is built by hand to run the dialog's own
// handler. The value is set first because a handler may read the control rather than the event.
// Tests that need only the number, without the reaction, call SetValue directly.
void Spin(wxSpinCtrl* spin, int value)
{
    spin->SetValue(value);
    wxSpinEvent ev(wxEVT_SPINCTRL, spin->GetId());
    ev.SetEventObject(spin);
    ev.SetPosition(value);
    spin->GetEventHandler()->ProcessEvent(ev);
}

// Reads in binary so that line ends and byte counts are compared exactly as written. A file that
// cannot be opened gives an empty string, which then fails the comparison in the test instead of
// raising an error here.
std::string ReadAll(const wxString& path)
{
    std::ifstream in(path.utf8_str().data(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts newline characters, so a last line without one would not be counted.
int Lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Returns full paths from this one folder, without its subfolders. The sort matters because the
// directory order is not defined; split files carry zero-padded numbers, so the sorted order is
// also the order of writing.
wxArrayString Files(const wxString& dir, const wxString& pattern = "*.csv")
{
    wxArrayString names;
    wxDir::GetAllFiles(dir, &names, pattern, wxDIR_FILES);
    names.Sort();
    return names;
}

// The mode mask used for the requests below; it is unrelated to WTHarmExportSelectionDialog::kAll,
// which is a position in a radio box.
const KMXModeSet kAll = KMXModeSet::FromMask(KMXModeSet::AllModes);

// The two trailing -1 stand where List passes its first and last order, so this request is a
// single column.
WTRequest Plain(const char* name, const char* query, int type, const char* unit, int channel)
{
    WTRequest r;
    r.Set(name, query, kAll, type, unit, channel, -1, -1);
    return r;
}

// A request that expands to one column per order, both ends included: 0 to 40 gives 41 columns.
// The name doubles as the query.
WTRequest List(const char* name, int first, int last)
{
    WTRequest r;
    r.Set(name, name, kAll, 2, "%", 1, first, last);
    return r;
}

// A values recording of DATE_MS, TIME_MS, U and the list value UHARM (orders first to last),
// one row every 100 ms from 2026-12-15 10:00:00 UTC.
wxString MakeValues(const wxString& path, int rows, int lastOrder = 40)
{
    // The request order fixes the column numbers the tests rely on: DATE_MS is 0, TIME_MS is 1, U
    // is 2 and order k of UHARM is 3 + k. The values appended below must follow the same order.
    std::vector<WTRequest> requests = {Plain("DATE_MS", "*TST? 20", 6, "", -1), Plain("TIME_MS", "*TST? 21", 7, "", -1),
                                       Plain("U", "UTRMS?", 2, "V", 1), List("UHARM", 0, lastOrder)};
    WTRecordHeaderBase* header = WTRecordFile::CreateHeader(requests);
    // The same instant as the first row's stamp, here in seconds and below in milliseconds.
    header->SetDate(1797328800);
    header->SetDeviceIdn("KMX,KMX8,12345,1.20");
    header->SetComment("dialog test");
    WTRecordFile file(WTRecordFile::TypeValues, header);
    EXPECT_TRUE(file.Create(path));
    for (int i = 0; i < rows; ++i) {
        const int64_t stamp = 1797328800000LL + 100 * i;
        int32_t s = 0, ms = 0;
        // Splits the stamp into the two integers stored in the DATE_MS and TIME_MS columns, so the
        // row times agree with the row stamps.
        WTRecordFile::ComputeTimeColumns(stamp, s, ms);
        // U rises by one per row and order k holds k + 0.5 in each row, so an exported cell tells
        // which row and which order it came from: 231 is row 1, 1.5 is order 1.
        std::vector<double> v = {double(s), double(ms), 230.0 + i};
        for (int k = 0; k <= lastOrder; ++k)
            v.push_back(k + 0.5);
        EXPECT_TRUE(file.AppendRow(stamp, v));
    }
    // With rows equal to 0 the loop is skipped and a recording with a header but no data is saved,
    // which the refusal test uses.
    EXPECT_TRUE(file.Save());
    return path;
}

// Stands in for the progress window and cancels at a chosen update. Update returning false means
// cancel. With 3, the first two counted calls return true and the third returns false; with -1 the
// count, which starts at 0 and rises, never matches and the export runs through.
class CancelAt : public WTExportProgress
{
public:
    explicit CancelAt(int call) : m_call(call) {}
    // A call with a message returns true before the increment is reached, so only calls with an
    // empty message are counted.
    bool Update(int, const wxString& message) override { return !message.empty() || ++m_calls != m_call; }

private:
    int m_call;
    int m_calls = 0;
};

class ExportDialogTest : public ::testing::Test
{
protected:
    // The time zone is fixed before any time is formatted, so that 10:00:00 in the expected texts
    // holds on machines in other zones.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        WTTestHooks::Activate();
        // CreateTempFileName creates a file to reserve a unique name; the file is removed and a
        // folder of the same name takes its place.
        wxString tmp = wxFileName::CreateTempFileName("wtexport");
        wxRemoveFile(tmp);
        wxMkdir(tmp);
        dir = tmp;
        out = dir + "/out";
        wxMkdir(out);
        // Set returns the previous configuration object, which the caller must delete. The new one
        // lives in the test's own folder, so a remembered export folder lasts from one dialog to
        // the next within a test but does not reach another test or the user's settings.
        delete wxConfigBase::Set(new wxFileConfig("wattora-test", wxString(), dir + "/config.ini", wxString(),
                                                  wxCONFIG_USE_LOCAL_FILE));
    }
    // The order matters: the dialog goes first, while the recording and the configuration it uses
    // still exist, and pending events are then run. The configuration is deleted before the folder
    // because wxFileConfig writes unsaved entries to its file when destroyed.
    void TearDown() override
    {
        dialog.reset();
        test::PumpFor(10);
        delete wxConfigBase::Set(nullptr);
        WTTestHooks::Deactivate();
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    }

    // Opens the recording and shows a new dialog on it. The dialog gets a plain pointer to the
    // recording, which the fixture owns. A failed open leaves only this function, with no new
    // dialog made.
    void Open(const wxString& recording, int cancelAt = -1)
    {
        record = std::make_unique<WTRecordFile>();
        ASSERT_TRUE(record->Open(recording));
        dialog = std::make_unique<WTExportDialog>(nullptr, record.get(), wxID_ANY, "Export", wxPoint(20, 20));
        // The number is captured by value and each export gets a new CancelAt, so the count of
        // updates starts again at zero.
        dialog->SetProgressFactory([cancelAt] { return std::make_unique<CancelAt>(cancelAt); });
        dialog->Show();
        test::PumpFor(20);
    }

    // "Export" with the file the chooser returns; the boxes that came up.
    std::vector<WTTestHooks::Record> Export(const wxString& file)
    {
        // Drops boxes recorded by earlier steps, so the returned list holds only what this export
        // brought up, in order.
        WTTestHooks::TakeRecords();
        // An empty name queues no answer, and the chooser then ends without a file, as when the
        // user cancels it.
        if (!file.empty())
            WTTestHooks::QueueFile(file);
        Press(dialog.get(), "export");
        return WTTestHooks::TakeRecords();
    }

    // Recordings are made in dir and exports normally go to out, so a listing of out shows
    // exported files only. The dialog is declared after the recording and so would also be
    // destroyed before it.
    wxString dir, out;
    std::unique_ptr<WTRecordFile> record;
    std::unique_ptr<WTExportDialog> dialog;
};

TEST_F(ExportDialogTest, EverythingStartsSelectedAndBothCountsAgree)
{
    Open(MakeValues(dir + "/v.wtr", 5));
    // 44 columns and the time stamp.
    EXPECT_EQ(dialog->GetOfferedLabel()->GetLabel(), "Recorded values (45)");
    EXPECT_EQ(dialog->GetSelectedLabel()->GetLabel(), "Selected values (45)");
    EXPECT_EQ(dialog->GetOfferedList()->GetString(0), "TIMESTAMP (ms)");
    // The list has five entries for 45 columns: the time stamp, DATE_MS, TIME_MS, U, and UHARM as
    // one entry standing for 41 orders.
    EXPECT_EQ(dialog->GetSelectedList()->GetCount(), 5u);
    EXPECT_EQ(dialog->BuildSelectedColumns().size(), 45u);
    // The time stamp is not a stored column; -1 stands for it among the column numbers.
    EXPECT_EQ(dialog->BuildSelectedColumns().front(), -1);
    // A second "Add all >>" selects every column twice.
    Press(dialog.get(), "addall");
    EXPECT_EQ(dialog->GetSelectedLabel()->GetLabel(), "Selected values (90)");
    Press(dialog.get(), "removeall");
    EXPECT_EQ(dialog->GetSelectedLabel()->GetLabel(), "Selected values (0)");

    // A harmonics recording has no time stamp: both counts are its column count.
    dialog.reset();
    // A spectrum recording is written here by hand, since MakeValues makes values recordings only.
    std::vector<WTHarmRequest> harm = {{'F', 'F', 0}, {'U', 'A', 1}};
    WTRecordFile spectrum(WTRecordFile::TypeSpectrum, WTRecordFile::CreateSpectrumHeader(harm));
    ASSERT_TRUE(spectrum.Create(dir + "/s.wth"));
    ASSERT_TRUE(spectrum.AppendSamples(0, {{0, 50, 100}, {0.1f, 230, 2.5f}}));
    ASSERT_TRUE(spectrum.Save());
    Open(dir + "/s.wth");
    const int columns = record->GetColumnCount();
    EXPECT_EQ(dialog->GetOfferedLabel()->GetLabel(), wxString::Format("Recorded values (%d)", columns));
    EXPECT_EQ(dialog->GetSelectedLabel()->GetLabel(), wxString::Format("Selected values (%d)", columns));
    EXPECT_NE(dialog->GetOfferedList()->GetString(0), "TIMESTAMP (ms)");
    // This kind of recording offers its range as an index field.
    EXPECT_NE(Find<wxSpinCtrl>(dialog.get(), "startidxctrl"), nullptr);
}

TEST_F(ExportDialogTest, HarmonicSelection)
{
    // The wanted result is a list of first and last orders, one pair per returned request. Without
    // a filter the range stays one request, such as 3 to 7. Odd or even gives one request per
    // order, with both ends equal; order 0 counts as even, and 2 to 2 filtered to odd gives an
    // empty list.
    struct Case { int from, to, filter; std::vector<std::pair<int, int>> want; };
    const Case cases[] = {
        {0, 40, WTHarmExportSelectionDialog::kAll, {{0, 40}}},
        {3, 7, WTHarmExportSelectionDialog::kAll, {{3, 7}}},
        {1, 9, WTHarmExportSelectionDialog::kOdd, {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}}},
        {0, 4, WTHarmExportSelectionDialog::kEven, {{0, 0}, {2, 2}, {4, 4}}},
        {2, 2, WTHarmExportSelectionDialog::kOdd, {}},
        {40, 40, WTHarmExportSelectionDialog::kEven, {{40, 40}}},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so the defaults checked next, 0 and 40, are not left over
        // from the case before.
        WTHarmExportSelectionDialog d(List("UHARM", 0, 40), nullptr, wxID_ANY, "Select harmonics to export");
        auto* from = Find<wxSpinCtrl>(&d, "minlistctrl");
        auto* to = Find<wxSpinCtrl>(&d, "maxlistctrl");
        EXPECT_EQ(from->GetValue(), 0);
        EXPECT_EQ(to->GetValue(), 40);
        EXPECT_EQ(from->GetMax(), 40);
        to->SetValue(c.to);
        from->SetValue(c.from);
        Find<wxRadioBox>(&d, "harmonicexportctrl")->SetSelection(c.filter);
        std::vector<std::pair<int, int>> got;
        for (const WTRequest& r : d.GetSelectedRequests()) {
            got.emplace_back(r.GetMinList(), r.GetMaxList());
            EXPECT_EQ(r.GetValue(), "UHARM");
        }
        EXPECT_EQ(got, c.want) << c.from << ".." << c.to << " filter " << c.filter;
    }
    // From never passes To: whichever moved drags the other.
    WTHarmExportSelectionDialog d(List("UHARM", 0, 40), nullptr, wxID_ANY, "Select harmonics to export");
    auto* from = Find<wxSpinCtrl>(&d, "minlistctrl");
    auto* to = Find<wxSpinCtrl>(&d, "maxlistctrl");
    // Spin is needed here because the dragging happens in the event handler. To goes to 10, then
    // From to 20 pulls To up to 20. To at 5 pulls From down to 5. From at 3 is already below To,
    // so To stays at 5.
    Spin(to, 10);
    Spin(from, 20);
    EXPECT_EQ(to->GetValue(), 20);
    Spin(to, 5);
    EXPECT_EQ(from->GetValue(), 5);
    EXPECT_EQ(to->GetValue(), 5);
    Spin(from, 3);
    EXPECT_EQ(to->GetValue(), 5);
}

TEST_F(ExportDialogTest, AddingAListValueThroughTheSelection)
{
    Open(MakeValues(dir + "/v.wtr", 5));
    Press(dialog.get(), "removeall");
    dialog->GetOfferedList()->SetSelection(4); // UHARM (:0:40)
    // The handler acts as the user in the modal selection dialog, and the value it returns is
    // taken as the button pressed. Odd orders from 1 to 9 are five entries.
    WTTestHooks::SetDialogHandler([](wxDialog& shown) {
        EXPECT_EQ(shown.GetTitle(), "Select harmonics to export");
        Find<wxSpinCtrl>(&shown, "minlistctrl")->SetValue(1);
        Find<wxSpinCtrl>(&shown, "maxlistctrl")->SetValue(9);
        Find<wxRadioBox>(&shown, "harmonicexportctrl")->SetSelection(WTHarmExportSelectionDialog::kOdd);
        return wxID_OK;
    });
    Press(dialog.get(), "add");
    EXPECT_EQ(dialog->GetSelectedLabel()->GetLabel(), "Selected values (5)");
    // Cancelled: nothing added.
    WTTestHooks::SetDialogHandler([](wxDialog&) { return wxID_CANCEL; });
    // The list still has UHARM selected, so the selection dialog comes up again and is cancelled
    // this time.
    Press(dialog.get(), "add");
    EXPECT_EQ(dialog->GetSelected().size(), 5u);
    // Without a handler the next addition has nobody to answer a selection dialog, which fits a
    // value that must not bring one up.
    WTTestHooks::SetDialogHandler(nullptr);
    // A plain value goes in without asking.
    dialog->GetOfferedList()->SetSelection(3);
    Press(dialog.get(), "add");
    EXPECT_EQ(dialog->GetSelectedLabel()->GetLabel(), "Selected values (6)");
    // Orders 1, 3, 5, 7, 9 are columns 4, 6, 8, 10, 12 (UHARM 0 is column 3), then U.
    EXPECT_EQ(dialog->BuildSelectedColumns(), (std::vector<int>{4, 6, 8, 10, 12, 2}));
}

TEST_F(ExportDialogTest, DefaultsWithANameWithoutExtensionAndTheFolderRemembered)
{
    Open(MakeValues(dir + "/v.wtr", 3, 1));
    // The chosen name has no extension; the export adds .csv. The chooser is the only box, so
    // success is reported through the dialog's last message and return code and not by a message
    // box.
    const auto boxes = Export(out + "/plain");
    EXPECT_TRUE(boxes.size() == 1 && boxes[0].kind == "file") << boxes.size();
    EXPECT_EQ(dialog->GetLastResult(), WTExportBase::kOk);
    EXPECT_EQ(dialog->GetLastMessage(), "Export complete");
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    // The full text pins the format: semicolons between cells, decimal commas, and time stamps in
    // milliseconds from the first row. Three lines of device information and one line of headings
    // come first, which is the 4 that other tests add to their row counts.
    EXPECT_EQ(ReadAll(out + "/plain.csv"), "Device: ;KMX;KMX8;SN: 12345;FW: 1.20\n"
                                           "Date: ;2026/12/15;Time: ;10:00:00\n"
                                           "Comment: dialog test\n"
                                           "TIMESTAMP (ms);DATE_MS;TIME_MS;U1 (V);UHARM1 (:0) (%);UHARM1 (:1) (%)\n"
                                           "0;2026/12/15;10:00:00.000;230,000;500,000E-3;1,50000\n"
                                           "100;2026/12/15;10:00:00.100;231,000;500,000E-3;1,50000\n"
                                           "200;2026/12/15;10:00:00.200;232,000;500,000E-3;1,50000\n");
    EXPECT_EQ(wxConfigBase::Get()->Read(WTExportDialog::kExportDirKey, wxString()), out);

    // The next dialog's chooser starts there.
    Open(dir + "/v.wtr");
    // No file is queued, so two boxes are expected: the chooser and the message that refuses to go
    // on.
    const auto again = Export(wxString());
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].message, "No file selected!\nExport aborted.");
    EXPECT_EQ(dialog->GetLastResult(), 1) << "nothing ran";
}

// The chooser starts in the user's documents the first time (never the program's folder),
// then where the last export went.
TEST_F(ExportDialogTest, TheFileChooserStartsInTheDocumentsThenInTheLastExportFolder)
{
    Open(MakeValues(dir + "/v.wtr", 3, 1));
    // SetUp started with an empty configuration, so no folder is remembered at this first export.
    // The record of the chooser holds the folder it opened in.
    auto boxes = Export(out + "/first.csv");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].folder, wxStandardPaths::Get().GetDocumentsDir());
    EXPECT_NE(boxes[0].folder, wxGetCwd());
    Open(dir + "/v.wtr");
    boxes = Export(out + "/second.csv");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].folder, out);
}

// The shared fixture: 4000 whole rows whose date and time columns stop rising with the stamps
// after row 76. The dialog's untouched range is the whole recording: every row is exported,
// and only then is the export complete.
TEST_F(ExportDialogTest, TheDefaultsExportEveryRowWhateverTheRowTimesSay)
{
    // Falls back to the current folder when the variable is not set. The test works on a copy, so
    // the fixture in the source tree is not touched.
    const char* root = std::getenv("WT_SOURCE_DIR");
    const wxString fixture = wxString(root ? root : ".") + "/recording/tests/data/export-time-columns-disagree.wtr";
    ASSERT_TRUE(wxCopyFile(fixture, dir + "/disagree.wtr")) << fixture;
    Open(dir + "/disagree.wtr");
    Export(out + "/all.csv");
    EXPECT_EQ(dialog->GetLastResult(), WTExportBase::kOk) << dialog->GetLastMessage();
    EXPECT_EQ(dialog->GetLastMessage(), "Export complete");
    EXPECT_EQ(Lines(ReadAll(out + "/all.csv")), 4 + 4000);

    // A range the user chose is taken by times: rows after the first row past its end that
    // still lie in it are named as left out, and the export is not complete.
    Open(dir + "/disagree.wtr");
    DateTimeCtrl* to = dialog->GetToCtrl();
    ASSERT_NE(to, nullptr);
    // One millisecond less is enough to turn the untouched range into a chosen one, although it
    // cuts off almost nothing.
    to->SetValue(to->GetValue() - wxTimeSpan::Milliseconds(1));
    const auto boxes = Export(out + "/chosen.csv");
    EXPECT_EQ(dialog->GetLastResult(), WTExportBase::kRowsLeftOut) << dialog->GetLastMessage();
    EXPECT_TRUE(dialog->GetLastMessage().StartsWith("Export incomplete")) << dialog->GetLastMessage();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].message, dialog->GetLastMessage());
    EXPECT_FALSE(dialog->GetLastMessage().Contains("Export complete"));
}

TEST_F(ExportDialogTest, RefusalsKeepTheDialogOpenAndWriteNothing)
{
    Open(MakeValues(dir + "/v.wtr", 3, 255));
    // Equal separators.
    Find<wxChoice>(dialog.get(), "csvseparator")->SetSelection(0);
    auto boxes = Export(out + "/a.csv");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Export failed\nCSV-Separator and decimal separator must not be identical");
    WTTestHooks::TakeRecords();
    Find<wxChoice>(dialog.get(), "csvseparator")->SetSelection(1);

    // 256 columns ask nothing; 257 ask, and "No" stops.
    Press(dialog.get(), "removeall");
    // Orders 0 to 255 are exactly 256 columns, the largest number that brings up no question.
    dialog->GetOfferedList()->SetSelection(4); // UHARM 0..255
    WTTestHooks::SetDialogHandler([](wxDialog&) { return wxID_OK; });
    Press(dialog.get(), "add");
    WTTestHooks::SetDialogHandler(nullptr);
    EXPECT_EQ(dialog->CountSelectedColumns(), 256u);
    // Cancels at the first counted update, since this part is about the boxes before the export
    // and not its contents.
    dialog->SetProgressFactory([] { return std::make_unique<CancelAt>(1); });
    boxes = Export(out + "/wide256.csv");
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, "file");
    for (const auto& b : boxes)
        EXPECT_FALSE(b.message.Contains("256 columns"));

    dialog.reset();
    Open(dir + "/v.wtr");
    Press(dialog.get(), "removeall");
    // Entry 0 is the time stamp, which counts as a column: 1 + 256 = 257, one more than the limit.
    dialog->GetOfferedList()->SetSelection(0);
    Press(dialog.get(), "add");
    dialog->GetOfferedList()->SetSelection(4);
    WTTestHooks::SetDialogHandler([](wxDialog&) { return wxID_OK; });
    Press(dialog.get(), "add");
    WTTestHooks::SetDialogHandler(nullptr);
    EXPECT_EQ(dialog->CountSelectedColumns(), 257u);
    // Answers the question about the number of columns. The question follows the chooser, so a
    // file name has been given by then and the test checks that the file was still not created.
    WTTestHooks::QueueAnswer(wxNO);
    boxes = Export(out + "/wide257.csv");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].message.StartsWith("You have selected more than 256 columns"));
    EXPECT_FALSE(wxFileExists(out + "/wide257.csv"));
    EXPECT_EQ(dialog->GetLastResult(), 1);

    // A recording without rows: refused before the chooser.
    dialog.reset();
    Open(MakeValues(dir + "/empty.wtr", 0));
    boxes = Export(out + "/empty.csv");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.Contains("nothing to export"));
    EXPECT_TRUE(Files(out).empty() || !wxFileExists(out + "/empty.csv"));
}

TEST_F(ExportDialogTest, SplittingEveryNthRowAndTheIndexRange)
{
    Open(MakeValues(dir + "/v.wtr", 40, 1));
    // Lines: the minimum follows the header block.
    auto* rows = dialog->GetSplitRowsCtrl();
    EXPECT_FALSE(rows->IsEnabled());
    Tick(Find<wxCheckBox>(dialog.get(), "splitrows"), true);
    EXPECT_TRUE(rows->IsEnabled());
    // The limit counts all lines of a file, so the minimum is the header block plus one row: 4 + 1
    // = 5 with device information, and 1 + 1 = 2 with the headings alone.
    EXPECT_EQ(rows->GetMin(), 5);
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), false);
    EXPECT_EQ(rows->GetMin(), 2);
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), true);
    // Ten lines less four header lines leave six rows per file. 40 rows then need seven files: six
    // with 6 rows and a last one with 4.
    rows->SetValue(10);
    Export(out + "/lines.csv");
    ASSERT_EQ(dialog->GetLastResult(), WTExportBase::kOk) << dialog->GetLastMessage();
    wxArrayString files = Files(out, "lines*");
    // 40 rows, six per file behind the four header lines.
    ASSERT_EQ(files.size(), 7u);
    EXPECT_TRUE(files[0].EndsWith("lines_00001.csv"));
    EXPECT_TRUE(files[6].EndsWith("lines_00007.csv"));
    int data = 0;
    for (const wxString& f : files) {
        const int n = Lines(ReadAll(f));
        EXPECT_LE(n, 10) << f;
        // Each file repeats the header block, so four lines are taken off per file before the rows
        // are added up.
        data += n - 4;
    }
    EXPECT_EQ(data, 40);

    // Kilobytes: files within the limit, numbered.
    Open(dir + "/v.wtr");
    Tick(Find<wxCheckBox>(dialog.get(), "splitbytes"), true);
    // One kilobyte is 1024 bytes, and the size of each file on disk is checked, header lines
    // included.
    dialog->GetSplitBytesCtrl()->SetValue(1);
    Export(out + "/bytes.csv");
    ASSERT_EQ(dialog->GetLastResult(), WTExportBase::kOk);
    files = Files(out, "bytes*");
    ASSERT_GE(files.size(), 2u);
    for (const wxString& f : files)
        EXPECT_LE(wxFileName(f).GetSize().ToULong(), 1024u) << f;
    EXPECT_TRUE(files[0].EndsWith("bytes_00001.csv"));

    // Every 7th row.
    Open(dir + "/v.wtr");
    Tick(Find<wxCheckBox>(dialog.get(), "everynth"), true);
    Find<wxSpinCtrl>(dialog.get(), "nthvaluectrl")->SetValue(7);
    // Without device information and headings the file holds data lines only, so the line count is
    // the row count.
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), false);
    Tick(Find<wxCheckBox>(dialog.get(), "writeheaders"), false);
    Export(out + "/nth.csv");
    std::string text = ReadAll(out + "/nth.csv");
    EXPECT_EQ(Lines(text), 6); // rows 0, 7, 14, 21, 28, 35
    EXPECT_EQ(text.substr(0, text.find(';')), "0");
    // Row 7 was recorded 7 x 100 = 700 ms after the first.
    EXPECT_NE(text.find("\n700;"), std::string::npos);

    // Ticking it and unticking it again exports every row.
    Open(dir + "/v.wtr");
    Tick(Find<wxCheckBox>(dialog.get(), "everynth"), true);
    Find<wxSpinCtrl>(dialog.get(), "nthvaluectrl")->SetValue(5);
    Tick(Find<wxCheckBox>(dialog.get(), "everynth"), false);
    Export(out + "/all.csv");
    // The four header lines and all 40 rows.
    EXPECT_EQ(Lines(ReadAll(out + "/all.csv")), 44);

    // The time range: from row 10's time to between rows 20 and 21 gives rows 10 to 21.
    Open(dir + "/v.wtr");
    const wxDateTime first = dialog->GetFromCtrl()->GetValue();
    // The untouched end is the time of the last row: row 39 x 100 ms = 3900 ms.
    EXPECT_EQ(dialog->GetToCtrl()->GetValue(), first + wxTimeSpan::Milliseconds(3900));
    dialog->GetFromCtrl()->SetValue(first + wxTimeSpan::Milliseconds(1000));
    dialog->GetToCtrl()->SetValue(first + wxTimeSpan::Milliseconds(2050));
    // Lets pending events run before the next check, which expects the lower limit of the end
    // field to have followed the new start.
    test::PumpFor(20);
    EXPECT_EQ(dialog->GetToCtrl()->GetRangeStart(), first + wxTimeSpan::Milliseconds(1000));
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), false);
    Tick(Find<wxCheckBox>(dialog.get(), "writeheaders"), false);
    Export(out + "/range.csv");
    text = ReadAll(out + "/range.csv");
    EXPECT_EQ(Lines(text), 12);
    // The time stamp still counts from the start of the recording, so the first exported row, row
    // 10, shows 1000 and not 0.
    EXPECT_EQ(text.substr(0, text.find(';')), "1000");
}

// The range typed with real keys over the selected times, to the millisecond, is the one
// exported; the fields show it.
TEST_F(ExportDialogTest, RangeTypedOverTheSelectionIsTheOneExported)
{
    Open(MakeValues(dir + "/v.wtr", 40, 1));
    TimeTextCtrl* from = dialog->GetFromCtrl()->GetTimeCtrl()->GetTextCtrl();
    TimeTextCtrl* to = dialog->GetToCtrl()->GetTimeCtrl()->GetTextCtrl();
    EXPECT_EQ(from->GetValue(), "10:00:00:000");
    EXPECT_EQ(to->GetValue(), "10:00:03:900");
    {
        // The key helper lives only for this block and is gone before the export runs.
        test::RealKeys keys;
        ASSERT_TRUE(keys.Focus(from));
        // The digits are typed without separators; the field keeps its colons, so 100001000
        // becomes 10:00:01:000. This end selects its text by keyboard, the other by triple click.
        ASSERT_TRUE(keys.Type("{ctrl+a}100001000"));
        ASSERT_TRUE(keys.TripleClick(to));
        ASSERT_TRUE(keys.Type("100002050"));
    }
    EXPECT_EQ(from->GetValue(), "10:00:01:000");
    EXPECT_EQ(to->GetValue(), "10:00:02:050");
    test::CaptureWindow(dialog.get(), "export_range_typed"); // with WT_SCREENSHOT_DIR, to look at
    // Both values have changed by now, so the start of the recording is taken from the lower limit
    // of the field.
    const wxDateTime first = dialog->GetFromCtrl()->GetRangeStart();
    EXPECT_EQ(dialog->GetFromCtrl()->GetValue(), first + wxTimeSpan::Milliseconds(1000));
    EXPECT_EQ(dialog->GetToCtrl()->GetValue(), first + wxTimeSpan::Milliseconds(2050));
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), false);
    Tick(Find<wxCheckBox>(dialog.get(), "writeheaders"), false);
    Export(out + "/typed.csv");
    const std::string text = ReadAll(out + "/typed.csv");
    EXPECT_EQ(Lines(text), 12) << "rows 10 to 21";
    EXPECT_EQ(text.substr(0, text.find(';')), "1000");

    // A digit that would carry an end past the other one is refused, and the next digit goes
    // where it would have gone: the field never takes the other end's time (nor its milliseconds).
    {
        test::RealKeys keys;
        ASSERT_TRUE(keys.Focus(from));
        // Position 7 is the last digit of the seconds. The 5 would give 10:00:05, past the end at
        // 10:00:02:050, and is refused; the 2 then lands in the same place and gives 10:00:02:000,
        // which is allowed.
        from->SetInsertionPoint(7);
        ASSERT_TRUE(keys.Type("52"));
        EXPECT_EQ(from->GetValue(), "10:00:02:000");
        ASSERT_TRUE(keys.Focus(to));
        // Position 6 is the first digit of the seconds. The 0 changes nothing and moves on; the 1
        // would give 10:00:01, before the start at 10:00:02, so the field keeps its value.
        to->SetInsertionPoint(6);
        ASSERT_TRUE(keys.Type("01"));
        EXPECT_EQ(to->GetValue(), "10:00:02:050") << "10:00:01 lies before the start";
    }
    EXPECT_EQ(dialog->GetFromCtrl()->GetValue(), first + wxTimeSpan::Milliseconds(2000));
    EXPECT_EQ(dialog->GetToCtrl()->GetValue(), first + wxTimeSpan::Milliseconds(2050));

    // The selections were offered as the X primary selection: cleared, as the toolkit keeps
    // their text past the program's end.
    wxTheClipboard->UsePrimarySelection(true);
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    // The clipboard object is shared by the whole program, so it is switched back to the normal
    // clipboard for later tests.
    wxTheClipboard->UsePrimarySelection(false);
}

// Sampled waveforms: the range is two index fields, and a start after the stop exports the
// whole recording; the time stamp counts from the first exported sample.
TEST_F(ExportDialogTest, WaveRecordingByIndexRange)
{
    WTWaveformParams params;
    // At 10000 samples per second consecutive samples lie 0.1 ms apart, which is the step between
    // the two time stamps expected below.
    params.recordrate = 10000;
    auto* header = static_cast<WTWaveRecordHeader*>(WTRecordFile::CreateWaveHeader({{'u', 1, 0, 9}}));
    header->SetWaveformParams(params);
    WTRecordFile wave(WTRecordFile::TypeWaveform, header);
    ASSERT_TRUE(wave.Create(dir + "/w.wts"));
    ASSERT_TRUE(wave.AppendSamples(0, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}));
    ASSERT_TRUE(wave.Save());
    Open(dir + "/w.wts");
    EXPECT_EQ(dialog->GetOfferedLabel()->GetLabel(), "Recorded values (2)");
    EXPECT_EQ(dialog->GetOfferedList()->GetString(0), "TIMESTAMP (ms)");
    auto* start = Find<wxSpinCtrl>(dialog.get(), "startidxctrl");
    auto* stop = Find<wxSpinCtrl>(dialog.get(), "stopidxctrl");
    // The indexes start at 0, so ten samples end at 9.
    EXPECT_EQ(stop->GetMax(), 9);
    EXPECT_EQ(stop->GetValue(), 9);
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), false);
    Tick(Find<wxCheckBox>(dialog.get(), "writeheaders"), false);
    start->SetValue(7);
    stop->SetValue(8);
    Export(out + "/part.csv");
    // The stop index is included: 7 to 8 gives two samples, the first of them at time 0.
    EXPECT_EQ(ReadAll(out + "/part.csv"), "0,000000;7,00000\n0,100000;8,00000\n");

    Open(dir + "/w.wts");
    Tick(Find<wxCheckBox>(dialog.get(), "writedeviceinfo"), false);
    Tick(Find<wxCheckBox>(dialog.get(), "writeheaders"), false);
    // Set directly, without events, so that start 8 and stop 2 are both in place when the export
    // reads them.
    Find<wxSpinCtrl>(dialog.get(), "startidxctrl")->SetValue(8);
    Find<wxSpinCtrl>(dialog.get(), "stopidxctrl")->SetValue(2);
    Export(out + "/whole.csv");
    EXPECT_EQ(Lines(ReadAll(out + "/whole.csv")), 10);
}

TEST_F(ExportDialogTest, CancelAndFailuresAreNeverComplete)
{
    // Cancels at the third counted update, by which time two rows have been written.
    Open(MakeValues(dir + "/v.wtr", 10, 1), 3);
    auto boxes = Export(out + "/cut.csv");
    EXPECT_EQ(dialog->GetLastResult(), WTExportBase::kCancelled);
    EXPECT_EQ(dialog->GetLastMessage(), "Export aborted");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].message, "Export aborted");
    // The two rows before the cancel stay.
    EXPECT_EQ(Lines(ReadAll(out + "/cut.csv")), 4 + 2);

    Open(dir + "/v.wtr");
    // The chooser accepts this path, but the folder does not exist, so the failure comes on
    // opening the output file. The boxes are the chooser and then the error.
    boxes = Export(dir + "/no/such/folder/x.csv");
    EXPECT_EQ(dialog->GetLastResult(), WTExportBase::kOpenFailed);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].message.StartsWith("Export failed")) << boxes[1].message;
    EXPECT_EQ(boxes[1].caption, "Error");
    // The lower-case word also rules out the message that begins with "Export incomplete".
    EXPECT_FALSE(dialog->GetLastMessage().Contains("complete"));
}

} // namespace
