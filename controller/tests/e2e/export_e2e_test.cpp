// Export with the real controller: a recording made from the simulator on a pseudo-terminal,
// viewed from the end dialog and exported from the menu, read back with Python's csv module
// and compared value by value with the recording; a disk that fills up (a file size limit on
// the program) ends the export with an error. With WT_EXPORT_SHOTS naming a folder, pictures
// of the export dialog and the harmonic selection (English, German, dark) are saved there.

#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "tests/support/WTConnectedRun.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTScriptedPlugin.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <memory>

using ovk::WTMessage;
using ovk::WTRecordFile;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;

namespace {

constexpr int kCycleMs = 5;
constexpr const char* kPauseAll = "1007";
constexpr const char* kStartRecording = "1012";
constexpr const char* kExportRecording = "1017";
// "View recording." of the end dialog.
constexpr const char* kViewRecording = "dialog:5100";
// As typed into "Start recording mode" ("\n" is the line break): the separator, a quote and
// a line break, all in the one comment cell.
const wxString kComment = wxString::FromUTF8("Prüfstand; \"Süd\"\\nzweite Zeile");
const std::string kCommentCell = "Comment: Prüfstand; \"Süd\"\nzweite Zeile";

wxString TempDir()
{
    return Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
}

bool WaitUntil(const std::function<bool()>& done, long ms = 20000)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > ms)
            return false;
        wxMilliSleep(5);
    }
    return true;
}

ovk::WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(31), 2, "V", channel, first, last);
    return r;
}

// A values recording of the two time columns, U and the orders 0 to 40 of UHARM.
void MakeRecording(const wxString& path, int rows)
{
    ovk::WTRequest date = Ask("DATE_MS", -1), time = Ask("TIME_MS", -1);
    date.SetDatatype(6);
    time.SetDatatype(7);
    WTRecordFile out(WTRecordFile::TypeValues,
                     WTRecordFile::CreateHeader({date, time, Ask("UTRMS", 1), Ask("UHARM", 1, 0, 40)}));
    out.GetHeader()->SetDeviceIdn("OVK,KMX8,12345,4.066");
    out.GetHeader()->SetComment("test bench");
    ASSERT_TRUE(out.Create(path)) << out.GetLastError();
    for (int k = 0; k < rows; ++k) {
        const int64_t stamp = 1797328800000LL + k * 100;
        int32_t seconds = 0, msOfDay = 0;
        WTRecordFile::ComputeTimeColumns(stamp, seconds, msOfDay);
        std::vector<double> v = {double(seconds), double(msOfDay), 230.0 + k};
        for (int h = 0; h <= 40; ++h)
            v.push_back(100.0 / (h + 1));
        ASSERT_TRUE(out.AppendRow(stamp, v));
    }
    ASSERT_TRUE(out.Save());
}

// Reads the exported file as a spreadsheet would (Python's csv module, ';' between cells,
// ',' in numbers) and compares it with what the test took from the recording: the header
// cells, the column titles and, for every row, the time stamp, the date and time of day from
// the row's stamp and the value to six significant digits.
const char* kCheckScript = R"PY(
import csv, datetime, math, sys
exported, expected = sys.argv[1], sys.argv[2]
with open(expected, encoding="utf-8", newline="") as f:
    lines = f.read().split("\n")
idn, comment = lines[0].split("\t"), lines[1].replace("\\n", "\n")
want = [l.split("\t") for l in lines[2:] if l]
with open(exported, encoding="utf-8", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
def fail(text):
    print(text)
    sys.exit(1)
if rows[0] != ["Device: ", idn[0], idn[1], "SN: " + idn[2], "FW: " + idn[3]]:
    fail("device line %r" % rows[0])
if rows[2] != [comment]:
    fail("comment line %r" % rows[2])
if rows[3] != ["TIMESTAMP (ms)", "DATE_MS", "TIME_MS", "UTRMS1 (V)"]:
    fail("columns %r" % rows[3])
data = rows[4:]
if len(data) != len(want):
    fail("%d rows, the recording has %d" % (len(data), len(want)))
first = int(want[0][0])
for i, (cells, w) in enumerate(zip(data, want)):
    stamp, value = int(w[0]), float(w[1])
    if len(cells) != 4:
        fail("row %d has %d cells" % (i, len(cells)))
    if int(cells[0]) != stamp - first:
        fail("row %d stamp %s, want %d" % (i, cells[0], stamp - first))
    t = datetime.datetime.fromtimestamp(stamp / 1000.0, datetime.timezone.utc)
    if cells[1] != t.strftime("%Y/%m/%d"):
        fail("row %d date %s" % (i, cells[1]))
    if cells[2] != t.strftime("%H:%M:%S") + ".%03d" % (stamp % 1000):
        fail("row %d time %s" % (i, cells[2]))
    got = float(cells[3].replace(",", ".").replace("E", "e"))
    if not math.isclose(got, value, rel_tol=5e-6):
        fail("row %d value %s, want %r" % (i, cells[3], value))
print("ok %d rows" % len(data))
)PY";

