/*
 * Runs the KMX2, KMX6 and KMX8 drivers against a scripted instrument and checks both what they
 * return and what they send. A test creates a driver from a model text, scripts replies by exact
 * query, calls a driver method and then reads the transcript. A scripted reply stays in force
 * until it is replaced or silenced, so one test can step through several instrument states. A
 * query without a reply acts as an instrument that does not answer, and shows up as a failure
 * value such as 0, -1 or false. Lines() holds queries and commands, while Commands() leaves the
 * queries out.
 */
#include "instrument/drivers/WTKMX2.h"
#include "instrument/drivers/WTKMX6.h"
#include "instrument/drivers/WTKMX8.h"
#include "instrument/tests/DriverFixture.h"

#include <gtest/gtest.h>

using wttest::ScriptedDriver;
using wttest::ScriptedIO;

namespace {

using Lines = std::vector<std::string>;

// Makes one request per letter and keeps repeats, so "uui" gives three requests; channel 1 and the
// range 0 to 99 are the same for each.
std::vector<ovk::WTWaveRequest> Waves(const std::string& types)
{
    std::vector<ovk::WTWaveRequest> waves;
    for (char t : types)
        waves.emplace_back(t, 1, 0, 99);
    return waves;
}

} // namespace

TEST(ModelDrivers, BoundByExactModelText)
{
    for (const char* model : {"KMX2", "KMX6", "KMX8"})
        EXPECT_NE(ScriptedDriver(model).driver, nullptr) << model;
    // Lower case, a trailing blank or an unknown model leaves the driver null, so callers have to
    // check it before use.
    for (const char* model : {"kmx8", "KMX8 ", "DMM7", ""})
        EXPECT_EQ(ScriptedDriver(model).driver, nullptr) << model;
    EXPECT_EQ(ScriptedDriver("KMX8")->GetFilterGroupCount(), 4u);
    EXPECT_EQ(ScriptedDriver("KMX6")->GetFilterGroupCount(), 2u);
    EXPECT_EQ(ScriptedDriver("KMX2")->GetFilterGroupCount(), 1u);
}

