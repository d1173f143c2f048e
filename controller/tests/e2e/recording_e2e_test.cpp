// Recording with the real controller and the simulator on a pseudo-terminal, driven through the
// test hooks as a person would (menu commands, the dialogs' answers): a continuous recording
// read back row by row against the simulator's waveform, a recording started by a measured
// value and ended by a duration, a step recording, one whose start never came, and a
// controller killed while recording whose file is recovered when it is opened for viewing.

#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"
#include "core/wxSHM.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <ctime>

#include <wx/stopwatch.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using ovk::WTMessage;
using ovk::WTRecordFile;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;

namespace {

constexpr int kCycleMs = 5;
// The menu commands.
constexpr const char* kPauseAll = "1007";
constexpr const char* kStartRecording = "1012";
constexpr const char* kOpenRecording = "1013";
constexpr const char* kStepRecording = "1014";
constexpr const char* kEventRecording = "1015";
// "Ok" of the record programming dialog and "View recording." of the summary.
constexpr const char* kDialogOk = "dialog:5100";
// The comment as typed: Latin-1 letters over two lines ("\n" is the line break).
const wxString kComment = wxString::FromUTF8("Prüfstand Süd, 25 °C\\nzweite Zeile");
const wxString kCommentInHeader = wxString::FromUTF8("Prüfstand Süd, 25 °C\nzweite Zeile");

wxString TempDir()
{
    return Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
}

ovk::WTRequest Ask(const char* name, int channel)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(31), 2, "", channel, -1, -1);
    return r;
}

bool WaitUntil(const std::function<bool()>& done, long ms = 60000)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > ms)
            return false;
        wxMilliSleep(5);
    }
    return true;
}

// The simulator's measured value: a base times (1 + 5 % sin(2 pi cycle / 20)), one cycle per
// row. The base is the mean over a whole period; the phase of the first row is the one that
// fits its first two rows. Then every row must be the next cycle of that waveform: a lost,
// doubled, reordered or misplaced row breaks it.
void ExpectSimulatorWaveform(const WTRecordFile& file, int column, int first = 0)
{
    const int rows = file.GetRowCount();
    ASSERT_GE(rows - first, 20);
    double base = 0;
    for (int k = first; k < first + 20; ++k)
        base += file.GetValue(k, column) / 20.0;
    auto at = [base](long cycle) { return base * (1.0 + 0.05 * std::sin(2.0 * M_PI * double(cycle) / 20.0)); };
    int phase = -1;
    for (int p = 0; p < 20 && phase < 0; ++p)
        if (std::abs(at(p) - file.GetValue(first, column)) < 1e-4 * base &&
            std::abs(at(p + 1) - file.GetValue(first + 1, column)) < 1e-4 * base)
            phase = p;
    ASSERT_GE(phase, 0) << "the first rows are not on the simulator's waveform";
    for (int k = first; k < rows; ++k)
        ASSERT_NEAR(file.GetValue(k, column), at(phase + k - first), 1e-4 * base) << "row " << k;
}

// Every row's stamp goes on, and its two time columns are the ones its stamp gives.
void ExpectTimeColumns(const WTRecordFile& file, bool strictly)
{
    for (int k = 0; k < file.GetRowCount(); ++k) {
        int32_t seconds = 0, msOfDay = 0;
        WTRecordFile::ComputeTimeColumns(file.GetStamp(k), seconds, msOfDay);
        ASSERT_EQ(file.GetValue(k, 0), double(seconds)) << "row " << k;
        ASSERT_EQ(file.GetValue(k, 1), double(msOfDay)) << "row " << k;
        if (k == 0)
            continue;
        if (strictly) {
            ASSERT_GT(file.GetStamp(k), file.GetStamp(k - 1)) << "row " << k;
        } else {
            ASSERT_GE(file.GetStamp(k), file.GetStamp(k - 1)) << "row " << k;
        }
    }
}

