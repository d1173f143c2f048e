// The waveform capture against the simulator of each model over a real pseudo-terminal: the
// settings it reads, the recording into the instrument's ring and the transfer part by part
// into a sampled-waveform recording.
#include "core/WTRecordFile.h"
#include "instrument/tests/SimDriver.h"

#include <atomic>
#include <cmath>
#include <unistd.h>

using namespace ovk;

namespace {

using Lines = std::vector<std::string>;

// Progress that moves the instrument's sampling clock on at every update, so that the ring
// fills by a known amount between two looks at its pointers; it can ask to abort at one
// update and answer the question either way.
struct ClockedProgress : WTSamplingProgress
{
    // Null leaves the simulator's time alone, as in the transfer test, which needs no samples to
    // arrive.
    std::atomic<double>* clock = nullptr;
    double step = 0;
    int updates = 0;
    // Counted from 0, so 2 means the third update; -1 never matches and the run is not
    // interrupted.
    int abortAt = -1;
    bool confirm = true;
    int questions = 0;
    int started = 0, closed = 0;
    wxString title;
    void Start(const wxString& t, const wxString&, int, bool) override
    {
        title = t;
        ++started;
    }
    bool Update(int) override
    {
        // A separate load and store, since += on an atomic double needs C++20. It relies on
        // nothing else moving the clock at the same time.
        if (clock)
            *clock = *clock + step;
        // Only the one matching update returns false. After a declined abort the later updates
        // return true again, so the question is not repeated.
        return updates++ != abortAt;
    }
    bool ConfirmAbort(const wxString&, const wxString&) override
    {
        ++questions;
        return confirm;
    }
    void Close() override { ++closed; }
};

// Adds to the simulated driver a start by model name and a recording file that is removed
// afterwards. Tests that loop over models call Start again for each one.
class CaptureOnSim : public ::testing::Test, public wttest::SimDriver
{
protected:
    void TearDown() override
    {
        // Stops the simulator first; the file name is empty in tests that never made a recording.
        Stop();
        if (!file.empty())
            ::unlink(file.c_str());
    }

    // Hides the two-argument Start of the base, which is therefore called by its full name.
    void Start(const std::string& model) { SimDriver::Start(model, "cap"); }

    // The lines from the first one equal to `from` on.
    static Lines From(const Lines& all, const std::string& from)
    {
        // Without a match the result is empty, so a missing line fails the comparison instead of
        // reading past the end.
        auto at = std::find(all.begin(), all.end(), from);
        return Lines(at, all.end());
    }

    std::unique_ptr<WTRecordFile> NewFile(const std::vector<WTWaveRequest>& requests)
    {
        // The process number keeps test programs running side by side apart. Within one process
        // the path is reused, so a single unlink is enough.
        file = wttest::TempDir() + "/capture-" + std::to_string(::getpid()) + ".wts";
        auto f = std::make_unique<WTRecordFile>(WTRecordFile::TypeWaveform, WTRecordFile::CreateWaveHeader(requests));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(f->Create(file)) << f->GetLastError();
        return f;
    }

