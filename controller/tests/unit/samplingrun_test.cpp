// The sampling run without windows: a simulated instrument of each model on a real
// pseudo-terminal, the dialog answered by the same set-up its start button runs, and the
// ".wts" and ".wth" read back against the simulator's known waveforms.
#include "controller/core/WTSamplingRun.h"
#include "core/WTRecordFile.h"
#include "core/WTWaveRecordHeader.h"
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/drivers/WTSamplingCapture.h"
#include "instrument/tests/SimDriver.h"
#include "recording/WTSamplingSetup.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <unistd.h>

using namespace ovk;

namespace {

using Lines = std::vector<std::string>;

// Each Update moves the simulator's clock on by 0.01, so simulated time passes as the run polls
// its progress instead of by real waiting. The pointer has to be set before a run; Start does it.
struct ClockedProgress : WTSamplingProgress
{
    std::atomic<double>* clock = nullptr;
    int updates = 0;
    // Zero-based number of the Update call that reports an abort. With -1 no call does, because
    // updates counts up from 0.
    int abortAt = -1;
    void Start(const wxString&, const wxString&, int, bool) override {}
    bool Update(int) override
    {
        *clock = *clock + 0.01;
        // The post-increment compares the count from before this call, so abortAt = 0 makes the
        // very first Update return false. Later calls return true again.
        return updates++ != abortAt;
    }
    bool ConfirmAbort(const wxString&, const wxString&) override { return true; }
    void Close() override {}
};

// Plays three parts for the run under test: gtest fixture, simulated instrument with its driver,
// and the owner whose callbacks the run calls. Answers to the run come from choice, measuringMode,
// typed and cancelFile; what it did is left in events, flags, asked and current, which the tests
// check afterwards.
class RunOnSim : public ::testing::Test, public wttest::SimDriver, public WTSamplingRunOwner
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = wttest::TempDir() + "/samplingrun-" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
    }
    void TearDown() override
    {
        // The recording goes first, before its files are unlinked; rmdir comes last because it
        // removes only an empty directory.
        Forget();
        Stop();
        for (const char* ext : {".wts", ".wth"})
            ::unlink((dir + "/run" + ext).c_str());
        ::rmdir(dir.c_str());
    }
    // Deletes the recording the fixture owns. Resetting the pointer makes a second call harmless,
    // which matters because both Start and TearDown call it.
    void Forget()
    {
        delete current;
        current = nullptr;
    }
    // Brings up a fresh simulator and clears everything an earlier run left, so a test can loop
    // over models. It does not touch choice, so Choose or an assignment must set that for each
    // test.
    void Start(const std::string& model)
    {
        Forget();
        SimDriver::Start(model, "run");
        ASSERT_GE(driver->SendCommand("MODE 2"), 0); // the mode a failed run puts back
        Quiet();
        progress.clock = &clock;
        progress.updates = 0;
        progress.abortAt = -1;
        events.clear();
        flags = -1;
        cancelFile = false;
        typed.clear();
        measuringMode = 3;
    }
    std::string Wts() const { return dir + "/run.wts"; }
    std::string Wth() const { return dir + "/run.wth"; }

    // WTSamplingRunOwner.
    WTKMXBase* GetDriver() override { return driver.get(); }
    void SetBusy(const wxString&) override {}
    void WarningBox(const wxString& text) override { events.push_back("warning " + text.ToStdString()); }
    void ErrorBox(const wxString& text) override
    {
        // What the instrument had received when the box came up.
        const Lines lines = Received();
        // The last line received is made part of the event, so a test can prove from one string
        // that the instrument had been restored before the user saw the message.
        events.push_back("error " + text.ToStdString() + " after " + (lines.empty() ? "" : lines.back()));
    }
    void LogError(const wxString& text) override { events.push_back("log " + text.ToStdString()); }
    void LogMessage(const wxString&) override {}
    // Stands in for the dialog. Returning false means cancelled, either because choice has no
    // waves or because the set-up refused the plan. Otherwise Program has already sent the
    // settings to the instrument and filled in samples, which is handed on with the waves and the
    // measuring mode.
    bool ShowSamplingDialog(WTSamplingCapture& capture, WTSamplingAnswer& answer) override
    {
        if (choice.waves.empty())
            return false;
        int samples = 0;
        const WTSamplingPlan plan = WTSamplingSetup::Program(*driver, choice, capture.GetWaveformParams(), samples);
        if (plan.refusal != WTSamplingPlan::kNone)
            return false;
        answer.waves = choice.waves;
        answer.measuringMode = measuringMode;
        answer.samples = samples;
        return true;
    }
    wxString AskSamplingFile() override
    {
        // Noted before answering, so the lines received up to here are those sent before the
        // question. An empty name returned below means the file dialog was cancelled.
        asked = Received().size();
        return cancelFile ? wxString() : wxString(typed.empty() ? Wts() : typed);
    }
    WTSamplingProgress* GetProgress() override { return &progress; }
    // Takes ownership of the file and deletes the one held before. The argument must therefore not
    // be the recording already held.
    void SetCurrentRecording(WTRecordFile* file) override
    {
        delete current;
        current = file;
    }
    // Start sets flags to -1, so a test that still finds -1 knows the run never got this far.
    void EnterSamplingMode(int32_t f) override { flags = f; }

    void Choose(std::vector<WTHarmRequest> harmonics, int channel = 1)
    {
        choice.fundamental = 50;
        choice.maximumHarmonic = 20;
        choice.interharmonics = 0;
        // The limits are far wider than the instrument's memory, so the run has to narrow them to
        // what was recorded. Current comes before voltage, which makes current column 0 and
        // voltage column 1 of the \".wts\".
        choice.waves = {{'i', channel, -10000000, 10000000}, {'u', channel, -10000000, 10000000}};
        choice.harmonics = std::move(harmonics);
    }