class RecordingE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ovk::KMXSimCore::Options o;
        o.cycleMs = kCycleMs;
        core = std::make_unique<ovk::KMXSimCore>(o);
        ASSERT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = (TempDir() + "/ttyRec" + name).utf8_string();
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;

        run = std::make_unique<ProgramRun>("rec_" + name);
        run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") +
                       "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + wxString(link) +
                       "\nbaud=38400\n");
        run->Start({});
        ASSERT_TRUE(run->WaitStarted());
        ASSERT_TRUE(run->Hook("port").ToLong(&port));
        ASSERT_EQ(run->WaitForState("connected", "1")["connected"], "1");

        ASSERT_TRUE(plugin.Connect(static_cast<int>(port)) && plugin.Greet("Reader"));
        WTMessage add(ovk::WTPROTOCOL_ADDVALUES);
        add.AppendInt32(0);
        add.AppendRecord(Ask("UTRMS", 1));
        ASSERT_TRUE(plugin.Send(add));
        WTMessage added;
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VALUESADDED, &added));
        int32_t n = 0;
        added.ReadInt32(4, n);
        ASSERT_EQ(n, 1) << "the instrument's value is offered";
        ASSERT_EQ(run->WaitForState("mode", "1")["mode"], "1");

        ASSERT_TRUE(counter.Open());
        counter.AttachRecordCounter();
        path = TempDir() + "/" + name + ".wtr";
        if (wxFileExists(path))
            wxRemoveFile(path);
        shots = Env("WT_RECORDING_SHOTS");
    }

    // Pictures of the dialogs for a person to look at, only when WT_RECORDING_SHOTS names a
    // folder. The toolkit's screen copy sees only the first dialog a process shows: one per case.
    void Picture(const char* which)
    {
        if (!shots.empty())
            run->Command(wxString("recordingshot ") + which + " " + shots + "/recording_" + which + ".png");
    }

    void TearDown() override
    {
        plugin.Close();
        if (run && !HasFatalFailure()) {
            // The scripted plug-in has gone; a table plug-in that views a recording closes
            // with the controller.
            EXPECT_TRUE(WaitUntil([this] { return !run->State()["plugins"].Contains("Reader"); }));
            EXPECT_EQ(run->QuitAndWait(), 0);
        }
        run.reset();
        pty.reset();
    }

    // The recording command with the file and the comment the dialog gets, then the stop and
    // restart the plug-in takes part in: it hears the file and starts again.
    void StartRecording(const char* command, bool programmed = false)
    {
        if (programmed)
            run->Answer(kDialogOk);
        run->Answer("file:" + path);
        run->Command("recordingcomment " + kComment);
        run->Command(command);
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
        WTMessage file;
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_RECORDFILE, &file));
        size_t offset = 0;
        std::string told;
        ASSERT_TRUE(file.ReadText(offset, told));
        EXPECT_EQ(wxString::FromUTF8(told), path);
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_START));
        ASSERT_EQ(run->WaitForState("mode", "3")["mode"], "3");
    }

    // The plug-in's stop acknowledgement ends the recording; the plug-ins return to live values.
    void FinishRecording(bool pause = true)
    {
        if (pause)
            run->Command(kPauseAll);
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_SHAREDMEMORY));
        ASSERT_EQ(run->WaitForState("mode", "1")["mode"], "1");
        ASSERT_TRUE(file.Open(path)) << file.GetLastError();
    }

    std::string name;
    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::string link;
    std::unique_ptr<ProgramRun> run;
    long port = 0;
    WTScriptedPlugin plugin;
    ovk::wxSHM counter{false};
    wxString path;
    wxString shots;
    WTRecordFile file;
};

} // namespace