    std::string file;
};

TEST_F(CaptureOnSim, ReadSettingsAsksEachModelItsOwnQueries)
{
    struct Case
    {
        const char* model;
        Lines tail; // after "FRMT 1"
    } cases[] = {
        {"KMX8",
         {"FRMT 1", "GMEM?", "INIM", "FREQ1?", "FREQ2?", "FREQ3?", "FREQ4?", "FREQ5?", "FREQ6?", "FREQ7?",
          "FREQ8?", "FILT? 0", "FILT? 1", "FILT? 2", "FILT? 3", "SACT", "SBTR?", "SATR?", "SCTT?", "SYNC?",
          "GFRQ?", "GBAS?"}},
        {"KMX6",
         {"FRMT 1", "GMEM?", "INIM", "FREQ1?", "FREQ2?", "FREQ3?", "FREQ4?", "FILT? 0", "FILT? 1", "SACT",
          "SBTR?", "SATR?", "SCTT?", "GFRQ?", "GMUL?"}},
        {"KMX2", {"FRMT 1", "GMEM?", "INIM", "FREQ1?", "FILT? 0", "SACT", "SBTR?", "SATR?", "SCTT?", "GFRQ?", "GMUL?"}},
    };
    for (const Case& c : cases) {
        Start(c.model);
        // Gives channel 1 no signal, so that its frequency has to come back as NaN and not as a
        // number.
        core->SetSilentChannels({1});
        ASSERT_GE(driver->SendCommand("FILT 12;SYNC 4"), 0);
        // Drops the lines sent so far, so that Received() shows what the capture itself sends.
        Quiet();
        WTSamplingCapture capture(driver.get(), nullptr);
        ASSERT_EQ(capture.ReadSettings(), 0) << c.model << " " << capture.GetLastError();
        const Lines all = Received();
        // The channel lists are read as text, the numbers as blocks.
        EXPECT_GT(From(all, "FRMT 0").size(), From(all, "FRMT 1").size()) << c.model;
        EXPECT_EQ(From(all, "FRMT 1"), c.tail) << c.model;
        const WTWaveformParams& p = capture.GetWaveformParams();
        EXPECT_EQ(p.memorysize, std::string(c.model) == "KMX8" ? 32000000 : std::string(c.model) == "KMX6" ? 3000000 : 1000000);
        ASSERT_EQ(p.basefrequencies.size(), p.physicalchannels.size()) << c.model;
        EXPECT_TRUE(std::isnan(p.basefrequencies[0])) << c.model; // no signal on channel 1
        // The KMX2 has one channel only and so no second frequency.
        if (p.basefrequencies.size() > 1) {
            EXPECT_FLOAT_EQ(p.basefrequencies[1], float(KMXSimWave::kFrequency));
        }
        EXPECT_EQ(p.groupfilters.front(), 12) << c.model;
        // Only the KMX8 is asked "SYNC?", and the 4 set above comes back as 2. The other models
        // report 1 without a query.
        EXPECT_EQ(p.syncchannel, std::string(c.model) == "KMX8" ? 2 : 1) << c.model;
        EXPECT_FLOAT_EQ(p.recordrate, float(core->GetSampleRate())) << c.model;
        // Both pointers are inclusive, hence the + 1: 0 to 9 are 10 samples. The cast widens
        // before the subtraction, so that it cannot overflow a narrower type.
        EXPECT_EQ(int64_t(p.memorystop) - p.memorystart + 1, core->GetRecordedCount()) << c.model;
    }
}

TEST_F(CaptureOnSim, RecordFreezesOnceTheRingHoldsTheCount)
{
    for (const char* model : {"KMX8", "KMX6", "KMX2"}) {
        Start(model);
        WTSamplingCapture capture(driver.get(), nullptr);
        ClockedProgress progress;
        progress.clock = &clock;
        progress.step = 0.01; // a hundredth of a second per look
        WTSamplingCapture recording(driver.get(), &progress);
        // Worth 0.045 s at the model's own rate. With 0.01 s per update, four updates are too few
        // and the fifth reaches the count.
        const long count = long(core->GetSampleRate() * 0.045);
        ASSERT_EQ(recording.Record(count), 0) << model << " " << recording.GetLastError();
        EXPECT_TRUE(core->IsFrozen()) << model;
        const WTWaveformParams& p = recording.GetWaveformParams();
        const int64_t held = int64_t(p.memorystop) - p.memorystart + 1;
        // The ring fills on between two looks, so it may hold more than asked for but never less.
        EXPECT_GE(held, count) << model;
        EXPECT_EQ(held, core->GetRecordedCount()) << model;
        EXPECT_EQ(progress.started, 1);
        EXPECT_EQ(progress.closed, 1);
        const Lines all = Received();
        // Keeps the two slices below, three lines from the front and five from the back, inside
        // the list.
        ASSERT_GE(all.size(), 8u);
        // Freezing and releasing the ring before waiting makes the recording start anew, so the
        // count is not met by older samples.
        EXPECT_EQ(Lines(all.begin(), all.begin() + 3), Lines({"FRZ?", "FRZ ON", "FRZ OFF"})) << model;
        EXPECT_EQ(Lines(all.end() - 5, all.end()), Lines({"FRZ ON", "SACT", "SBTR?", "SATR?", "SCTT?"})) << model;

        // Frozen already: the memory is taken as it is, nothing restarts it.
        Quiet();
        // Ten times the count still returns 0 at once. Success therefore does not promise that
        // many samples; the pointers tell how many there are.
        ASSERT_EQ(recording.Record(count * 10), 0);
        EXPECT_EQ(Received(), Lines({"FRZ?", "SACT", "SBTR?", "SATR?", "SCTT?"})) << model;
    }
}

TEST_F(CaptureOnSim, KMX8PointersAreNegatedAndAWrappedRingMovesTheFirstIndex)
{
    for (const char* model : {"KMX8", "KMX6"}) {
        Start(model);
        core->SetMemorySize(std::string(model) == "KMX8" ? 80000 : 30000); // a small ring
        ASSERT_GE(driver->SendCommand("FRZ OFF"), 0);
        Quiet();
        clock = clock + 2.0; // far more samples than the ring holds
        ASSERT_GE(driver->SendCommand("FRZ ON"), 0);
        Quiet();
        WTSamplingCapture capture(driver.get(), nullptr);
        ASSERT_TRUE(capture.ReadMemoryPointers());
        const WTWaveformParams& p = capture.GetWaveformParams();
        // Once the ring has wrapped, the number of samples held is its capacity.
        const long capacity = core->GetRecordedCount();
        const long total = core->GetTotalSamples();
        ASSERT_GT(total, capacity) << model; // wrapped
        // The KMX8 counts from a point half a ring further on. With 10000 held out of 25000
        // recorded, its pointers would be 10000 and 19999, while those of the KMX6 would be 15000
        // and 24999.
        const long trigger = std::string(model) == "KMX8" ? capacity / 2 : 0;
        EXPECT_EQ(p.memorystart, total - capacity - trigger) << model;
        EXPECT_EQ(p.memorystop, total - 1 - trigger) << model;
        EXPECT_LT(p.memorystart, p.memorystop);
    }
}

TEST_F(CaptureOnSim, AbortDuringRecordAsksAndHonoursTheAnswer)
{
    Start("KMX6");
    ClockedProgress progress;
    progress.clock = &clock;
    progress.step = 0.001;
    progress.abortAt = 2;
    progress.confirm = false; // "No": the recording goes on
    WTSamplingCapture capture(driver.get(), &progress);
    // Takes about ten updates of 0.001 s, so the third, where the abort is asked for, comes well
    // before the end.
    ASSERT_EQ(capture.Record(long(core->GetSampleRate() * 0.01)), 0);
    EXPECT_EQ(progress.questions, 1);

    Quiet();
    // The first recording left the ring frozen, and Record would take it as it is without a single
    // update.
    ASSERT_GE(driver->SendCommand("FRZ OFF"), 0);
    // Counting has to start again at 0 for the abort to come at the third update once more.
    progress.updates = 0;
    progress.confirm = true;
    EXPECT_EQ(capture.Record(long(core->GetSampleRate() * 0.01)), WTSamplingCapture::kFailed);
    EXPECT_EQ(progress.questions, 2);
    EXPECT_FALSE(core->IsFrozen()); // not frozen by an aborted recording
    // The progress is closed after an abort as well as after a completed recording.
    EXPECT_EQ(progress.closed, 2);
}

TEST_F(CaptureOnSim, TransferGoesInPartsAndComputesPowerFromCurrentAndVoltage)
{
    for (const char* model : {"KMX8", "KMX6", "KMX2"}) {
        Start(model);
        // The zero ranges are placeholders: Transfer writes its own first and last index into each
        // entry.
        const std::vector<WTWaveRequest> selection = {
            {'i', 1, 0, 0}, {'u', 1, 0, 0}, {'p', 1, 0, 0}};
        WTSamplingCapture capture(driver.get(), nullptr);
        capture.SetSelection(selection);
        auto f = NewFile(selection);
        // From -100 to 9899 are 10000 samples, fetched in parts of 4000, 4000 and 2000. Negative
        // indices are valid.
        ASSERT_EQ(capture.Transfer(-100, 9899, 4000, 3, f.get()), 0) << model << " " << capture.GetLastError();
        // Kind 4 is the current and 5 the voltage. The power column causes no query of its own, as
        // it is their product.
        EXPECT_EQ(From(Received(), "FRMT 1"),
                  Lines({"FRMT 1", "WAVE1? 4,(-100:3899)", "WAVE1? 5,(-100:3899)", "WAVE1? 4,(3900:7899)",
                         "WAVE1? 5,(3900:7899)", "WAVE1? 4,(7900:9899)", "WAVE1? 5,(7900:9899)"}))
            << model;
        ASSERT_TRUE(f->Flush());
        ASSERT_EQ(f->GetRowCount(), 10000) << model;
        const double rate = core->GetSampleRate();
        // The first and last rows, both sides of the first part boundary and one row inside a
        // part.
        for (int row : {0, 3999, 4000, 9999, 1234}) {
            // Row 0 holds the first index of the range, -100.
            const long index = row - 100;
            const float i = float(KMXSimWave::Value(4, 1, index, rate));
            const float u = float(KMXSimWave::Value(5, 1, index, rate));
            EXPECT_EQ(float(f->GetValue(row, 0)), i) << model << " " << row;
            EXPECT_EQ(float(f->GetValue(row, 1)), u) << model << " " << row;
            // Compared exactly: the product has to be formed from the two float samples.
            EXPECT_EQ(float(f->GetValue(row, 2)), i * u) << model << " " << row;
        }
        EXPECT_EQ(capture.GetSelection()[0].startidx, -100);
        EXPECT_EQ(capture.GetSelection()[2].endidx, 9899);
    }
}

TEST_F(CaptureOnSim, APowerAloneIsQueriedWithItsOwnKind)
{
    Start("KMX6");
    WTSamplingCapture capture(driver.get(), nullptr);
    capture.SetSelection({{'p', 2, 0, 0}});
    // The file may be null; the samples are then still requested, but stored nowhere.
    ASSERT_EQ(capture.Transfer(0, 9, 4000, 3, nullptr), 0);
    EXPECT_EQ(From(Received(), "FRMT 1"), Lines({"FRMT 1", "WAVE2? 6,(0:9)"}));
    WTSamplingCapture empty(driver.get(), nullptr);
    // Without a selection there is nothing to request, and that counts as a failure.
    EXPECT_EQ(empty.Transfer(0, 9, 4000, 3, nullptr), WTSamplingCapture::kFailed);
}

TEST_F(CaptureOnSim, AFailedPartIsRetriedUpToTheLimit)
{
    // A limit of 3 retries allows four attempts per part, so three bad replies are overcome and a
    // fourth ends the transfer.
    for (int failures : {3, 4}) {
        Start("KMX8");
        KMXSimFault fault = wttest::Fault(KMXSimFault::NO_HASH);
        fault.times = failures;
        core->SetFault("WAVE2?", fault);
        WTSamplingCapture capture(driver.get(), nullptr);
        capture.SetSelection({{'u', 2, 0, 0}});
        auto f = NewFile(capture.GetSelection());
        const int rc = capture.Transfer(0, 7999, 4000, 3, f.get());
        ASSERT_TRUE(f->Flush());
        Lines queries;
        // Keeps only the waveform queries, since setup lines come before them.
        for (const std::string& l : Received())
            if (l.rfind("WAVE", 0) == 0)
                queries.push_back(l);
        if (failures == 3) {
            EXPECT_EQ(rc, 0) << capture.GetLastError();
            // Three failed attempts and the good one ask for the same range. Only then does the
            // second part follow, and it needs no retry.
            Lines expected(4, "WAVE2? 5,(0:3999)");
            expected.push_back("WAVE2? 5,(4000:7999)");
            EXPECT_EQ(queries, expected);
            EXPECT_EQ(f->GetRowCount(), 8000);
            EXPECT_EQ(float(f->GetValue(0, 0)), float(KMXSimWave::Value(5, 2, 0, core->GetSampleRate())));
        } else {
            EXPECT_EQ(rc, WTSamplingCapture::kFailed);
            // After the last attempt the transfer stops, so the second part is never requested.
            EXPECT_EQ(queries, Lines(4, "WAVE2? 5,(0:3999)"));
            EXPECT_EQ(f->GetRowCount(), 0); // nothing of the failed part
        }
    }
}

TEST_F(CaptureOnSim, AbortDuringTransferKeepsThePartsAppended)
{
    Start("KMX2");
    ClockedProgress progress;
    progress.abortAt = 2; // during the second part (two requests per part)
    WTSamplingCapture capture(driver.get(), &progress);
    capture.SetSelection({{'i', 1, 0, 0}, {'u', 1, 0, 0}});
    auto f = NewFile(capture.GetSelection());
    // A confirmed abort has its own result here, whereas Record reports it as kFailed.
    EXPECT_EQ(capture.Transfer(0, 9999, 4000, 3, f.get()), WTSamplingCapture::kAborted);
    ASSERT_TRUE(f->Flush());
    // The first part was complete and stays in the file; the interrupted second one adds no rows.
    EXPECT_EQ(f->GetRowCount(), 4000);
    EXPECT_EQ(progress.questions, 1);
    EXPECT_EQ(progress.closed, 1);
}

} // namespace