public:
    // Public because the case lambdas reach these members through a RunOnSim reference, and a test
    // body, being in a derived class, may not use protected members that way.
    std::string dir;
    ClockedProgress progress;
    WTSamplingChoice choice;
    WTRecordFile* current = nullptr;
    std::vector<std::string> events;
    int32_t flags = -1;
    int measuringMode = 3;
    size_t asked = 0; // lines the instrument had received when the file was asked for
    bool cancelFile = false;
    std::string typed; // the name the file dialog gives, when not run.wts
};

// Brings an angle into -180 to 180 by whole turns, so that a difference of 359.8 degrees counts as
// -0.2 and passes a tolerance of 0.5. The argument must be finite, or the loops would not end.
double Wrap(double degrees)
{
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

TEST_F(RunOnSim, KnownSinesGiveTheirSamplesAndHarmonicsOnEveryModel)
{
    for (const char* model : {"KMX8", "KMX6", "KMX2"}) {
        Start(model);
        const int ch = 1;
        // The order of the requests is the order of the \".wth\" columns: 0 frequency, 1 and 2
        // current amplitude and phase, 3 and 4 voltage amplitude and phase, 5 power.
        Choose({{'F', 'F', 0}, {'I', 'A', ch}, {'I', 'P', ch}, {'U', 'A', ch}, {'U', 'P', ch}, {'P', 'A', ch}});
        WTSamplingRun run(*this);
        ASSERT_EQ(run.Run(), 0) << model;
        EXPECT_EQ(events, std::vector<std::string>()) << model;
        EXPECT_EQ(flags, 0x10) << model;
        ASSERT_NE(current, nullptr) << model;
        EXPECT_EQ(current->GetType(), WTRecordFile::TypeSpectrum) << model;
        EXPECT_EQ(current->GetPath(), Wth());
        ASSERT_TRUE(current->Save()); // as the run control finishes it

        // The instrument: measuring mode 0, the memory released after the last part.
        const Lines lines = Received();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "MODE 0"), lines.end()) << model;
        EXPECT_EQ(lines.back(), "FRZ OFF") << model;
        EXPECT_FALSE(core->IsFrozen()) << model;

        // The samples are the simulator's waveform at the positions transferred, which lie
        // within the recorded range.
        WTRecordFile wts;
        ASSERT_TRUE(wts.Open(Wts())) << wts.GetLastError();
        const auto* header = dynamic_cast<const WTWaveRecordHeader*>(wts.GetHeader());
        ASSERT_NE(header, nullptr);
        const WTWaveformParams& p = header->GetWaveformParams();
        const std::vector<WTWaveRequest>& waves = header->GetSampleRequests();
        ASSERT_EQ(waves.size(), 2u);
        EXPECT_GE(waves[0].startidx, p.memorystart) << model;
        // The requested end of 10000000 has been cut to the last recorded position.
        EXPECT_EQ(waves[0].endidx, p.memorystop) << model;
        // Both indices are inclusive, hence the added 1.
        EXPECT_EQ(wts.GetRowCount(), waves[0].endidx - waves[0].startidx + 1) << model;
        for (const std::string& l : lines)
            if (l.rfind("WAVE", 0) == 0) {
                // The starred conversions read the number after WAVE and the first argument
                // without storing them, so a full match returns 2, for the two ends of the range.
                long a = 0, b = 0;
                ASSERT_EQ(std::sscanf(l.c_str(), "WAVE%*d? %*d,(%ld:%ld)", &a, &b), 2) << l;
                EXPECT_GE(a, p.memorystart) << l;
                EXPECT_LE(b, p.memorystop) << l;
            }
        const double rate = core->GetSampleRate();
        EXPECT_FLOAT_EQ(p.recordrate, float(rate));
        for (int row = 0; row < wts.GetRowCount(); row += 37) {
            // Rows count from 0 but the simulator's waveform is a function of the memory index, so
            // the start index has to be added. Every 37th row is enough of a sample.
            const long index = waves[0].startidx + row;
            // Both sides are narrowed to float, which allows an exact comparison of stored and
            // computed values.
            ASSERT_EQ(float(wts.GetValue(row, 0)), float(KMXSimWave::Value(4, ch, index, rate))) << model << row;
            ASSERT_EQ(float(wts.GetValue(row, 1)), float(KMXSimWave::Value(5, ch, index, rate))) << model << row;
        }

        // The harmonics: RMS amplitudes within 0.5 %, phases within 0.5 degrees, the
        // phases counted from the current's fundamental.
        WTRecordFile wth;
        ASSERT_TRUE(wth.Open(Wth())) << wth.GetLastError();
        // Harmonics 0 to 20 without interharmonics give (20 + 1) * (0 + 1) = 21 lines, so the row
        // number is the harmonic's order.
        ASSERT_EQ(wth.GetRowCount(), 21) << model;
        const double peak = KMXSimWave::kCurrentPeak * (1.0 + (ch - 1) / 10.0);
        // Checks one harmonic's frequency, current amplitude and phase. The amplitude tolerance is
        // 0.5 % of the fundamental's peak, also for small harmonics.
        auto expectLine = [&](int h, double ia, double ip, const char* what) {
            EXPECT_NEAR(wth.GetValue(h, 0), 50.0 * h, 1e-3) << model << " " << what;
            EXPECT_NEAR(wth.GetValue(h, 1), ia, 0.005 * peak) << model << " " << what;
            // The phase of a vanishing amplitude is only noise, so it is compared only above 1 %
            // of the peak.
            if (ia > 0.01 * peak) {
                EXPECT_NEAR(Wrap(wth.GetValue(h, 2) - ip), 0, 0.5) << model << " " << what;
            }
        };
        // Angle of the current's fundamental, with the voltage's taken as 0; it is the reference
        // for all expected phases.
        const double theta1 = -KMXSimWave::kPhaseDegrees;
        expectLine(1, peak / std::sqrt(2.0), 0, "fundamental");
        for (const KMXSimWave::Harmonic& h : KMXSimWave::kHarmonics) {
            const double theta = -KMXSimWave::kPhaseDegrees - h.phaseDegrees;
            // Moving the time origin to the fundamental shifts harmonic h by h times the
            // fundamental's angle. With theta1 = -30 and a third harmonic at -40, the expected
            // phase would be -40 - 3 * (-30) = 50.
            expectLine(h.order, h.ratio * peak / std::sqrt(2.0), theta - h.order * theta1, "harmonic");
        }
        expectLine(2, 0, 0, "even");
        EXPECT_NEAR(wth.GetValue(1, 3), KMXSimWave::kVoltagePeak / std::sqrt(2.0), 0.005 * KMXSimWave::kVoltagePeak);
        EXPECT_NEAR(Wrap(wth.GetValue(1, 4) - (0 - theta1)), 0, 0.5) << model; // the voltage leads
        // Active power is the product of the RMS values and the cosine of the phase angle; the two
        // factors of 1/sqrt(2) make the division by 2.
        const double power = KMXSimWave::kVoltagePeak * peak / 2 * std::cos(KMXSimWave::kPhaseDegrees * M_PI / 180);
        EXPECT_NEAR(wth.GetValue(1, 5), power, 0.01 * power) << model;
        EXPECT_NEAR(wth.GetValue(3, 5), 0, 0.01 * power) << model; // no voltage harmonic
    }
}