TEST_F(RecordingE2E, ContinuousRecordingHoldsEveryCycleOfTheSimulator)
{
    ASSERT_EQ(run->State()["expanded"], "1");
    StartRecording(kStartRecording);
    auto recording = run->State();
    EXPECT_EQ(recording["expanded"], "0") << "a recording folds the plug-in launcher away";
    EXPECT_EQ(recording["tip1007"], "End the recording") << "the Stop tool says what a click does now";
    ASSERT_TRUE(WaitUntil([this] { return counter.GetRecordCount() >= 300; })) << counter.GetRecordCount();
    Picture("end");
    FinishRecording();

    const int rows = file.GetRowCount();
    EXPECT_GE(rows, 300);
    EXPECT_EQ(int64_t(rows), file.GetRowsOnDisk());
    EXPECT_EQ(counter.GetRecordCount(), uint32_t(rows)) << "the plug-ins were told every row";
    ASSERT_TRUE(file.CheckRowCount());
    // The columns are exactly the requested values, the two time columns first.
    ASSERT_EQ(file.GetRequests().size(), 3u);
    EXPECT_EQ(file.GetRequests()[0].GetName(), "DATE_MS");
    EXPECT_EQ(file.GetRequests()[1].GetName(), "TIME_MS");
    EXPECT_EQ(file.GetRequests()[2].GetName(), "UTRMS1");
    EXPECT_EQ(file.GetHeader()->GetComment(), kCommentInHeader);
    EXPECT_EQ(file.GetHeader()->GetDeviceIdn(), "OVK,KMX8,12345,4.066");
    ExpectTimeColumns(file, false);
    ExpectSimulatorWaveform(file, 2);
    for (int k = 1; k < rows; ++k)
        ASSERT_LT(file.GetStamp(k) - file.GetStamp(k - 1), 1000) << "row " << k;

    // The summary showed what the file holds.
    const wxArrayString summary = wxSplit(run->Hook("summary"), '\t', '\0');
    ASSERT_EQ(summary.size(), 5u);
    EXPECT_EQ(summary[0], wxString::Format("%d", rows));
    EXPECT_EQ(summary[1], wxString::Format("%lld Bytes", 30000LL + rows * (8LL + 3 * 4)));
    EXPECT_EQ(summary[4], "Do you want to view and export the recording now?");
    EXPECT_EQ(run->State()["recordfile"], "") << "the summary was answered 'later': nothing is held";
}

TEST_F(RecordingE2E, EventRecordingStartsOnAMeasuredValueAndStopsAfterItsDuration)
{
    core->SetValue("UTRMS1?", 100.0);
    run->Command("trigger measuring UTRMS1 5 200 1"); // start when UTRMS1 > 200
    run->Command("trigger duration 1 2");             // stop one second after the start
    ASSERT_TRUE(WaitUntil([this] { return run->HasHook("triggers") && run->Hook("triggers") == "2"; }));
    StartRecording(kEventRecording, true);
    EXPECT_EQ(std::stoi(run->State()["flags"].ToStdString()) & 0x400, 0x400);

    // Below the threshold nothing is written, however many cycles pass.
    const long before = core->GetCycleCount();
    ASSERT_TRUE(WaitUntil([&] { return core->GetCycleCount() >= before + 60; }));
    EXPECT_EQ(counter.GetRecordCount(), 0u);
    EXPECT_EQ(run->State()["recordevery"], "0");

    core->SetValue("UTRMS1?", 300.0);
    ASSERT_TRUE(WaitUntil([this] { return counter.GetRecordCount() > 0; }));
    // The duration ends the recording by itself: no pause from here on.
    FinishRecording(false);

    const int rows = file.GetRowCount();
    ASSERT_GT(rows, 1);
    EXPECT_EQ(file.GetRequests().size(), 3u) << "the trigger's value was requested already";
    for (int k = 0; k < rows; ++k)
        ASSERT_EQ(file.GetValue(k, 2), 300.0) << "row " << k << " is from before the start trigger";
    ExpectTimeColumns(file, false);
    // The start fired at a cycle before the first row, the stop at the cycle of the last one:
    // every row before that is within the second, however late the window heard of either.
    EXPECT_LE(file.GetStamp(rows - 2) - file.GetStamp(0), 1000) << "rows after the duration ended";
    EXPECT_GE(file.GetStamp(rows - 1) - file.GetStamp(0), 200);
}

TEST_F(RecordingE2E, DigitalInputsOfAKMX8StartTheRecordingThroughBothInputWords)
{
    // Inputs 1..6 are "DIST1", 7..12 "DIST2": the word is 64 x DIST2 + DIST1.
    core->SetValue("DIST1?", 4.0); // input 1 off, input 3 on
    core->SetValue("DIST2?", 1.0); // input 7 on
    run->Command("trigger digital 1,7 1,1 1 1"); // start when D1=1 AND D7=1
    ASSERT_TRUE(WaitUntil([this] { return run->HasHook("triggers") && run->Hook("triggers") == "1"; }));
    StartRecording(kEventRecording, true);
    const long before = core->GetCycleCount();
    ASSERT_TRUE(WaitUntil([&] { return core->GetCycleCount() >= before + 40; }));
    EXPECT_EQ(counter.GetRecordCount(), 0u);

    core->SetValue("DIST1?", 5.0);
    ASSERT_TRUE(WaitUntil([this] { return counter.GetRecordCount() >= 20; }));
    FinishRecording();

    // The recording start added both input words, channel 1 then 2, behind the requested value.
    ASSERT_EQ(file.GetRequests().size(), 5u);
    EXPECT_EQ(file.GetRequests()[3].GetName(), "DIST1");
    EXPECT_EQ(file.GetRequests()[4].GetName(), "DIST2");
    for (int k = 0; k < file.GetRowCount(); ++k) {
        ASSERT_EQ(file.GetValue(k, 3), 5.0) << "row " << k << " is from before the inputs held";
        ASSERT_EQ(file.GetValue(k, 4), 1.0) << "row " << k;
    }
}