class ExportE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = TempDir() + "/exportdata_" + name;
        wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(dir + "/out", 0700, wxPATH_MKDIR_FULL);
    }

    void TearDown() override
    {
        plugin.Close();
        if (run && !HasFatalFailure()) {
            EXPECT_EQ(run->QuitAndWait(), 0);
        }
        run.reset();
        kmx.reset();
    }

    // A controller viewing `recording`, named on its command line.
    void View(const wxString& recording, const std::vector<std::string>& args = {},
              const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        run = std::make_unique<ProgramRun>("export_" + name);
        run->Configure(wttest::AppDirConfig());
        run->environment = environment;
        run->environment.emplace_back("TZ", "UTC");
        std::vector<std::string> all = args;
        all.push_back(recording.utf8_string());
        run->Start(all);
        ASSERT_TRUE(run->WaitStarted()) << wttest::ReadFile(run->hooks + "/../stdout");
        ASSERT_EQ(run->WaitForState("mode", "5")["mode"], "5");
    }

    // "Export recording" from the menu with the choices and the file; the result line and the
    // message the dialog ended with.
    wxString Export(const wxString& plan, const wxString& file)
    {
        if (run->HasHook("export"))
            wxRemoveFile(run->hooks + "/export");
        run->Command("exportplan " + plan);
        run->Answer("file:" + file);
        run->Command(kExportRecording);
        EXPECT_TRUE(WaitUntil([this] { return run->HasHook("export"); }, 60000)) << run->Hook("boxes");
        return run->Hook("export");
    }

    std::string name;
    wxString dir;
    std::unique_ptr<wttest::SimInstrument> kmx;
    std::unique_ptr<ProgramRun> run;
    WTScriptedPlugin plugin;
};

} // namespace

TEST_F(ExportE2E, RecordedViewedExportedAndReadBackByACsvReader)
{
    kmx = std::make_unique<wttest::SimInstrument>("Export" + name, kCycleMs);
    run = std::make_unique<ProgramRun>("export_" + name);
    run->environment.emplace_back("TZ", "UTC");
    ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(*run, *kmx));
    ASSERT_TRUE(plugin.Connect(wttest::PluginPort(*run)) && plugin.Greet("Reader"));
    WTMessage add(ovk::WTPROTOCOL_ADDVALUES);
    add.AppendInt32(0);
    add.AppendRecord(Ask("UTRMS", 1));
    ASSERT_TRUE(plugin.Send(add));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VALUESADDED));
    ASSERT_EQ(run->WaitForState("mode", "1")["mode"], "1");

    // Record, with the comment typed into "Start recording mode".
    const wxString path = dir + "/made.wtr";
    run->Answer("file:" + path);
    run->Command("recordingcomment " + kComment);
    run->Command(kStartRecording);
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_START));
    ASSERT_EQ(run->WaitForState("mode", "3")["mode"], "3");
    ASSERT_TRUE(WaitUntil([this] { return wxAtol(run->State()["recordrows"]) >= 150; }));

    // The end dialog's "View recording.": the recording is viewed, and export is offered.
    run->Answer(kViewRecording);
    run->Command(kPauseAll);
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VIEWFILE));
    ASSERT_EQ(run->WaitForState("mode", "5")["mode"], "5");
    EXPECT_TRUE(run->Hook("summary").Contains("Do you want to view and export the recording now?"));

    // Typed without an extension: the file gets ".csv"; the folder is remembered.
    const wxString result = Export(wxString(), dir + "/out/values");
    EXPECT_EQ(result.BeforeFirst('\n'), "0") << result;
    EXPECT_EQ(result.AfterFirst('\n'), "Export complete");
    const wxString exported = dir + "/out/values.csv";
    ASSERT_TRUE(wxFileExists(exported)) << run->Hook("boxes");
    EXPECT_NE(run->Config().Find("exportdir=" + dir + "/out"), wxNOT_FOUND) << run->Config();

    WTRecordFile file;
    ASSERT_TRUE(file.Open(path)) << file.GetLastError();
    ASSERT_GE(file.GetRowCount(), 150);
    wxString body;
    for (int k = 0; k < file.GetRowCount(); ++k)
        body << wxString::Format("%lld\t%.9g\n", static_cast<long long>(file.GetStamp(k)), file.GetValue(k, 2));
    // One line in this file: the break travels as "\n".
    wxString comment = wxString::FromUTF8(kCommentCell);
    comment.Replace("\n", "\\n");
    wxString idn = file.GetHeader()->GetDeviceIdn();
    idn.Replace(",", "\t");
    wttest::WriteFile(dir + "/expected.txt", idn + "\n" + comment + "\n" + body);
    wttest::WriteFile(dir + "/check.py", kCheckScript);
    const std::string command = ("python3 '" + dir + "/check.py' '" + exported + "' '" + dir + "/expected.txt' > '" +
                                 dir + "/check.out' 2>&1").utf8_string();
    EXPECT_EQ(std::system(command.c_str()), 0) << wttest::ReadFile(dir + "/check.out");
    EXPECT_TRUE(wttest::ReadFile(dir + "/check.out").StartsWith("ok")) << wttest::ReadFile(dir + "/check.out");
}