TEST_F(RunOnSim, InterharmonicsKeepThePhasesOfTheHarmonics)
{
    // With k interharmonics harmonic h lies at line h (k + 1); the phases are counted from the
    // fundamental there, not from line 1, which is then an interharmonic the wave lacks.
    Start("KMX8");
    const int ch = 1, k = 2;
    // No frequency is requested here, so the columns start at once with current amplitude 0,
    // current phase 1 and voltage phase 2.
    Choose({{'I', 'A', ch}, {'I', 'P', ch}, {'U', 'P', ch}});
    choice.interharmonics = k;
    WTSamplingRun run(*this);
    ASSERT_EQ(run.Run(), 0);
    EXPECT_EQ(events, std::vector<std::string>());
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->Save());
    WTRecordFile wth;
    ASSERT_TRUE(wth.Open(Wth())) << wth.GetLastError();
    ASSERT_EQ(wth.GetRowCount(), 21 * (k + 1));
    const double peak = KMXSimWave::kCurrentPeak;
    const double theta1 = -KMXSimWave::kPhaseDegrees;
    EXPECT_NEAR(wth.GetValue(k + 1, 0), peak / std::sqrt(2.0), 0.005 * peak);
    EXPECT_NEAR(wth.GetValue(k + 1, 1), 0, 0.5) << "the fundamental of the first phase series";
    EXPECT_NEAR(Wrap(wth.GetValue(k + 1, 2) + theta1), 0, 0.5) << "the voltage leads";
    EXPECT_NEAR(wth.GetValue(1, 0), 0, 0.005 * peak) << "line 1 is an interharmonic";
    for (const KMXSimWave::Harmonic& h : KMXSimWave::kHarmonics) {
        const int line = h.order * (k + 1);
        if (line >= wth.GetRowCount())
            continue;
        const double theta = -KMXSimWave::kPhaseDegrees - h.phaseDegrees;
        EXPECT_NEAR(wth.GetValue(line, 0), h.ratio * peak / std::sqrt(2.0), 0.005 * peak) << h.order;
        if (h.ratio > 0.01) {
            EXPECT_NEAR(Wrap(wth.GetValue(line, 1) - (theta - h.order * theta1)), 0, 0.5) << h.order;
        }
    }
}