TEST_F(RecordingE2E, StepRecordingWritesOneRowPerStep)
{
    Picture("start");
    StartRecording(kStepRecording);
    for (uint32_t step = 1; step <= 3; ++step) {
        const long cycles = core->GetCycleCount();
        ASSERT_TRUE(WaitUntil([&] { return core->GetCycleCount() >= cycles + 4; }));
        run->Command(kStepRecording);
        ASSERT_TRUE(WaitUntil([&] { return counter.GetRecordCount() == step; })) << counter.GetRecordCount();
    }
    // Cycles go on between the steps, and none of them is written.
    const long cycles = core->GetCycleCount();
    ASSERT_TRUE(WaitUntil([&] { return core->GetCycleCount() >= cycles + 20; }));
    EXPECT_EQ(counter.GetRecordCount(), 3u);
    FinishRecording();

    ASSERT_EQ(file.GetRowCount(), 3);
    ExpectTimeColumns(file, true);
    EXPECT_EQ(wxSplit(run->Hook("summary"), '\t', '\0')[0], "3");
}

TEST_F(RecordingE2E, RecordingWhoseStartNeverCameIsViewedButNotExported)
{
    core->SetValue("UTRMS1?", 100.0);
    run->Command("trigger measuring UTRMS1 5 200 1");
    ASSERT_TRUE(WaitUntil([this] { return run->HasHook("triggers") && run->Hook("triggers") == "1"; }));
    StartRecording(kEventRecording, true);
    const long before = core->GetCycleCount();
    ASSERT_TRUE(WaitUntil([&] { return core->GetCycleCount() >= before + 40; }));
    // Paused before the start came: the summary says there is nothing to export, and the
    // recording is viewed.
    run->Answer(kDialogOk);
    run->Command(kPauseAll);
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    // Viewing stops the plug-ins once more and gives them the file.
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    WTMessage view;
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VIEWFILE, &view));
    auto state = run->WaitForState("mode", "5");
    EXPECT_EQ(state["mode"], "5");
    EXPECT_EQ(state["recordfile"], path);
    EXPECT_EQ(state["recordrows"], "0");

    const wxArrayString summary = wxSplit(run->Hook("summary"), '\t', '\0');
    ASSERT_EQ(summary.size(), 5u);
    EXPECT_EQ(summary[0], "0");
    EXPECT_EQ(summary[4], "The recording holds no values, so there is nothing to export.\nDo you want to view it now?");
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetRowCount(), 0);
    EXPECT_TRUE(file.CheckRowCount());
    // The table plug-in was started for the recording.
    EXPECT_TRUE(WaitUntil([this] { return run->State()["plugins"].Freq(';') == 2; })) << run->State()["plugins"];
}

