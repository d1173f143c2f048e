// Each model driver against the simulator of its own model over a real pseudo-terminal: the
// drivers and the instrument speak the same language. The arithmetic edge cases are the
// scripted tests' (modeldrivers_test); here every command goes over the wire.
#include "SimLink.h"
#include "instrument/drivers/WTKMX2.h"
#include "instrument/drivers/WTKMX6.h"
#include "instrument/catalogue/KMXValueCatalogue.h"
#include "instrument/drivers/WTKMX8.h"

#include <wx/tokenzr.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace ovk;

namespace {

using Lines = std::vector<std::string>;

std::string CataloguePath()
{
    const char* app = std::getenv("WT_APP_DIR");
    return std::string(app ? app : "build/app") + "/dist/kmxcommands.db";
}

class DriverOnSim : public ::testing::Test
{
protected:
    void TearDown() override
    {
        driver.reset();
        pty.reset();
        core.reset();
        KMXLinkLimits::Restore();
    }

    // A simulated instrument of the model on a pseudo-terminal and its driver, connected in
    // the short command set with binary answers, as the controller works.
    void Start(const std::string& model)
    {
        TearDown(); // the previous instrument, its terminal first
        KMXLinkLimits::Set(wttest::GenerousLimits());
        KMXSimCore::Options o;
        o.model = model;
        o.cycleMs = 5;
        core = std::make_unique<KMXSimCore>(o);
        std::string error;
        ASSERT_TRUE(core->LoadCatalogue(CataloguePath(), &error)) << error;
        pty = std::make_unique<KMXSimPty>(*core);
        link = wttest::TempDir() + "/ttyKMX" + std::to_string(::getpid());
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        driver = WTKMXBase::Create(
            DeviceData(wxString::Format("OVK,%s,12345,4.066", model), link, 38400, KMX_IF_SERIAL));
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->Open(), 0) << driver->GetLastError();
        ASSERT_GE(driver->SetLanguage(1), 0);
        Format(1);
    }

    void Format(int format)
    {
        ASSERT_GE(driver->SendCommand(wxString::Format("FRMT %i", format)), 0);
        Quiet();
    }

    // Waits until nothing is in flight on the terminal, then starts a fresh transcript.
    void Quiet()
    {
        wttest::Settle(*driver, *core);
        core->ClearTranscript();
    }

    // What the instrument received since the last Quiet, one entry per line, once every
    // command sent (also those that read no answer) has arrived.
    Lines Received() const
    {
        wttest::SentBytesArrived(*driver->GetIO(), *core);
        Lines lines;
        std::string cur;
        for (char c : wttest::WithoutMarks(core->GetReceived())) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        return lines;
    }

    // The setting commands among them (no queries, no "*CLS").
    Lines Settings() const
    {
        Lines out;
        for (const std::string& l : Received())
            if (l.find('?') == std::string::npos && l != "*CLS")
                out.push_back(l);
        return out;
    }

    std::string Errors() const
    {
        std::string all;
        for (const std::string& e : core->GetErrors())
            all += e + "; ";
        return all;
    }

    std::unique_ptr<KMXSimCore> core;
    std::unique_ptr<KMXSimPty> pty;
    std::unique_ptr<WTKMXBase> driver;
    std::string link;
};