TEST_F(RunOnSim, ABareFileNameBecomesASampledWaveformFile)
{
    Start("KMX6");
    Choose({{'F', 'F', 0}, {'I', 'A', 1}});
    // The name has no extension; the run must add \".wts\" for the samples and put the \".wth\"
    // beside it, without creating a file under the bare name.
    typed = dir + "/bare";
    WTSamplingRun run(*this);
    ASSERT_EQ(run.Run(), 0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetPath(), dir + "/bare.wth");
    ASSERT_TRUE(current->Save());
    EXPECT_FALSE(wxFileExists(dir + "/bare"));
    WTRecordFile wts;
    ASSERT_TRUE(wts.Open(dir + "/bare.wts")) << wts.GetLastError();
    EXPECT_EQ(wts.GetType(), WTRecordFile::TypeWaveform);
    EXPECT_NE(dynamic_cast<const WTWaveRecordHeader*>(wts.GetHeader()), nullptr);
}

TEST_F(RunOnSim, WaveformsAloneBecomeTheCurrentRecordingWithoutAnalysis)
{
    Start("KMX6");
    Choose({});
    WTSamplingRun run(*this);
    ASSERT_EQ(run.Run(), 0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetType(), WTRecordFile::TypeWaveform);
    EXPECT_GT(current->GetRowCount(), 0);
    EXPECT_NE(::access(Wth().c_str(), F_OK), 0);
}

TEST_F(RunOnSim, AnAnalysisThatCannotBeMadeLeavesTheSamplesCurrentAndNoZeros)
{
    Start("KMX6");
    // A current amplitude of channel 2, whose samples were not recorded.
    Choose({{'F', 'F', 0}, {'I', 'A', 2}});
    WTSamplingRun run(*this);
    // The run still succeeds, since the samples were saved. The failed analysis shows up only as a
    // log entry, not as an error box.
    ASSERT_EQ(run.Run(), 0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetType(), WTRecordFile::TypeWaveform);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("log ", 0), 0u) << events[0];
    EXPECT_NE(::access(Wth().c_str(), F_OK), 0);
    EXPECT_EQ(flags, 0x10);
}