TEST_F(RecordingE2E, RecordingOfAKilledControllerIsRecoveredWhenViewed)
{
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    StartRecording(kStartRecording);
    ASSERT_TRUE(WaitUntil([this] { return counter.GetRecordCount() >= 200; }));
    const uint32_t told = counter.GetRecordCount();
    run->Signal(SIGKILL);
    EXPECT_EQ(run->WaitExit(), 128 + SIGKILL);
    plugin.Close();
    run.reset();
    pty.reset();

    // Started again (no instrument needed to view), the file is opened for viewing.
    run = std::make_unique<ProgramRun>("rec_" + name + "_again");
    run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
    run->Start({});
    ASSERT_TRUE(run->WaitStarted());
    run->Answer("file:" + path);
    run->Answer("yes");
    run->Command(kOpenRecording);
    auto state = run->WaitForState("mode", "5");
    ASSERT_EQ(state["mode"], "5");
    const wxString boxes = run->Hook("boxes");
    EXPECT_TRUE(boxes.Contains("Inconsistent recording")) << boxes;
    EXPECT_EQ(run->Config().Find("recorddir=" + TempDir()) != wxNOT_FOUND, true) << run->Config();

    // Recovered: the header counts what is on disk, and every row the plug-ins were told of
    // (each was flushed before it was told) is there and on the waveform.
    ASSERT_TRUE(file.Open(path)) << file.GetLastError();
    EXPECT_TRUE(file.CheckRowCount());
    EXPECT_GE(uint32_t(file.GetRowCount()), told);
    EXPECT_EQ(state["recordrows"], wxString::Format("%d", file.GetRowCount()));
    EXPECT_EQ(file.GetHeader()->GetComment(), kCommentInHeader) << "the comment outlives a crash";
    // So does the start date, on disk before the first row.
    EXPECT_GE(file.GetHeader()->GetDate(), before);
    EXPECT_LE(file.GetHeader()->GetDate(), file.GetStamp(0) / 1000 + 1);
    ExpectTimeColumns(file, false);
    ExpectSimulatorWaveform(file, 2);
    EXPECT_TRUE(WaitUntil([this] { return run->State()["plugins"].Freq(';') == 1; })) << "the table plug-in views it";
}

TEST(RecordingViewE2E, RecordingNamedOnTheCommandLineIsViewed)
{
    const wxString path = TempDir() + "/commandline.wtr";
    {
        ovk::WTRequest date = Ask("DATE_MS", -1), time = Ask("TIME_MS", -1);
        date.SetDatatype(1);
        time.SetDatatype(1);
        WTRecordFile out(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({date, time, Ask("UTRMS", 1)}));
        ASSERT_TRUE(out.Create(path)) << out.GetLastError();
        for (int k = 0; k < 3; ++k) {
            const int64_t stamp = 1797328800000LL + k * 1000;
            int32_t seconds = 0, msOfDay = 0;
            WTRecordFile::ComputeTimeColumns(stamp, seconds, msOfDay);
            ASSERT_TRUE(out.AppendRow(stamp, {double(seconds), double(msOfDay), 230.0 + k}));
        }
        ASSERT_TRUE(out.Save());
    }
    ProgramRun run("rec_commandline");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
    run.Start({path.utf8_string()});
    ASSERT_TRUE(run.WaitStarted());
    auto state = run.WaitForState("mode", "5");
    EXPECT_EQ(state["mode"], "5");
    EXPECT_EQ(state["recordfile"], path);
    EXPECT_EQ(state["recordrows"], "3");
    EXPECT_TRUE(WaitUntil([&] { return run.State()["plugins"].Freq(';') == 1; })) << "the table plug-in views it";
    EXPECT_EQ(run.QuitAndWait(), 0);
}

// A logout or a closed terminal sends SIGHUP or SIGTERM: the controller quits as from the
// menu, so the recording is saved with its row count and the shared names are gone.
TEST_F(RecordingE2E, TerminationSignalSavesTheRecordingAndRemovesTheNames)
{
    StartRecording(kStartRecording);
    ASSERT_TRUE(WaitUntil([this] { return counter.GetRecordCount() >= 50; }));
    run->Signal(SIGTERM);
    // The controller asks its plug-ins to close; this one goes as asked.
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_CLOSE));
    plugin.Close();
    EXPECT_EQ(run->WaitExit(), 0);
    const uint32_t told = counter.GetRecordCount();
    run.reset();

    ASSERT_TRUE(file.Open(path)) << file.GetLastError();
    EXPECT_TRUE(file.CheckRowCount()) << "the header counts every row on disk";
    EXPECT_GE(uint32_t(file.GetRowCount()), told);
    EXPECT_EQ(file.GetHeader()->GetComment(), kCommentInHeader);
    ExpectSimulatorWaveform(file, 2);
    EXPECT_FALSE(wxFileExists("/dev/shm" + wxString(ovk::wxSHMBase::MakeIpcName(ovk::wxSHM::kBlockName))));
    EXPECT_FALSE(wxFileExists(wxString(ovk::wxSHM::MakeLockPath())));
}

TEST(ControllerSignalE2E, HangUpQuitsAnIdleController)
{
    for (int sig : {SIGHUP, SIGINT}) {
        ProgramRun run(wxString::Format("signal_%d", sig));
        run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n");
        run.Start({});
        ASSERT_TRUE(run.WaitStarted());
        run.Signal(sig);
        EXPECT_EQ(run.WaitExit(), 0) << "signal " << sig;
        EXPECT_FALSE(wxFileExists(wxString(ovk::wxSHM::MakeLockPath()))) << "signal " << sig;
    }
}

