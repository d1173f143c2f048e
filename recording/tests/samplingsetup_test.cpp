// The sampling set-up of the dialog's start button, without a window: the arithmetic as a
// table per model, and the programming of a simulated instrument over a pseudo-terminal.
#include "instrument/tests/SimDriver.h"
#include "instrument/drivers/WTKMXBase.h"
#include "recording/WTSamplingSetup.h"

#include <cmath>
#include <limits>

using namespace ovk;

namespace {

std::unique_ptr<WTKMXBase> Driver(const char* model)
{
    return WTKMXBase::Create(DeviceData(wxString::Format("OVK,%s,12345,4.066", model), wxString(), -1,
                                        KMX_IF_EXTERNAL));
}

TEST(SamplingSetup, RateFilterDurationAndSamplesPerModel)
{
    struct Case
    {
        const char* model;
        float f0;
        int harmonics, inter;
        float rate;
        int filter;
        const char* command;
        float duration;
        long samples;
    } cases[] = {
        // Half the required rate picks the filter; the rate is twice its sampling frequency.
        {"KMX8", 50, 40, 0, 20000, 16, "FILT 16;FILT 16,1;FILT 16,2;FILT 16,3", 0.02f, 420},
        // The product is rounded to float before the ceiling: 750000 x 0.001f gives 750.00006.
        {"KMX8", 1000, 200, 0, 750000, 1, "FILT 1;FILT 1,1;FILT 1,2;FILT 1,3", 0.001f, 771},
        {"KMX6", 50, 40, 9, 7000, 2, "FILT 2;FILT 2,1", 0.2f, 1420},
        {"KMX6", 50, 250, 0, 48000, 5, "FILT 5;FILT 5,1", 0.02f, 980},
        // No filter passes 20 kHz: the required rate stays (aliasing may occur).
        {"KMX6", 50, 400, 0, 40000, 0, "FILT 0;FILT 0,1", 0.02f, 820},
        {"KMX2", 50, 40, 0, 20000, 2, "FILT 2", 0.02f, 420},
        {"KMX2", 60, 50, 4, 25000, 6, "FILT 6", float(5 * (1.0f / 60)), 2104},
    };
    for (const Case& c : cases) {
        auto driver = Driver(c.model);
        ASSERT_NE(driver, nullptr);
        const WTSamplingPlan p = WTSamplingSetup::Plan(*driver, c.f0, c.harmonics, c.inter, 0);
        const std::string what = std::string(c.model) + " " + std::to_string(c.f0) + "/" + std::to_string(c.harmonics);
        EXPECT_EQ(p.refusal, WTSamplingPlan::kNone) << what;
        EXPECT_FLOAT_EQ(p.requiredRate, float(c.harmonics) * 2 * c.f0) << what;
        EXPECT_FLOAT_EQ(p.rate, c.rate) << what;
        EXPECT_EQ(p.filterIndex, c.filter) << what;
        EXPECT_EQ(p.filterCommand, c.command) << what;
        EXPECT_FLOAT_EQ(p.duration, c.duration) << what;
        EXPECT_EQ(p.estimatedSamples, c.samples) << what;
    }
}

TEST(SamplingSetup, RefusalsBeforeTheInstrumentIsAsked)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float f0;
        int harmonics, inter;
        long memory;
        WTSamplingPlan::Refusal refusal;
    } cases[] = {
        {0, 40, 0, 0, WTSamplingPlan::kBadFrequency},     {-50, 40, 0, 0, WTSamplingPlan::kBadFrequency},
        {nan, 40, 0, 0, WTSamplingPlan::kBadFrequency},   {inf, 40, 0, 0, WTSamplingPlan::kBadFrequency},
        {50, 0, 0, 0, WTSamplingPlan::kBadCounts},        {50, 40, -1, 0, WTSamplingPlan::kBadCounts},
        {50, 100001, 0, 0, WTSamplingPlan::kBadCounts},   {50, 40, 10001, 0, WTSamplingPlan::kBadCounts},
        // The spin fields' limits: 2 x 10^9 samples per channel.
        {50, 100000, 10000, 0, WTSamplingPlan::kTooMuchMemory},
        {50, 40, 9, 1000, WTSamplingPlan::kTooMuchMemory}, // 1420 samples, a memory of 1000
        {50, 40, 9, 1420, WTSamplingPlan::kNone},
    };
    auto driver = Driver("KMX6");
    for (const Case& c : cases) {
        const WTSamplingPlan p = WTSamplingSetup::Plan(*driver, c.f0, c.harmonics, c.inter, c.memory);
        EXPECT_EQ(p.refusal, c.refusal) << c.f0 << " " << c.harmonics << " " << c.inter;
        EXPECT_EQ(p.GetMessage().empty(), c.refusal == WTSamplingPlan::kNone);
    }
}