TEST_F(DriverOnSim, GroupFiltersCutoffsAndSampleRates)
{
    struct Case
    {
        const char* model;
        int group, index;
        double cutoff, rate;
        const char* query;
    } cases[] = {
        {"KMX8", 0, 1, 270000, 375000, "FILT? 0"}, {"KMX8", 2, 12, 6000, 12500, "FILT? 2"},
        {"KMX8", 3, 24, 87.5, 195.313, "FILT? 3"}, {"KMX8", 1, 0, 0, 0, "FILT? 1"},
        {"KMX6", 1, 12, 87.5, 195, "FILT? 1"},     {"KMX6", 0, 5, 18000, 24000, "FILT? 0"},
        {"KMX2", 0, 12, 87.5, 195.313, "FILT?"},   {"KMX2", 0, 2, 2000, 10000, "FILT?"},
    };
    for (const Case& c : cases) {
        Start(c.model);
        ASSERT_GE(driver->SendCommand(wxString::Format("FILT %i %i", c.index, c.group)), 0);
        Quiet();
        EXPECT_DOUBLE_EQ(driver->GetGroupFilterCutoff(c.group), c.cutoff)
            << c.model << " " << c.index;
        EXPECT_DOUBLE_EQ(driver->GetGroupSampleRate(c.group), c.rate) << c.model << " " << c.index;
        EXPECT_EQ(Received(), Lines({c.query, c.query})) << c.model;
        EXPECT_EQ(Errors(), "") << c.model;
        // The filter chosen for a frequency is one the instrument accepts and that passes it.
        const int chosen = driver->FilterIndexForFrequency(static_cast<float>(c.rate / 2));
        if (chosen > 0) {
            ASSERT_GE(driver->SendCommand(wxString::Format("FILT %i %i", chosen, c.group)), 0);
            EXPECT_GE(driver->GetGroupFilterCutoff(c.group), c.rate / 2)
                << c.model << " " << chosen;
            EXPECT_EQ(Errors(), "") << c.model << " " << chosen;
        }
        TearDown();
    }

    // An index without a filter in the model's table is refused, and the group keeps its
    // filter.
    struct Missing
    {
        const char* model;
        int index;
    } missing[] = {{"KMX8", 8}, {"KMX8", 13}, {"KMX8", 21}, {"KMX8", 27}, {"KMX6", 14}, {"KMX2", 14}};
    for (const Missing& m : missing) {
        Start(m.model);
        ASSERT_GE(driver->SendCommand("FILT 3 0"), 0);
        ASSERT_GE(driver->SendCommand(wxString::Format("FILT %i 0", m.index)), 0);
        EXPECT_DOUBLE_EQ(driver->GetGroupFilterCutoff(0), driver->FilterCutoff(3)) << m.model << " " << m.index;
        EXPECT_EQ(Errors(), "-222,\"Data out of range\"; ") << m.model << " " << m.index;
        TearDown();
    }
}

TEST_F(DriverOnSim, KMX8TopRateFollowsTheGroupFilters)
{
    Start("KMX8");
    EXPECT_DOUBLE_EQ(driver->MaxSampleRate(), 3000000);
    // Group 1 only exists with a wiring that splits channels 1-4.
    driver->SendCommand("FILT 12 1");
    EXPECT_DOUBLE_EQ(driver->MaxSampleRate(), 3000000);
    driver->SendCommand("WIRE 2 0");
    EXPECT_DOUBLE_EQ(driver->MaxSampleRate(), 100000);
    driver->SendCommand("FILT 3 1");
    EXPECT_DOUBLE_EQ(driver->MaxSampleRate(), 1500000);
    EXPECT_TRUE(driver->IsSampleRateSupported(3000000.0f));
    EXPECT_EQ(Errors(), "");
}