TEST_F(ExportE2E, AFullDiskEndsWithAnErrorNotComplete)
{
    const wxString path = dir + "/big.wtr";
    MakeRecording(path, 4000);
    // The program may write 512 KiB per file: the export of 4000 rows of 45 columns is more.
    // A process beyond its limit gets SIGXFSZ, which would end it; ignored, the write fails.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 512 * 1024;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    View(path);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, previous);

    const wxString result = Export(wxString(), dir + "/out/big.csv");
    EXPECT_EQ(result.BeforeFirst('\n'), "-11") << result;
    EXPECT_TRUE(result.AfterFirst('\n').StartsWith("Export failed")) << result;
    // The box is recorded after the result: a loaded machine may not have come that far yet.
    EXPECT_TRUE(WaitUntil([this] { return run->Hook("boxes").Contains("Export failed"); }, 60000))
        << run->Hook("boxes");
    const wxString boxes = run->Hook("boxes");
    EXPECT_FALSE(boxes.Contains("Export complete")) << boxes;
    EXPECT_FALSE(wxFileExists(dir + "/out/big.csv")) << "no cut-off file under the name";

    // Split into files within the limit, the same export completes.
    const wxString split = Export("kb=480", dir + "/out/part.csv");
    EXPECT_EQ(split.BeforeFirst('\n'), "0") << split;
    EXPECT_EQ(split.AfterFirst('\n'), "Export complete");
    EXPECT_TRUE(wxFileExists(dir + "/out/part_00002.csv"));
    EXPECT_LE(wxFileName(dir + "/out/part_00001.csv").GetSize().ToULong(), 480u * 1024u);
}

// The shared fixture (4000 whole rows, the stamps 50 ms apart, date and time columns that stop
// agreeing with them after row 76), viewed and exported with the dialog's defaults: every row
// is in the file, and the export says it is complete only then.
TEST_F(ExportE2E, TheDefaultsExportEveryRowOfARecordingWhoseTimesDoNotRise)
{
    const wxString path = dir + "/disagree.wtr";
    ASSERT_TRUE(wxCopyFile(Env("WT_SOURCE_DIR") + "/recording/tests/data/export-time-columns-disagree.wtr", path));
    View(path);
    const wxString result = Export(wxString(), dir + "/out/all.csv");
    EXPECT_EQ(result.BeforeFirst('\n'), "0") << result;
    EXPECT_EQ(result.AfterFirst('\n'), "Export complete");
    const wxString text = wttest::ReadFile(dir + "/out/all.csv");
    EXPECT_EQ(text.Freq('\n'), 4 + 4000) << "the header lines and every row";
}

TEST_F(ExportE2E, ARecordingWithoutRowsIsRefused)
{
    const wxString path = dir + "/empty.wtr";
    MakeRecording(path, 0);
    View(path);
    run->Answer("file:" + dir + "/out/empty.csv");
    run->Command(kExportRecording);
    ASSERT_TRUE(WaitUntil([this] { return run->Hook("boxes").Contains("nothing to export"); })) << run->Hook("boxes");
    EXPECT_FALSE(run->Hook("boxes").Contains("Choose a file to save")) << "refused before the file is chosen";
    EXPECT_FALSE(wxFileExists(dir + "/out/empty.csv"));
    EXPECT_FALSE(run->HasHook("export")) << "no dialog was opened";
}

TEST_F(ExportE2E, Pictures)
{
    const wxString shots = Env("WT_EXPORT_SHOTS");
    if (shots.empty())
        GTEST_SKIP() << "WT_EXPORT_SHOTS names no folder";
    const wxString path = dir + "/pictures.wtr";
    MakeRecording(path, 50);
    struct Variant { const char* suffix; std::vector<std::string> args; std::vector<std::pair<std::string, std::string>> env; };
    const Variant variants[] = {
        {"", {}, {{"LANG", "en_US.UTF-8"}}},
        {"_de", {"-l", "de"}, {{"LANG", "de_DE.UTF-8"}}},
        {"_dark", {}, {{"LANG", "en_US.UTF-8"}, {"GTK_THEME", "Adwaita:dark"}}},
    };
    // The toolkit's screen copy sees only the first dialog a process shows: one per run.
    for (const Variant& v : variants)
        for (const char* which : {"shot", "harmshot"}) {
            View(path, v.args, v.env);
            // The table plug-in that views the recording has drawn first, so that the dialog
            // comes over it.
            ASSERT_TRUE(WaitUntil([this] { return run->State()["plugins"].Freq(';') == 1; }));
            ovk::test::WTHookClient((run->hooks + "/plugin_grid").utf8_string()).Ask("painted");
            const wxString picture =
                shots + (which == std::string("shot") ? "/export_dialog" : "/export_harmonics") + v.suffix + ".png";
            Export(wxString(which) + "=" + picture, dir + "/out/picture.csv");
            EXPECT_TRUE(wxFileExists(picture)) << picture;
            EXPECT_EQ(run->QuitAndWait(), 0);
            run.reset();
        }
}