class SetupOnSim : public ::testing::Test, public wttest::SimDriver
{
protected:
    void Start(const std::string& model) { SimDriver::Start(model, "setup"); }
    void TearDown() override { Stop(); }
};

TEST_F(SetupOnSim, ProgramsTheInstrumentAndCountsTheSamples)
{
    Start("KMX6");
    WTSamplingChoice choice;
    choice.fundamental = 50;
    choice.maximumHarmonic = 40;
    choice.interharmonics = 9;
    choice.waves = {{'i', 1, -10000000, 10000000}, {'u', 1, -10000000, 10000000}};
    choice.harmonics = {{'F', 'F', 0}, {'I', 'A', 1}};
    WTWaveformParams params;
    params.memorysize = 3000000;
    int samples = 0;
    const WTSamplingPlan p = WTSamplingSetup::Program(*driver, choice, params, samples);
    ASSERT_EQ(p.refusal, WTSamplingPlan::kNone) << p.GetMessage();
    const std::vector<std::string> lines = Received();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              std::vector<std::string>({"SSAM 24", "FILT 2;FILT 2,1", "*OPC?"}));
    EXPECT_EQ(lines.back(), "GFRQ?");
    const float inUse = float(core->GetSampleRate());
    EXPECT_FLOAT_EQ(params.recordrate, inUse);
    EXPECT_EQ(samples, int(std::ceil(float(inUse * p.duration))) + 20);
    EXPECT_FLOAT_EQ(params.fundamentalfrequency, 50);
    EXPECT_EQ(params.maximumharmonic, 40);
    EXPECT_EQ(params.numberofinterharmonics, 9);
    EXPECT_EQ(params.spectrumrequests, choice.harmonics);
    EXPECT_TRUE(core->GetErrors().empty());

    // A fundamental without a number is refused before anything goes to the instrument.
    core->ClearTranscript();
    choice.fundamental = std::numeric_limits<float>::quiet_NaN();
    samples = 7;
    EXPECT_EQ(WTSamplingSetup::Program(*driver, choice, params, samples).refusal, WTSamplingPlan::kBadFrequency);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(samples, 7);
    choice.fundamental = 50;
    choice.waves.clear();
    EXPECT_EQ(WTSamplingSetup::Program(*driver, choice, params, samples).refusal, WTSamplingPlan::kNoWaves);
    EXPECT_TRUE(Received().empty());
}

TEST_F(SetupOnSim, ARateTheModelCannotSampleIsRefused)
{
    Start("KMX2");
    WTSamplingChoice choice;
    choice.fundamental = 1000;
    choice.maximumHarmonic = 60; // 120 kHz, above the KMX2's top rate
    choice.waves = {{'i', 1, 0, 0}};
    WTWaveformParams params;
    int samples = 0;
    EXPECT_EQ(WTSamplingSetup::Program(*driver, choice, params, samples).refusal, WTSamplingPlan::kRateTooHigh);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(params.maximumharmonic, 60); // the analysis settings are written before the check
}

} // namespace

namespace {

// The instrument pulled while the sampling dialog is open: its start says the instrument is
// gone, not that the harmonics are too many, and nothing is programmed on the dead line.
TEST_F(SetupOnSim, APulledInstrumentIsToldLostNotTooManyHarmonics)
{
    Start("KMX6");
    WTSamplingChoice choice;
    choice.fundamental = 50;
    choice.maximumHarmonic = 40;
    choice.waves = {{'i', 1, -10000000, 10000000}};
    choice.harmonics = {{'F', 'F', 0}, {'I', 'A', 1}};
    WTWaveformParams params;
    int samples = 0;
    pty.reset();
    const WTSamplingPlan p = WTSamplingSetup::Program(*driver, choice, params, samples);
    EXPECT_EQ(p.refusal, WTSamplingPlan::kInstrumentLost);
    EXPECT_TRUE(p.GetMessage().StartsWith("The connection to the instrument was lost")) << p.GetMessage();
    EXPECT_EQ(samples, 0);
}

} // namespace