TEST_F(DriverOnSim, WiringCodesMapChannelsToGroups)
{
    struct Case
    {
        int wire0, wire1;
        std::vector<int> groups;       // KMX8 channels 1..9
        std::vector<int> filterGroups; // that exist
    } cases[] = {
        {0, 0, {0, 0, 0, 0, 2, 2, 2, 2, 0}, {0, 2}},
        {15, 1, {0, 0, 1, 0, 2, 2, 2, 3, 0}, {0, 1, 2, 3}},
        {10, 15, {0, 1, 0, 1, 2, 2, 3, 2, 0}, {0, 1, 2, 3}},
        {2, 9, {0, 0, 1, 1, 2, 2, 2, 3, 0}, {0, 1, 2}},
    };
    Start("KMX8");
    auto* k8 = static_cast<WTKMX8*>(driver.get());
    for (const Case& c : cases) {
        driver->SendCommand(wxString::Format("WIRE %i 0;WIRE %i 1", c.wire0, c.wire1));
        for (int ch = 1; ch <= 9; ++ch)
            EXPECT_EQ(driver->ChannelFilterGroup(ch), c.groups[static_cast<size_t>(ch - 1)])
                << c.wire0 << "/" << c.wire1 << " channel " << ch;
        std::vector<int> groups;
        EXPECT_TRUE(k8->GetFilterGroups(groups));
        EXPECT_EQ(groups, c.filterGroups) << c.wire0 << "/" << c.wire1;
    }
    EXPECT_EQ(Errors(), "");

    // The channel layout in text answers: channels 5-8 not fitted, wirings 2 and -1.
    core->SetFittedChannels({1, 2, 3, 4});
    driver->SendCommand("WIRE 2 0;WIRE -1 1");
    Format(0);
    EXPECT_EQ(driver->GetChannels(), std::vector<int>({1, 2, 3, 4, 9, 10, 15, 16}));
    EXPECT_EQ(driver->GetPowerChannels(), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(driver->GetCalculatedChannels(), std::vector<int>({9, 10}));
    EXPECT_EQ(driver->GetWiringGroupCount(), 2);

    for (auto [wire, ch3, ch4] : {std::tuple{2, 1, 1}, {1, 0, 1}, {0, 0, 0}, {7, 1, 1}}) {
        Start("KMX6");
        driver->SendCommand(wxString::Format("WIRE %i", wire));
        EXPECT_EQ(driver->ChannelFilterGroup(3), ch3) << wire;
        EXPECT_EQ(driver->ChannelFilterGroup(4), ch4) << wire;
        EXPECT_EQ(driver->ChannelFilterGroup(2), 0) << wire;
        EXPECT_EQ(Errors(), "") << wire;
        TearDown();
    }
}

TEST_F(DriverOnSim, KMX6FamilySamplingSetUp)
{
    struct Case
    {
        const char* model;
        long memory;
        int mask;
        float rate, duration;
        bool ok;
        Lines settings;
    } cases[] = {
        {"KMX6", 300000, 24, 1000.0f, 1.0f, true, {"CYCL 0.050000", "GMUL 972"}},
        {"KMX2", 3000000, 8, 10.0f, 1.0f, true, {"CYCL 60.000000", "GMUL 1000"}},
        {"KMX6", 3000, 8, 1000.0f, 100.0f, false, {}},
        {"KMX2", 1000, 8, 1000.0f, 10.0f, false, {}},
    };
    for (const Case& c : cases) {
        Start(c.model);
        core->SetMemorySize(c.memory);
        driver->SendCommand(wxString::Format("SSAM %i", c.mask));
        Quiet();
        EXPECT_EQ(driver->SetupSampling(c.rate, c.duration), c.ok) << c.model << " " << c.rate;
        Lines expected = {"GMEM?", "SSAM?"};
        expected.insert(expected.end(), c.settings.begin(), c.settings.end());
        EXPECT_EQ(Received(), expected) << c.model << " " << c.rate;
        EXPECT_EQ(Errors(), "") << c.model;
        if (c.ok) {
            // The instrument then samples at least as fast as asked.
            float rate = 0;
            ASSERT_EQ(driver->QueryFloat("GFRQ?", rate), 0);
            EXPECT_GE(rate, c.rate) << c.model;
        }
        TearDown();
    }
}

TEST_F(DriverOnSim, KMX8SamplingSetUp)
{
    Start("KMX8");
    core->SetFittedChannels({1, 2, 3, 4});
    core->SetMemorySize(80000000);
    driver->SendCommand("FILT 12 2"); // top rate 100000
    Quiet();
    EXPECT_TRUE(driver->SetupSampling(100000.0f, 1.0f));
    EXPECT_EQ(Settings(),
              Lines({"FRZ OFF", "CYCL 0.050000", "FRZ ON", "FRZ OFF", "GBAS 0.002000"}));
    const Lines sent = Received();
    EXPECT_EQ(sent.back(), "GFRQ?");
    EXPECT_EQ(sent[sent.size() - 2], "GBAS?");
    EXPECT_EQ(Errors(), "");
    EXPECT_NEAR(core->GetSampleRate(), 100000, 0.1);
    EXPECT_FALSE(core->IsFrozen());

    struct Refused
    {
        float rate, duration;
    } refused[] = {{100001.0f, 1.0f}, {100000.0f, 30.0f}};
    for (const Refused& r : refused) {
        Quiet();
        EXPECT_FALSE(driver->SetupSampling(r.rate, r.duration)) << r.rate << " " << r.duration;
        EXPECT_EQ(Settings(), Lines({"FRZ OFF"})) << r.rate << " " << r.duration;
    }
    Quiet();
    EXPECT_FALSE(driver->SetupSampling(0.0f, 1.0f));
    EXPECT_TRUE(Received().empty());

    // The channel list is learnt in the middle of the binary set-up; a wiring code whose
    // binary answer holds a line feed byte (10) must not upset the queries after it.
    Start("KMX8");
    core->SetFittedChannels({1, 2, 5});
    driver->SendCommand("WIRE 10 0;WIRE 2 1");
    Quiet();
    EXPECT_TRUE(driver->SetupSampling(100000.0f, 1.0f));
    EXPECT_EQ(Settings(),
              Lines({"FRZ OFF", "CYCL 0.050000", "FRZ ON", "FRZ OFF", "GBAS 0.002000"}));
    EXPECT_EQ(driver->GetPowerChannels(), std::vector<int>({1, 2, 5}));
    EXPECT_EQ(Errors(), "");
    // Learning the power channels in binary answers leaves the channel layout, which is
    // read in text answers, whole.
    Format(0);
    EXPECT_EQ(driver->GetChannels(), std::vector<int>({1, 2, 5, 12, 13, 17, 18}));
}

// The KMX8 starts and stops its sampling memory with "TCTL". The smaller models' drivers send
// "START" and "STOP", which are the instrument's interval measurement: the memory goes on
// recording, and only "FRZ" freezes it.
TEST_F(DriverOnSim, SamplingActiveAndState)
{
    struct Case
    {
        const char* model;
        const char* on;
        const char* off;
        const char* state;
        bool freezes;
    } cases[] = {{"KMX8", "TCTL 1", "TCTL 0", "TSTA?", true},
                 {"KMX6", "START", "STOP", "FRZ?", false},
                 {"KMX2", "START", "STOP", "FRZ?", false}};
    for (const Case& c : cases) {
        Start(c.model);
        std::atomic<double> now = 0; // the terminal's thread reads it
        core->SetSamplingClock([&now] { return now.load(); });
        EXPECT_EQ(driver->GetSamplingState(), 1) << c.model; // records from the start
        EXPECT_TRUE(driver->SetSamplingActive(true));
        EXPECT_EQ(driver->GetSamplingState(), 1) << c.model;
        EXPECT_TRUE(driver->SetSamplingActive(false));
        EXPECT_EQ(driver->GetSamplingState(), c.freezes ? 2 : 1) << c.model;
        EXPECT_EQ(core->GetIntervalState(), c.freezes ? 0 : 2) << c.model;
        EXPECT_EQ(Received(), Lines({c.state, c.on, c.state, c.off, c.state})) << c.model;

        // A fresh recording fills at the sampling rate; frozen, it holds still. (A query
        // after a command makes sure the instrument has taken it.)
        ASSERT_GE(driver->SendCommand("FRZ OFF"), 0);
        EXPECT_EQ(driver->GetSamplingState(), 1) << c.model;
        const double rate = core->GetSampleRate();
        ASSERT_GT(rate, 0) << c.model;
        now = 0.01;
        const long recorded = static_cast<long>(std::floor(0.01 * rate));
        EXPECT_EQ(core->GetRecordedCount(), recorded) << c.model;
        if (c.freezes)
            EXPECT_TRUE(driver->SetSamplingActive(false));
        else
            ASSERT_GE(driver->SendCommand("FRZ ON"), 0);
        EXPECT_EQ(driver->GetSamplingState(), 2) << c.model; // the instrument has it
        now = 1e6;
        EXPECT_EQ(core->GetRecordedCount(), recorded) << c.model;
        EXPECT_EQ(Errors(), "") << c.model;
        TearDown();
    }
}

// What the waveform capture does with the sampling memory, through the driver's own queries:
// latch the pointers, take the first index from "SBTR?" (negated on the KMX8, whose indices
// start before its trigger point) and the last from "SATR?", and transfer exactly the values
// the ring holds, also once it has wrapped.
TEST_F(DriverOnSim, CaptureTransfersWhatTheWrappedRingHolds)
{
    struct Case
    {
        const char* model;
        long memory; // 1000 values per channel and type
        double seconds;
    } cases[] = {{"KMX8", 8 * 4 * 1000, 0.05}, {"KMX6", 3 * 2 * 1000, 2.0}, {"KMX2", 2 * 1000, 2.0}};
    for (const Case& c : cases) {
        Start(c.model);
        std::atomic<double> now = 0;
        core->SetSamplingClock([&now] { return now.load(); });
        core->SetMemorySize(c.memory);
        ASSERT_GE(driver->SendCommand("FRZ OFF"), 0);
        ASSERT_EQ(driver->GetSamplingState(), 1); // taken
        const double rate = core->GetSampleRate();
        now = c.seconds;
        ASSERT_GE(driver->SendCommand("FRZ ON"), 0);
        ASSERT_EQ(driver->GetSamplingState(), 2);
        const long total = core->GetTotalSamples();
        ASSERT_GT(total, 2000) << c.model << ": the ring has wrapped";
        ASSERT_EQ(core->GetRecordedCount(), 1000) << c.model;

        // ReadMemoryPointers.
        int first = 0, last = 0;
        ASSERT_GE(driver->SendCommand("SACT"), 0);
        ASSERT_EQ(driver->QueryInt("SBTR?", first), 0);
        if (driver->GetModel() == "KMX8")
            first = -first;
        ASSERT_EQ(driver->QueryInt("SATR?", last), 0);
        EXPECT_EQ(last - first + 1, 1000) << c.model;
        const long trigger = std::string(c.model) == "KMX8" ? 500 : 0;
        EXPECT_EQ(first, total - 1000 - trigger) << c.model; // the oldest has moved on
        EXPECT_EQ(last, total - 1 - trigger) << c.model;

        // Transfer of the current of channel 1 in two parts.
        std::vector<float> values;
        for (int part = 0; part < 2; ++part) {
            const int a = first + part * 500, b = a + 499;
            ASSERT_GT(driver->Write(wxString::Format("WAVE1? 4,(%i:%i)", a, b)), 0);
            std::vector<unsigned char> bytes;
            ASSERT_EQ(driver->ReadBlock(bytes, 500 * 4), 500 * 4) << c.model << " part " << part;
            const size_t at = values.size();
            values.resize(at + 500);
            std::memcpy(values.data() + at, bytes.data(), bytes.size());
        }
        for (int k = 0; k < 1000; k += 97)
            EXPECT_EQ(values[static_cast<size_t>(k)],
                      static_cast<float>(KMXSimWave::Value(4, 1, first + k, rate)))
                << c.model << " index " << first + k;
        EXPECT_EQ(Errors(), "") << c.model;
        TearDown();
    }
}

// The user script's variables as the controller takes them: the list from "*TST? 10" into
// the value catalogue, then each entry's own query, alone and in the continuous output.
TEST_F(DriverOnSim, ScriptVariablesReachTheCatalogueAndAnswer)
{
    Start("KMX2");
    core->SetScriptVariables({{"U1", "V", 230.5}, {"", "", 0}, {"Eff", "%", 97.0}});
    wxString list;
    ASSERT_TRUE(driver->QueryBlock("*TST? 10", list));
    KMXValueCatalogue catalogue;
    const KMXValueEntryArray vars = catalogue.ParseScriptVariables(list);
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].GetValue().GetName(), "U1");
    EXPECT_EQ(vars[0].GetValue().GetUnit(), "V");
    EXPECT_EQ(vars[1].GetValue().GetName(), "Eff");
    EXPECT_EQ(vars[1].GetQuery(), "VAR? (2:2)");
    const float expected[] = {230.5f, 97.0f};
    for (size_t i = 0; i < vars.size(); ++i) {
        float value = 0;
        ASSERT_EQ(driver->QueryFloat(vars[i].GetQuery(), value), 0) << vars[i].GetQuery();
        EXPECT_EQ(value, expected[i]) << vars[i].GetQuery();
    }

    ASSERT_TRUE(driver->Write("ACTN;*TST? 21;" + vars[1].GetQuery() + "\n", -1));
    ASSERT_TRUE(driver->Write("CONT ON\n", -1));
    std::vector<unsigned char> cycle;
    ASSERT_EQ(driver->ReadBlock(cycle, 8), 8);
    float value = 0;
    std::memcpy(&value, cycle.data() + 4, 4);
    EXPECT_EQ(value, 97.0f);
    ASSERT_GE(driver->SendCommand("CONT OFF"), 0);
    EXPECT_EQ(Errors(), "");
}