TEST(ModelDrivers, FilterTables)
{
    struct Case
    {
        const char* model;
        int index;
        // Both values are 0 for an index without a filter. That includes a gap inside the KMX8
        // table: 8 has none, although 7 and 9 do. KMX6 and KMX2 share cutoffs but not rates: index
        // 2 is 2000 on both, with 3500 against 10000.
        double cutoff, rate;
    } cases[] = {
        {"KMX8", 1, 270000, 375000}, {"KMX8", 7, 21000, 46875},  {"KMX8", 8, 0, 0},
        {"KMX8", 9, 11000, 23437.5}, {"KMX8", 24, 87.5, 195.313}, {"KMX8", 26, 30, 150},
        {"KMX8", 27, 0, 0},          {"KMX8", 0, 0, 0},          {"KMX8", -1, 0, 0},
        {"KMX6", 2, 2000, 3500},     {"KMX2", 2, 2000, 10000},   {"KMX6", 5, 18000, 24000},
        {"KMX2", 5, 18000, 25000},   {"KMX6", 12, 87.5, 195},    {"KMX2", 12, 87.5, 195.313},
        {"KMX6", 13, 30, 150},       {"KMX2", 14, 0, 0},         {"KMX6", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Nothing is scripted here, so both lookups have to come from the driver's own table
        // without asking the instrument.
        ScriptedDriver d(c.model);
        EXPECT_DOUBLE_EQ(d->FilterCutoff(c.index), c.cutoff) << c.model << " " << c.index;
        EXPECT_DOUBLE_EQ(d->FilterSampleRate(c.index), c.rate) << c.model << " " << c.index;
    }
}

TEST(ModelDrivers, FilterIndexForFrequency)
{
    struct Case
    {
        const char* model;
        float f;
        // The expected index is the filter with the lowest cutoff that is not below the frequency.
        // On the KMX8, 30.0 fits index 26 exactly, while 30.5 needs the next wider one, 25. Above
        // the widest cutoff the result is 0. Indices do not follow cutoff order, as on the KMX6,
        // where 9500 gives 1 but 9200 gives 3.
        int index;
    } cases[] = {
        {"KMX8", 270000.0f, 1}, {"KMX8", 270001.0f, 0}, {"KMX8", 30.0f, 26}, {"KMX8", 30.5f, 25},
        {"KMX8", 10500.0f, 9},  {"KMX8", 0.0f, 26},     {"KMX6", 18000.0f, 5}, {"KMX6", 18001.0f, 0},
        {"KMX6", 9500.0f, 1},   {"KMX6", 9200.0f, 3},   {"KMX6", 61.0f, 12}, {"KMX2", 25.0f, 13},
        {"KMX2", 2001.0f, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptedDriver(c.model)->FilterIndexForFrequency(c.f), c.index) << c.model << " " << c.f;
}

TEST(ModelDrivers, GroupFiltersAskTheirGroup)
{
    ScriptedDriver k8("KMX8");
    k8.io.Answer("FILT? 2", ScriptedIO::Int(12));
    // The reply 12 is a filter index, which the driver looks up in its table: cutoff 6000, rate
    // 12500.
    EXPECT_DOUBLE_EQ(k8->GetGroupFilterCutoff(2), 6000);
    EXPECT_DOUBLE_EQ(k8->GetGroupSampleRate(2), 12500);
    EXPECT_DOUBLE_EQ(k8->GetGroupFilterCutoff(1), 0); // no answer

    ScriptedDriver k2("KMX2");
    k2.io.Answer("FILT?", ScriptedIO::Int(2));
    EXPECT_DOUBLE_EQ(k2->GetGroupSampleRate(0), 10000);
    // With its single filter group the KMX2 is asked without a group number.
    EXPECT_EQ(k2.io.Lines(), Lines({"FILT?"}));
}

TEST(ModelDrivers, KMX8MaxSampleRateFollowsTheFilters)
{
    ScriptedDriver d("KMX8");
    d.io.Answer("WIRE? 0", ScriptedIO::Int(0));
    d.io.Answer("WIRE? 1", ScriptedIO::Int(0));
    // Wiring 0 on both halves leaves groups 0 and 2 in use, so just these two are scripted.
    d.io.Answer("FILT? 0", ScriptedIO::Int(0));
    d.io.Answer("FILT? 2", ScriptedIO::Int(0));
    EXPECT_DOUBLE_EQ(d->MaxSampleRate(), 3000000);
    d.io.Answer("FILT? 0", ScriptedIO::Int(5));
    EXPECT_DOUBLE_EQ(d->MaxSampleRate(), 1500000);
    // The lowest limit among the groups wins: group 0 alone would still allow 1500000.
    d.io.Answer("FILT? 2", ScriptedIO::Int(12));
    EXPECT_DOUBLE_EQ(d->MaxSampleRate(), 100000);
    // One group that does not answer makes the whole result 0, rather than the limit of the group
    // that did.
    d.io.Silence("FILT? 2");
    EXPECT_DOUBLE_EQ(d->MaxSampleRate(), 0);
}

TEST(ModelDrivers, KMX8FilterGroupsFollowTheWiring)
{
    ScriptedDriver d("KMX8");
    d.io.Answer("WIRE? 0", ScriptedIO::Int(15));
    d.io.Answer("WIRE? 1", ScriptedIO::Int(0));
    // The cast relies on the text "KMX8" having bound a WTKMX8.
    auto* k8 = static_cast<ovk::WTKMX8*>(d.driver.get());
    std::vector<int> groups;
    EXPECT_TRUE(k8->GetFilterGroups(groups));
    // Wiring 15 spreads the first four channels over groups 0 and 1; wiring 0 keeps the others in
    // group 2.
    EXPECT_EQ(groups, std::vector<int>({0, 1, 2}));
    d.io.Silence("WIRE? 1");
    groups.clear();
    EXPECT_FALSE(k8->GetFilterGroups(groups));
    // The list was cleared before the call, so the failing call itself filled it. The return value
    // is what tells a real list from this one.
    EXPECT_EQ(groups, std::vector<int>({0, 1, 2}));
}

TEST(ModelDrivers, ChannelFilterGroups)
{
    struct Case
    {
        const char* model;
        // On the KMX8 the first wiring decides for channels 1 to 4 (groups 0 and 1) and the second
        // for 5 to 8 (groups 2 and 3). With wirings 0 and 2, channel 7 falls in group 3. Channel 9
        // does not exist and gives 0.
        int wire0, wire1, channel, group;
    } cases[] = {
        {"KMX8", 15, 0, 3, 1}, {"KMX8", 15, 0, 4, 0}, {"KMX8", 0, 1, 8, 3},  {"KMX8", 0, 0, 9, 0},
        {"KMX8", 10, 0, 2, 1}, {"KMX8", 0, 0, 2, 0},  {"KMX8", 0, 2, 7, 3},  {"KMX8", 0, 0, 1, 0},
        {"KMX8", 0, 0, 5, 2},  {"KMX8", 0, 0, 6, 2},  {"KMX6", 2, 0, 3, 1},  {"KMX6", 1, 0, 3, 0},
        {"KMX6", 1, 0, 4, 1},  {"KMX6", 0, 0, 4, 0},  {"KMX6", 7, 0, 2, 0},  {"KMX2", 5, 5, 1, 0},
    };
    for (const Case& c : cases) {
        ScriptedDriver d(c.model);
        d.io.Answer("WIRE? 0", ScriptedIO::Int(c.wire0));
        d.io.Answer("WIRE? 1", ScriptedIO::Int(c.wire1));
        EXPECT_EQ(d->ChannelFilterGroup(c.channel), c.group)
            << c.model << " w" << c.wire0 << "/" << c.wire1 << " ch" << c.channel;
    }
    ScriptedDriver silent("KMX8");
    // No answer gives -1, which stays distinct from the valid group 0.
    EXPECT_EQ(silent->ChannelFilterGroup(1), -1);
    // Creating a driver sends nothing, so a transcript starts with the first call a test makes.
    EXPECT_EQ(ScriptedDriver("KMX2").io.Lines().size(), 0u);
}

TEST(ModelDrivers, SampleRateLimits)
{
    ScriptedDriver k8("KMX8"), k6("KMX6"), k2("KMX2");
    // The limits are inclusive and need no reply from the instrument: the last accepted rate and
    // the next whole number are tried for each model.
    EXPECT_TRUE(k8->IsSampleRateSupported(3000000.0f));
    EXPECT_FALSE(k8->IsSampleRateSupported(3000001.0f));
    EXPECT_TRUE(k6->IsSampleRateSupported(49342.0f));
    EXPECT_FALSE(k6->IsSampleRateSupported(49343.0f));
    EXPECT_TRUE(k2->IsSampleRateSupported(99378.0f));
    EXPECT_FALSE(k2->IsSampleRateSupported(99379.0f));
}

TEST(ModelDrivers, SampledValuesAndSamplingState)
{
    ScriptedDriver k6("KMX6");
    EXPECT_TRUE(k6->SetSampledValues(Waves("iip")));
    EXPECT_TRUE(k6->SetSampledValues(Waves("iu")));
    EXPECT_TRUE(k6->SetSampledValues(Waves("x")));
    // Each type sets one bit, i 8, u 16 and p 32, and a repeat sets it only once: "iip" is 8 + 32
    // = 40. An unknown letter adds nothing.
    EXPECT_EQ(k6.io.Lines(), Lines({"SSAM 40", "SSAM 24", "SSAM 0"}));

    ScriptedDriver k8("KMX8");
    EXPECT_TRUE(k8->SetSampledValues(Waves("iup")));
    // The KMX8 accepts the selection without sending a line.
    EXPECT_TRUE(k8.io.Lines().empty());

    // Of the replies tried, 1 alone gives state 2; 0 and 3 both give 1.
    for (auto [frozen, state] : {std::pair{0, 1}, {1, 2}, {3, 1}}) {
        ScriptedDriver d("KMX2");
        d.io.Answer("FRZ?", ScriptedIO::Int(frozen));
        EXPECT_EQ(d->GetSamplingState(), state) << frozen;
    }
    EXPECT_EQ(ScriptedDriver("KMX6")->GetSamplingState(), -1);
    k8.io.Answer("TSTA?", ScriptedIO::Int(3));
    EXPECT_EQ(k8->GetSamplingState(), 3);

    // The "TSTA?" query above would otherwise be part of the compared lines.
    k8.io.ClearTranscript();
    EXPECT_TRUE(k8->SetSamplingActive(true));
    EXPECT_TRUE(k8->SetSamplingActive(false));
    EXPECT_EQ(k8.io.Lines(), Lines({"TCTL 1", "TCTL 0"}));
    k6.io.ClearTranscript();
    EXPECT_TRUE(k6->SetSamplingActive(true));
    EXPECT_TRUE(k6->SetSamplingActive(false));
    EXPECT_EQ(k6.io.Lines(), Lines({"START", "STOP"}));
}

TEST(ModelDrivers, KMX2MemoryCountsDistinctSampleTypes)
{
    ScriptedDriver d("KMX2");
    EXPECT_FALSE(d->HasMemoryFor(10, Waves("u"))); // no answer
    d.io.Answer("GMEM?", ScriptedIO::Int(3400));
    EXPECT_TRUE(d->HasMemoryFor(1999, Waves("")));
    EXPECT_FALSE(d->HasMemoryFor(2000, Waves("uu")));
    // The repeated u counts once: 999 * 2 = 1998 still fits, as the limit lies between 1999 and
    // 2000 values. Counted per request it would be 2997 and fail.
    EXPECT_TRUE(d->HasMemoryFor(999, Waves("uui")));
    EXPECT_FALSE(d->HasMemoryFor(1000, Waves("uip")));
    EXPECT_FALSE(ScriptedDriver("KMX6")->HasMemoryFor(1, Waves("u")));
}

TEST(ModelDrivers, KMX6FamilySamplingPlan)
{
    struct Case
    {
        const char* model;
        // The memory answers "GMEM?" and the mask answers "SSAM?". The bits set in the mask are
        // the types that share the memory: 24 is two types, 8 is one.
        int memory, mask;
        float rate, duration;
        bool ok;
        Lines sent;
    } cases[] = {
        // 300000 / (3 * 2) = 50000 samples per type at decimation 49.
        {"KMX6", 300000, 24, 1000.0f, 1.0f, true, {"CYCL 0.050000", "GMUL 972"}},
        // "SSAM?" answering 0 still counts one type.
        {"KMX6", 150000, 0, 1000.0f, 1.0f, true, {"CYCL 0.050000", "GMUL 972"}},
        // Memory for far more than a minute: the longest cycle and multiplier.
        {"KMX2", 3000000, 8, 10.0f, 1.0f, true, {"CYCL 60.000000", "GMUL 1000"}},
        // The duration does not fit at that rate.
        {"KMX6", 3000, 8, 1000.0f, 100.0f, false, {}},
        // Divisors from the instrument and the user.
        {"KMX6", 0, 8, 1000.0f, 1.0f, false, {}},
        {"KMX2", 300000, 8, 0.0f, 1.0f, false, {}},
        {"KMX2", 300000, 8, -5.0f, 1.0f, false, {}},
    };
    for (const Case& c : cases) {
        ScriptedDriver d(c.model);
        d.io.Answer("GMEM?", ScriptedIO::Int(c.memory));
        d.io.Answer("SSAM?", ScriptedIO::Int(c.mask));
        EXPECT_EQ(d->SetupSampling(c.rate, c.duration), c.ok) << c.model << " " << c.memory << " " << c.rate;
        // A refused plan must not have changed the instrument, so its expected command list is
        // empty. Queries do not count here.
        EXPECT_EQ(d.io.Commands(), c.sent) << c.model << " " << c.memory << " " << c.rate;
    }
    ScriptedDriver silent("KMX6");
    EXPECT_FALSE(silent->SetupSampling(1000.0f, 1.0f));
}

namespace {

// A KMX8 with channels 1-4 fitted, both wiring groups in three-phase wiring, filters off.
void ScriptKMX8(ScriptedDriver& d, int memory)
{
    // The reply says "Channel 1" for all four fitted channels, so the list 1 to 4 below can only
    // come from the number in the query.
    for (int n = 1; n <= 8; ++n)
        d.io.Answer("IDNI" + std::to_string(n) + "?", ScriptedIO::Text(n <= 4 ? "Channel 1 ok" : "Channel not available"));
    d.io.Answer("WIRE? 0", ScriptedIO::Text("0"));
    d.io.Answer("WIRE? 1", ScriptedIO::Text("0"));
    // Has to run while the wiring is still answered as text. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(d->GetPowerChannels(), std::vector<int>({1, 2, 3, 4}));
    // From here on the instrument answers in binary blocks.
    d.io.Answer("WIRE? 0", ScriptedIO::Int(0));
    d.io.Answer("WIRE? 1", ScriptedIO::Int(0));
    d.io.Answer("FILT? 0", ScriptedIO::Int(0));
    d.io.Answer("FILT? 2", ScriptedIO::Int(12)); // top rate 100000
    d.io.Answer("GMEM?", ScriptedIO::Int(memory));
    d.io.ClearTranscript();
}

} // namespace

TEST(ModelDrivers, KMX8SamplingSetUp)
{
    ScriptedDriver d("KMX8");
    ScriptKMX8(d, 80000000);
    d.io.Answer("GBAS?", ScriptedIO::Float(0.002f));
    d.io.Answer("GFRQ?", ScriptedIO::Float(100000.0f));
    EXPECT_TRUE(d->SetupSampling(100000.0f, 1.0f));
    // The 0.002 sent last equals the scripted reply to "GBAS?", and "GFRQ?" answers exactly the
    // requested rate.
    EXPECT_EQ(d.io.Commands(), Lines({"FRZ OFF", "CYCL 0.050000", "FRZ ON", "FRZ OFF", "GBAS 0.002000"}));

    // Above the top rate: nothing but "FRZ OFF" is sent.
    d.io.ClearTranscript();
    // The limit is that of filter 12 on group 2. "FRZ OFF" goes out before the rate is checked, so
    // a refusal still leaves that one command.
    EXPECT_FALSE(d->SetupSampling(100001.0f, 1.0f));
    EXPECT_EQ(d.io.Commands(), Lines({"FRZ OFF"}));

    // 80000000 / 8 / 4 = 2500000 samples per channel hold 25 s at 100000 per second.
    d.io.ClearTranscript();
    EXPECT_FALSE(d->SetupSampling(100000.0f, 30.0f));
    EXPECT_EQ(d.io.Commands(), Lines({"FRZ OFF"}));

    // A rate that cannot divide the top rate is refused before anything is sent.
    d.io.ClearTranscript();
    EXPECT_FALSE(d->SetupSampling(0.0f, 1.0f));
    // Lines() is used instead of Commands(), to show that not even a query went out.
    EXPECT_TRUE(d.io.Lines().empty());
}

TEST(ModelDrivers, KMX8WithoutPowerChannelsRefusesSampling)
{
    ScriptedDriver d("KMX8");
    for (int n = 1; n <= 8; ++n)
        d.io.Answer("IDNI" + std::to_string(n) + "?", ScriptedIO::Text("Channel not available"));
    d.io.Answer("WIRE? 0", ScriptedIO::Text("-1"));
    d.io.Answer("WIRE? 1", ScriptedIO::Text("-1"));
    // The memory is ample, so the refusal comes from the empty channel list. The memory is shared
    // out by the number of channels, which is zero here.
    d.io.Answer("GMEM?", ScriptedIO::Int(80000000));
    EXPECT_FALSE(d->SetupSampling(1000.0f, 1.0f));
    EXPECT_EQ(d.io.Commands(), Lines({"FRZ OFF"}));
}