TEST_F(RunOnSim, AutoRangeOnChannelTwoWarnsOnceAndGivesTheInstrumentLocal)
{
    Start("KMX6");
    ASSERT_GE(driver->SendCommand("IAM2 1"), 0);
    Quiet();
    // An empty choice has no waves, which ShowSamplingDialog answers with false.
    choice = WTSamplingChoice(); // the dialog is cancelled
    WTSamplingRun run(*this);
    EXPECT_EQ(run.Run(), -1);
    const Lines lines = Received();
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l); };
    EXPECT_NE(at("IAM2?"), lines.end());
    EXPECT_NE(at("LEN"), lines.end());
    EXPECT_EQ(at("IAM3?"), lines.end());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("warning You have auto-range enabled", 0), 0u);
    // Cancelled: the instrument measures in its mode from before the run again.
    EXPECT_EQ(lines.back(), "MODE 2");
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(flags, -1);
}

TEST_F(RunOnSim, FailuresReleaseTheMemoryBeforeTheirMessage)
{
    struct Case
    {
        const char* what;
        // Sets up the failure on the running fixture. It has to be called after Start, which would
        // reset abortAt.
        std::function<void(RunOnSim&)> arrange;
        const char* message;
    } cases[] = {
        {"transfer", [](RunOnSim& t) { t.core->SetFault("WAVE1?", wttest::Fault(KMXSimFault::NO_HASH)); },
         "error Error while transferring sampling values. after MODE 2"},
        {"record", [](RunOnSim& t) { t.progress.abortAt = 0; },
         "error Could not record enough sampling values. Transfer aborted. after MODE 2"},
    };
    for (const Case& c : cases) {
        Start("KMX8");
        Choose({{'F', 'F', 0}, {'I', 'A', 1}});
        c.arrange(*this);
        WTSamplingRun run(*this);
        EXPECT_EQ(run.Run(), -1) << c.what;
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.back(), c.message) << c.what;
        const Lines lines = Received();
        ASSERT_GE(lines.size(), 2u);
        // The unfreeze must be followed by the mode from before the run, as the last two lines.
        // Since the message ends in \"after MODE 2\", both had arrived before the box came up.
        EXPECT_EQ(lines[lines.size() - 2], "FRZ OFF") << c.what;
        EXPECT_FALSE(core->IsFrozen()) << c.what;
        EXPECT_EQ(current, nullptr) << c.what;
        EXPECT_EQ(flags, -1) << c.what;
    }
    // The failed transfer's file stays as far as it was written.
    EXPECT_EQ(::access(Wts().c_str(), F_OK), 0);
}

TEST_F(RunOnSim, TransientsSwitchTheModeBeforeTheFileIsAskedExceptOnTheKMX8)
{
    for (const char* model : {"KMX8", "KMX6", "KMX2"}) {
        Start(model);
        Choose({});
        measuringMode = 4;
        cancelFile = true; // no file: the run ends there
        WTSamplingRun run(*this);
        EXPECT_EQ(run.Run(), -1);
        const Lines lines = Received();
        ASSERT_LE(asked, lines.size());
        // Only the lines received before the file question count, because a \"MODE 4\" sent after
        // it would not prove the order. The check above keeps the iterator within the list.
        const Lines before(lines.begin(), lines.begin() + long(asked));
        const bool sent = std::find(before.begin(), before.end(), "MODE 4") != before.end();
        EXPECT_EQ(sent, std::string(model) != "KMX8") << model;
        EXPECT_EQ(lines.back(), "MODE 2") << model; // and back after the cancelled choice
    }
}