// The instrument is pulled while recording: the recording ends with every row it got, the
// instrument is shown as lost, and one Reconnect brings it back.
TEST_F(RecordingE2E, APulledInstrumentEndsTheRecordingIntactAndComesBackWithOneReconnect)
{
    StartRecording(kStartRecording);
    ASSERT_TRUE(WaitUntil([this] { return counter.GetRecordCount() >= 100; }));
    pty.reset();
    FinishRecording(false);
    EXPECT_TRUE(file.CheckRowCount());
    EXPECT_GE(file.GetRowCount(), 100);
    EXPECT_EQ(file.GetHeader()->GetComment(), kCommentInHeader);
    ExpectSimulatorWaveform(file, 2);
    ExpectTimeColumns(file, false);
    EXPECT_EQ(run->WaitForState("connected", "0")["connected"], "0");
    // Told once, in a bubble and the log, with the port.
    const wxString lost = "The connection to the instrument at <i>" + wxString(link) + "</i> was lost";
    const wxString told = run->Hook("state");
    EXPECT_TRUE(told.Contains("bubble=" + lost)) << told;
    size_t lines = 0;
    for (const wxString& line : wxSplit(told, '\n'))
        lines += line.StartsWith("log=") && line.Contains(lost);
    EXPECT_EQ(lines, 1u) << told;

    core->Receive("CONT OFF\n", 9);
    core->ClearDevice(); // what it had queued for the old line is gone with the power
    pty = std::make_unique<ovk::KMXSimPty>(*core);
    std::string error;
    ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
    run->Command("1019");
    EXPECT_EQ(run->WaitForState("connected", "1")["connected"], "1") << run->Hook("state");
}

// "Open recording" asks for the file while the plug-ins still measure: cancelled, they go on
// as they were; a chosen file closes them and is viewed.
TEST_F(RecordingE2E, OpenRecordingAsksForTheFileBeforeItClosesThePlugins)
{
    run->Answer("cancel");
    run->Command(kOpenRecording);
    ASSERT_TRUE(WaitUntil([this] { return run->Hook("boxes").Contains("file\t"); })) << run->Hook("boxes");
    EXPECT_GE(plugin.Status(), 0) << "the plug-in is still served";
    for (int32_t type : plugin.TakeSeen()) {
        EXPECT_NE(type, ovk::WTPROTOCOL_CLOSE);
        EXPECT_NE(type, ovk::WTPROTOCOL_STOP);
    }
    auto state = run->State();
    EXPECT_EQ(state["mode"], "1");
    EXPECT_TRUE(state["plugins"].Contains("Reader")) << state["plugins"];

    {
        ovk::WTRequest date = Ask("DATE_MS", -1), time = Ask("TIME_MS", -1);
        date.SetDatatype(1);
        time.SetDatatype(1);
        WTRecordFile out(WTRecordFile::TypeValues, WTRecordFile::CreateHeader({date, time, Ask("UTRMS", 1)}));
        ASSERT_TRUE(out.Create(path)) << out.GetLastError();
        int32_t seconds = 0, msOfDay = 0;
        WTRecordFile::ComputeTimeColumns(1797328800000LL, seconds, msOfDay);
        ASSERT_TRUE(out.AppendRow(1797328800000LL, {double(seconds), double(msOfDay), 230.0}));
        ASSERT_TRUE(out.Save());
    }
    run->Answer("file:" + path);
    run->Command(kOpenRecording);
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_CLOSE));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_CLOSEACK));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_CLOSEACK));
    state = run->WaitForState("mode", "5");
    EXPECT_EQ(state["mode"], "5");
    EXPECT_EQ(state["recordfile"], path);
    EXPECT_EQ(state["recordrows"], "1");
}

namespace {

// xdotool with `args`: real pointer and key events through the X server, on the display the
// controller shows its windows on.
bool Xdo(const wxString& args)
{
    return std::system(("xdotool " + args).utf8_string().c_str()) == 0;
}

} // namespace