TEST_F(DriverOnSim, SetupHeader)
{
    Start("KMX8");
    wxArrayString commands;
    ASSERT_EQ(driver->ReadSetupHeader(commands), 0);
    EXPECT_NE(commands.Index("WAVE"), wxNOT_FOUND);
    EXPECT_NE(commands.Index("TCTL"), wxNOT_FOUND);
    EXPECT_NE(commands.Index("START"), wxNOT_FOUND); // the interval measurement, on every model
    EXPECT_EQ(commands.Index("SSAM"), wxNOT_FOUND);  // a command of the smaller models
    EXPECT_EQ(commands.Index("IRIP"), wxNOT_FOUND);  // newer than the firmware
    EXPECT_EQ(commands.Index(""), wxNOT_FOUND);

    struct Case
    {
        KMXSimFault::Kind fault;
        int rc;
    } cases[] = {
        {KMXSimFault::SHORT_DATA, -3},  // the block stops arriving
        {KMXSimFault::BAD_LENGTH, -2},  // the header line's length is no number
        {KMXSimFault::DIGIT_ZERO, -2},  // the digit does not match the length field
        {KMXSimFault::NO_LINE_END, -4}, // the block's last byte is no line feed
        {KMXSimFault::NO_HASH, -1},
    };
    for (const Case& c : cases) {
        KMXSimFault f;
        f.kind = c.fault;
        f.times = 1;
        core->SetFault("SHEAD?", f);
        wxArrayString kept;
        kept.Add("kept");
        // A block that stops arriving runs out the block limit: a short one for that case.
        KMXLinkLimits limits = wttest::GenerousLimits();
        if (c.fault == KMXSimFault::SHORT_DATA)
            limits.blockReadMs = wttest::ShortLimits().blockReadMs;
        KMXLinkLimits::Set(limits);
        EXPECT_EQ(driver->ReadSetupHeader(kept), c.rc) << c.fault;
        KMXLinkLimits::Set(wttest::GenerousLimits());
        EXPECT_EQ(kept, wxSplit("kept", ',')) << c.fault;
        // The connection recovers: the next header reads whole.
        wxArrayString again;
        EXPECT_EQ(driver->ReadSetupHeader(again), 0) << c.fault;
        EXPECT_EQ(again, commands) << c.fault;
    }
}