// The spectrum step refuses what it cannot analyse instead of writing a ".wth" of zeros.
TEST(SamplingSpectrum, RecordingsTheAnalysisCannotServeGiveNoHarmonicsFile)
{
    // At 6250 samples per second a 50 Hz period has 125 samples, so 145 rows hold one period and
    // 20 more, while 100 rows hold less than one. At 1000 samples per second harmonic 40 would be
    // 2000 Hz, above the 500 Hz limit of half the rate. Nine interharmonics need ten periods, 1250
    // samples.
    struct Case
    {
        const char* what;
        float rate;
        int harmonics, inter, rows;
        WTHarmRequest request;
        bool made;
    } cases[] = {
        {"one period and the margin", 6250, 20, 0, 145, {'I', 'A', 1}, true},
        {"cut short", 6250, 20, 0, 100, {'I', 'A', 1}, false},
        {"more lines than the transform gives", 1000, 40, 0, 40, {'I', 'A', 1}, false},
        {"no column for the voltage of channel 2", 6250, 20, 0, 145, {'U', 'A', 2}, false},
        {"interharmonics need ten periods", 6250, 20, 9, 145, {'I', 'A', 1}, false},
    };
    const std::string base = wttest::TempDir() + "/spectrum-" + std::to_string(::getpid());
    for (const Case& c : cases) {
        const std::vector<WTWaveRequest> waves = {{'i', 1, 0, c.rows - 1}, {'u', 1, 0, c.rows - 1}};
        auto* header = static_cast<WTWaveRecordHeader*>(WTRecordFile::CreateWaveHeader(waves));
        WTWaveformParams p;
        p.recordrate = c.rate;
        p.fundamentalfrequency = 50;
        p.maximumharmonic = c.harmonics;
        p.numberofinterharmonics = c.inter;
        p.spectrumrequests = {{'F', 'F', 0}, c.request};
        header->SetWaveformParams(p);
        WTRecordFile wts(WTRecordFile::TypeWaveform, header);
        ASSERT_TRUE(wts.Create(base + ".wts"));
        std::vector<std::vector<float>> columns(2);
        for (int n = 0; n < c.rows; ++n) {
            columns[0].push_back(float(KMXSimWave::Value(4, 1, n, c.rate)));
            columns[1].push_back(float(KMXSimWave::Value(5, 1, n, c.rate)));
        }
        ASSERT_TRUE(wts.AppendSamples(0, columns));
        ASSERT_TRUE(wts.Save());
        ::unlink((base + ".wth").c_str());
        wxString error;
        // A null result means the recording was refused; otherwise the unique_ptr owns the new
        // file. The error text must be empty exactly when a file was made.
        std::unique_ptr<WTRecordFile> wth(WTSamplingRun::CreateSpectrumRecording(&wts, error));
        EXPECT_EQ(wth != nullptr, c.made) << c.what;
        EXPECT_EQ(error.empty(), c.made) << c.what << ": " << error;
        // The previous case's \".wth\" was unlinked before the call, so a file found here was made
        // by this case.
        EXPECT_EQ(::access((base + ".wth").c_str(), F_OK) == 0, c.made) << c.what;
        if (wth) {
            ASSERT_TRUE(wth->Save());
            EXPECT_EQ(wth->GetRowCount(), (c.harmonics + 1) * (c.inter + 1));
            // Column 0 is the frequency, so column 1 is the current amplitude, and row 1 is the
            // fundamental.
            EXPECT_NEAR(wth->GetValue(1, 1), KMXSimWave::kCurrentPeak / std::sqrt(2.0), 0.05) << c.what;
        }
    }
    ::unlink((base + ".wts").c_str());
    ::unlink((base + ".wth").c_str());
}

TEST(SamplingRunRange, TheTransferNeverStartsBeforeTheRecordedValues)
{
    struct Case
    {
        // The expected first position is last - samples - 1, but not below start. For 9999 and
        // 5020 that is 4978, giving 5022 positions; with start 4980 it is raised to 4980, leaving
        // exactly 5020. The last case lies close to the largest int, where adding samples to stop
        // would overflow.
        int start, stop, samples, first, last;
    } cases[] = {
        {0, 9999, 5020, 4978, 9999},        // N + 2 positions
        {4980, 9999, 5020, 4980, 9999},      // exactly N recorded: no position before them
        {-5000, 4999, 5020, -22, 4999},      // the KMX8's indices around its trigger point
        {2147483000, 2147483600, 100, 2147483499, 2147483600},
    };
    for (const Case& c : cases) {
        int first = 0, last = 0;
        WTSamplingRun::TransferRange(c.start, c.stop, c.samples, first, last);
        EXPECT_EQ(first, c.first) << c.start;
        EXPECT_EQ(last, c.last) << c.start;
    }
}

} // namespace