// The programmed start and stop times typed over the selected times with real keys, as a
// person does (a triple click, then the digits), and OK clicked right after the last digit:
// the armed triggers hold the typed times. A stop before its start is refused first, the
// dialog left open with all it holds.
TEST_F(RecordingE2E, TimesTypedIntoTheProgrammingDialogAreTheOnesArmed)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const wxDateTime now = wxDateTime::Now();
    if (now.GetHour() == 23 && now.GetMinute() >= 50)
        GTEST_SKIP() << "the typed times 23:58 and 23:59 must lie ahead";
    const wxString today = now.Format("%Y-%m-%d");

    // The screen rectangle of a control of the shown dialog, once it is there.
    auto where = [this](const wxString& name) {
        wxRect r;
        WaitUntil([&] {
            wxRemoveFile(run->hooks + "/programmingwhere");
            run->Command("programming where " + name);
            wxStopWatch watch;
            while (!run->HasHook("programmingwhere") && watch.Time() < 500)
                wxMilliSleep(10);
            const wxArrayString words = wxSplit(run->Hook("programmingwhere"), ' ', '\0');
            long x = 0, y = 0, w = 0, h = 0;
            if (words.size() != 5 || words[0] != name || !words[1].ToLong(&x) || !words[2].ToLong(&y) ||
                !words[3].ToLong(&w) || !words[4].ToLong(&h))
                return false;
            r = wxRect(int(x), int(y), int(w), int(h));
            return true;
        });
        return r;
    };
    auto centre = [](const wxRect& r) {
        return wxString::Format("mousemove %d %d", r.x + r.width / 2, r.y + r.height / 2);
    };
    auto tripleClick = [&](const wxRect& r) { return centre(r) + " click --repeat 3 --delay 80 1"; };

    run->Command("recordingcomment " + kComment);
    run->Command("programming show");
    run->Command(kEventRecording);
    const wxRect startCheck = where("starttimecheck");
    ASSERT_FALSE(startCheck.IsEmpty()) << "the dialog did not come";
    const wxRect stopCheck = where("stoptimecheck");
    const wxRect startTime = where("startdatetimectrl/timetextctrl");
    const wxRect stopTime = where("stopdatetimectrl/timetextctrl");
    const wxRect ok = where("#5100");
    ASSERT_FALSE(ok.IsEmpty());
    ASSERT_TRUE(Xdo(centre(startCheck) + " click 1 sleep 0.2 " + centre(stopCheck) + " click 1 sleep 0.2"));
    ASSERT_TRUE(Xdo(tripleClick(startTime) + " sleep 0.2 type --delay 40 235800"));
    ASSERT_TRUE(Xdo(tripleClick(stopTime) + " sleep 0.2 type --delay 40 235730"));
    ASSERT_TRUE(Xdo(centre(ok) + " click 1"));
    ASSERT_TRUE(WaitUntil([this] { return run->Hook("boxes").Contains("does not lie after the start time"); }))
        << run->Hook("boxes");
    EXPECT_TRUE(run->Hook("boxes").Contains("The stop time " + today + " 23:57:30 does not lie after the start time " +
                                            today + " 23:58:00."))
        << run->Hook("boxes");
    EXPECT_FALSE(where("#5100").IsEmpty()) << "the dialog stays open";

    // Corrected, and OK at once after the last digits (23:59:30, then its seconds 00).
    run->Answer("file:" + path);
    ASSERT_TRUE(Xdo(tripleClick(stopTime) + " sleep 0.2 type --delay 40 2359"));
    if (!shots.empty())
        run->Command("programming shot " + shots + "/programming_typed.png");
    // (xdotool's "type" takes all the words after it as text: the click is a second call.)
    ASSERT_TRUE(Xdo("type --delay 40 00"));
    ASSERT_TRUE(Xdo(centre(ok) + " click 1"));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP)) << run->Hook("boxes");
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_RECORDFILE));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_START));
    ASSERT_EQ(run->WaitForState("mode", "3")["mode"], "3");

    wxRemoveFile(run->hooks + "/triggerlist");
    run->Command("trigger list");
    ASSERT_TRUE(WaitUntil([this] { return run->HasHook("triggerlist"); }));
    EXPECT_EQ(run->Hook("triggerlist"), "at time " + today + " 23:58:00 start recording\nat time " + today +
                                             " 23:59:00 stop recording");
    FinishRecording();
    EXPECT_EQ(file.GetRowCount(), 0) << "the start lies ahead";
}