TEST_F(DriverOnSim, FittedOptions)
{
    Start("KMX6");
    Format(0);
    core->SetOptionBits(3);
    wxArrayString options = driver->GetOptions();
    ASSERT_EQ(options.size(), 2u * 17);
    EXPECT_EQ(options[0], "Interface COM A: ");
    EXPECT_EQ(options[1], "yes");
    EXPECT_EQ(options[3], "yes");
    for (size_t i = 5; i < options.size(); i += 2)
        EXPECT_EQ(options[i], "no") << options[i - 1];
    core->SetOptionBits(0);
    options = driver->GetOptions();
    ASSERT_EQ(options.size(), 2u * 17);
    for (size_t i = 1; i < options.size(); i += 2)
        EXPECT_EQ(options[i], "no") << options[i - 1];
    TearDown();

    // The KMX8 counts its power channels and DSP boards in the upper bits.
    Start("KMX8");
    Format(0);
    core->SetFittedChannels({1, 2, 3});
    options = driver->GetOptions();
    ASSERT_GE(options.size(), 4u);
    EXPECT_EQ(options[options.size() - 3], "3");
    EXPECT_EQ(options[options.size() - 1], "2");
    EXPECT_EQ(Received(), Lines({"OPTN?"}));
    EXPECT_EQ(Errors(), "");
}

TEST_F(DriverOnSim, ModelWithoutDriver)
{
    Start("KMX8");
    driver->Close();
    core->SetIdentity("OVK", "KMX7", "555", "4.066");
    KMXDevice device(DeviceData(KMX_IF_SERIAL, link, 38400));
    ASSERT_EQ(device.Open(), 0) << device.GetLastError();
    EXPECT_EQ(device.GetModel(), "KMX7");
    EXPECT_EQ(WTKMXBase::Create(device.GetDeviceData()), nullptr);
    EXPECT_NE(WTKMXBase::Create(DeviceData("OVK,KMX8,555,4.066")), nullptr);
}

} // namespace
