// The simulator's model-specific commands, in process: waveforms with known harmonics, the
// sampling memory, which commands each model has, and the setup header.
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/tests/KMXSimAsk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using ovk::KMXSimCore;
using ovk::KMXSimWave;

namespace {

std::string CataloguePath()
{
    const char* app = std::getenv("WT_APP_DIR");
    return std::string(app ? app : "build/app") + "/dist/kmxcommands.db";
}

std::string Ask(KMXSimCore& core, const std::string& line)
{
    return ovk::test::AskSim(core, line);
}

std::string Errors(KMXSimCore& core)
{
    const std::string e = Ask(core, "ERRALL?");
    return e == "0,\"No error\"\n" ? "" : e;
}

std::unique_ptr<KMXSimCore> Instrument(const std::string& model,
                                       const std::string& firmware = "4.066")
{
    KMXSimCore::Options o;
    o.model = model;
    o.firmware = firmware;
    auto core = std::make_unique<KMXSimCore>(o);
    EXPECT_TRUE(core->LoadCatalogue(CataloguePath()));
    Ask(*core, ":SYST:LANG OVK");
    return core;
}

std::vector<float> Floats(const std::string& answer)
{
    // "#" digit length data "\n"
    const size_t digits = static_cast<size_t>(answer.at(1) - '0');
    const size_t length = std::stoul(answer.substr(2, digits));
    EXPECT_EQ(answer.size(), 2 + digits + length + 1);
    std::vector<float> values(length / 4);
    std::memcpy(values.data(), answer.data() + 2 + digits, values.size() * 4);
    return values;
}

} // namespace

TEST(KMXSimModel, WaveformsInTextAndBinary)
{
    for (const char* model : {"KMX2", "KMX6", "KMX8"}) {
        auto core = Instrument(model);
        const double rate = core->GetSampleRate();
        ASSERT_GT(rate, 0) << model;
        std::string expected;
        for (long n = 0; n < 4; ++n) {
            char buf[32];
            std::snprintf(
                buf, sizeof buf, "%.7g",
                static_cast<double>(static_cast<float>(KMXSimWave::Value(5, 1, n, rate))));
            expected += (n ? "," : "") + std::string(buf);
        }
        EXPECT_EQ(Ask(*core, "WAVE1? 5,(0:3)"), expected + "\n") << model;

        Ask(*core, "FRMT 1");
        const std::vector<float> i = Floats(Ask(*core, "WAVE1? 4,(-3:996)"));
        const std::vector<float> u = Floats(Ask(*core, "WAVE1? 5,(-3:996)"));
        const std::vector<float> p = Floats(Ask(*core, "WAVE1? 6,(-3:996)"));
        ASSERT_EQ(i.size(), 1000u) << model;
        ASSERT_EQ(p.size(), 1000u) << model;
        for (size_t k = 0; k < i.size(); k += 97) {
            EXPECT_EQ(i[k],
                      static_cast<float>(KMXSimWave::Value(4, 1, static_cast<long>(k) - 3, rate)))
                << model;
            EXPECT_NEAR(p[k], u[k] * i[k], 1e-3 * std::fabs(p[k]) + 1e-3) << model;
        }
        EXPECT_EQ(Errors(*core), "") << model;
    }
}

TEST(KMXSimModel, CurrentHarmonicsAreKnown)
{
    auto core = Instrument("KMX8");
    Ask(*core, "GBAS 0.002;FRMT 1"); // 100000 samples per second: one period is 2000 values
    const std::vector<float> i = Floats(Ask(*core, "WAVE3? 4,(0:1999)"));
    ASSERT_EQ(i.size(), 2000u);
    auto component = [&](int order) {
        std::complex<double> sum = 0;
        for (size_t n = 0; n < i.size(); ++n)
            sum += static_cast<double>(i[n]) *
                   std::polar(1.0, -2.0 * M_PI * order * static_cast<double>(n) / 2000.0);
        return sum * (2.0 / 2000.0);
    };
    const double peak = KMXSimWave::kCurrentPeak * 1.2; // channel 3
    // sin(x - phi) has the phase -phi - 90 degrees against the cosine.
    EXPECT_NEAR(std::abs(component(1)), peak, 1e-3);
    EXPECT_NEAR(std::arg(component(1)) * 180 / M_PI, -KMXSimWave::kPhaseDegrees - 90, 1e-3);
    for (const KMXSimWave::Harmonic& h : KMXSimWave::kHarmonics)
        EXPECT_NEAR(std::abs(component(h.order)), peak * h.ratio, 1e-3) << h.order;
    for (int order : {2, 4, 6, 8, 9})
        EXPECT_NEAR(std::abs(component(order)), 0, 1e-3) << order;
}

TEST(KMXSimModel, WaveQueriesOutOfRange)
{
    auto core = Instrument("KMX8");
    EXPECT_EQ(Ask(*core, "WAVE1? 7,(0:9)"), "");
    EXPECT_EQ(Errors(*core), "-222,\"Data out of range\"\n");
    EXPECT_EQ(Ask(*core, "WAVE1? 4,(0:100000)"), "");
    EXPECT_EQ(Ask(*core, "WAVE1? 4,(9:0)"), "");
    EXPECT_EQ(Errors(*core), "-222,\"Data out of range\",-222,\"Data out of range\"\n");
    EXPECT_EQ(Ask(*core, "WAVE9? 4,(0:9)"), ""); // eight channels
    EXPECT_EQ(Errors(*core), "-113,\"Undefined header\"\n");
}

TEST(KMXSimModel, MemoryIsARingRecordingAtTheRate)
{
    auto core = Instrument("KMX2");
    std::atomic<double> now = 0; // read under the simulator's lock
    core->SetSamplingClock([&now] { return now.load(); });
    core->SetMemorySize(10000);
    Ask(*core, "SSAM 24;FRZ OFF"); // two types: 5000 values each
    const double rate = core->GetSampleRate();
    now = 0.05;
    const long early = static_cast<long>(std::floor(0.05 * rate));
    EXPECT_EQ(Ask(*core, "SACT;SBTR?;SATR?;FRZ?"), "0;" + std::to_string(early - 1) + ";0\n");
    // Full: the oldest sample number moves on with every new one.
    now = 100;
    const long total = static_cast<long>(std::floor(100 * rate));
    EXPECT_EQ(Ask(*core, "SACT;SBTR?;SATR?"),
              std::to_string(total - 5000) + ";" + std::to_string(total - 1) + "\n");
    // START, STOP and RESET are the interval measurement: the memory goes on recording.
    Ask(*core, "STOP;RESET;START");
    EXPECT_FALSE(core->IsFrozen());
    EXPECT_EQ(core->GetIntervalState(), 1);
    EXPECT_EQ(Ask(*core, "FRZ ON;SACT;SBTR?;SATR?;FRZ?;SCTT?"),
              std::to_string(total - 5000) + ";" + std::to_string(total - 1) + ";1;" +
                  std::to_string(std::lround(5000 * 1000.0 / rate)) + "\n");
    now = 200;
    EXPECT_EQ(Ask(*core, "STOP;START;SACT;SATR?"), std::to_string(total - 1) + "\n");
    EXPECT_EQ(Ask(*core, "FRZ OFF;SACT;SATR?"), "-1\n"); // a new recording starts empty
    EXPECT_EQ(Errors(*core), "");

    // The KMX8 counts from its trigger point, half a memory into the recording: "SBTR?" is
    // the number of values before it, so the first index is its negation.
    auto k8 = Instrument("KMX8");
    k8->SetSamplingClock([&now] { return now.load(); });
    k8->SetMemorySize(8 * 4 * 1000); // eight channels, four per group: 1000 values each
    now = 0;
    Ask(*k8, "FRZ OFF");
    const double rate8 = k8->GetSampleRate(); // about 100000 per second
    auto pointers = [&](double t) {
        now = t;
        return Ask(*k8, "SACT;SBTR?;SATR?");
    };
    const long n1 = static_cast<long>(std::floor(0.004 * rate8)); // below the capacity
    EXPECT_EQ(pointers(0.004), "500;" + std::to_string(n1 - 1 - 500) + "\n");
    const long n2 = static_cast<long>(std::floor(0.05 * rate8)); // the last 1000 held
    EXPECT_EQ(pointers(0.05), std::to_string(-(n2 - 1000 - 500)) + ";" + std::to_string(n2 - 1 - 500) + "\n");
    EXPECT_EQ(Errors(*k8), "");
}

TEST(KMXSimModel, EachModelHasItsOwnCommands)
{
    struct Case
    {
        const char* model;
        const char* line;
        const char* answer;
        const char* errors;
    } cases[] = {
        {"KMX8", "GBAS 0.004;GBAS?;GFRQ?", "0.004;50000\n", ""},
        {"KMX8", "FILT 26 3;FILT? 3;FILT? 0", "26;0\n", ""},
        {"KMX8", "WIRE 15 1;WIRE? 1;WIRE? 0", "15;0\n", ""},
        {"KMX8", "TCTL 0;TSTA?;FRZ?", "2;1\n", ""},
        {"KMX8", "TCTL 0;START;STOP;RESET;TSTA?", "2\n", ""},
        {"KMX8", "FILT 8 1;FILT? 1", "0\n", "-222,\"Data out of range\"\n"},
        {"KMX8", "FILT 20;FILT 21;FILT?", "20\n", "-222,\"Data out of range\"\n"},
        {"KMX8", "*TST? 10;VAR? (0:1)", "\"Ptot.W\",\"Eff.%\";1234.5,96.25\n", ""},
        {"KMX8", "IDNI8?;IDNI1?", "Power channel 8;Power channel 1\n", ""},
        {"KMX8", "SSAM?", "", "-113,\"Undefined header\"\n"},
        {"KMX8", "FILT? 4", "", "-222,\"Data out of range\"\n"},
        {"KMX6", "FILT 13 1;FILT? 1;FILT 14 0", "13\n", "-222,\"Data out of range\"\n"},
        {"KMX6", "WIRE 7;WIRE?;WIRE? 0", "7;7\n", ""},
        {"KMX6", "GMUL 972;GMUL?;CYCL 0.05;CYCL?;SSAM?", "972;0.05;24\n", ""},
        {"KMX6", "STOP;FRZ?;FRZ ON;START;FRZ?", "0;1\n", ""},
        {"KMX6", "VAR? (2:2)", "", "-222,\"Data out of range\"\n"},
        {"KMX6", "VAR?", "", "-109,\"Missing parameter\"\n"},
        {"KMX6", "TCTL 1", "", "-113,\"Undefined header\"\n"},
        {"KMX6", "IDNI1?", "", "-113,\"Undefined header\"\n"},
        {"KMX6", "SSAM 7", "", "-222,\"Data out of range\"\n"},
        {"KMX2", "FILT 3;FILT?;GMEM?", "3;1000000\n", ""},
        {"KMX2", "WIRE?", "", "-113,\"Undefined header\"\n"},
        {"KMX2", "GBAS?", "", "-113,\"Undefined header\"\n"},
    };
    for (const Case& c : cases) {
        auto core = Instrument(c.model);
        EXPECT_EQ(Ask(*core, c.line), c.answer) << c.model << " " << c.line;
        EXPECT_EQ(Errors(*core), c.errors) << c.model << " " << c.line;
    }
    // Fitted channels and options are the instrument's own.
    auto k8 = Instrument("KMX8");
    k8->SetFittedChannels({1, 2});
    EXPECT_EQ(Ask(*k8, "IDNI3?;IDNI2?"), "Channel not available;Power channel 2\n");
    EXPECT_EQ((std::stoul(Ask(*k8, "OPTN?")) >> 24) & 15u, 2u);
}

// The Measure setup page shows what the instrument holds, however it was set: a command, the
// instrument's own keys, the page's "Measuring defaults" button.
TEST(KMXSimModel, TheSetupPageShowsTheCurrentCycleTime)
{
    struct Case
    {
        const char* model;
        const char* line; // sent before the page is read (short command set)
        const char* panelCycle; // set at the instrument's keys, when not null
        const char* shown;
    } cases[] = {
        {"KMX8", "", nullptr, "0.1"}, // the time it starts with (Options::cycleMs)
        {"KMX8", "CYCL 0.2", nullptr, "0.2"},
        {"KMX6", "CYCL 2.5;AVER 8", nullptr, "2.5"},
        {"KMX2", "CYCL 0.25;MDEF", nullptr, "0.5"},
        {"KMX8", "", "1.5", "1.5"},
    };
    for (const Case& c : cases) {
        auto core = Instrument(c.model);
        Ask(*core, std::string(":SYST:LANG OVK;") + c.line);
        if (c.panelCycle)
            core->ChangeOnPanel("CYCL", c.panelCycle);
        const std::string page = Ask(*core, "*TST? 13");
        EXPECT_NE(page.find(std::string("VALUE='") + c.shown + "' IFACE='CYCL @'"), std::string::npos)
            << c.model << " " << c.line << "\n" << page;
        EXPECT_EQ(Ask(*core, "CYCL?"), std::string(c.shown) + "\n") << c.model << " " << c.line;
        EXPECT_EQ(Errors(*core), "") << c.model << " " << c.line;
    }
    auto k6 = Instrument("KMX6");
    Ask(*k6, ":SYST:LANG OVK;AVER 8");
    EXPECT_NE(Ask(*k6, "*TST? 13").find("VALUE=8 MIN=1 MAX=64 IFACE='AVER @'"), std::string::npos);
}

// The stream keeps the cycle time the instrument holds, however it came. Each cycle carries
// the instrument's clock (the test's steady clock here): a cycle never comes before its time,
// so "cycle k at least k cycle times after CONT ON" holds on any machine, and too fast a
// stream fails it. One too slow (an hour) fails only by never coming within the minute.
TEST(KMXSimModel, TheStreamKeepsTheCycleTimeItHolds)
{
    constexpr int kHour = 3600 * 1000;
    struct Case
    {
        const char* what;
        int startMs;        // Options::cycleMs
        const char* before; // sent before "CONT ON"
        const char* panel;  // "CYCL" at the instrument's keys before "CONT ON", when not null
        const char* during; // sent once it streams
        double seconds;     // the time held, and the stream's
    } cases[] = {
        {"the time it starts with", 150, "", nullptr, "", 0.15},
        {"a longer time by command", 1, "CYCL 0.2", nullptr, "", 0.2},
        {"a shorter time by command", kHour, "CYCL 0.02", nullptr, "", 0.02},
        {"at the instrument's keys", kHour, "", "0.02", "", 0.02},
        {"changed while it streams", kHour, "", nullptr, "CYCL 0.02", 0.02},
        {"the page's measuring defaults", 1, "CYCL 0.02;MDEF", nullptr, "", 0.5},
    };
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KMXSimCore::Options o;
        o.cycleMs = c.startMs;
        KMXSimCore core(o);
        ASSERT_TRUE(core.LoadCatalogue(CataloguePath()));
        core.SetClock(micros);
        Ask(core, std::string(":SYST:LANG OVK;") + c.before);
        if (c.panel)
            core.ChangeOnPanel("CYCL", c.panel);
        Ask(core, "ACTN;*TST? 20;*TST? 21");
        // Sent without waiting for an answer: a wait would take the stream's first cycles.
        const auto send = [&core](const std::string& line) { core.Receive((line + "\n").data(), line.size() + 1); };
        const int64_t start = micros();
        send("CONT ON");
        if (*c.during)
            send(c.during);
        std::string out;
        std::vector<int64_t> stamps;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buf[256];
        while (stamps.size() < 3 && std::chrono::steady_clock::now() < deadline) {
            out.append(buf, core.TakeOutput(buf, sizeof buf, 100));
            for (size_t end; (end = out.find('\n')) != std::string::npos; out.erase(0, end + 1)) {
                const size_t semicolon = out.find(';');
                ASSERT_LT(semicolon, end) << out;
                stamps.push_back((std::stoll(out.substr(0, semicolon)) << 32) |
                                 static_cast<uint32_t>(std::stol(out.substr(semicolon + 1, end - semicolon - 1))));
            }
        }
        send("CONT OFF");
        while (core.TakeOutput(buf, sizeof buf, 0) > 0) {
        }
        ASSERT_GE(stamps.size(), 3u) << "no stream at the time held within a minute";
        for (size_t k = 0; k < stamps.size(); ++k)
            EXPECT_GE(stamps[k] - start, std::llround(double(k + 1) * c.seconds * 1e6) - 1000) << "cycle " << k + 1;
        char held[32];
        std::snprintf(held, sizeof held, "%.7g\n", c.seconds);
        EXPECT_EQ(Ask(core, "CYCL?"), held);
        EXPECT_EQ(Errors(core), "");
    }
}

TEST(KMXSimModel, ScriptVariablesHaveNamesAndValues)
{
    auto core = Instrument("KMX2");
    core->SetScriptVariables({{"U1", "V", 230.5}, {"", "", 0}, {"Eff", "%", 97.0}, {"n", "", 3}});
    EXPECT_EQ(Ask(*core, "*TST? 10"), "\"U1.V\",\"\",\"Eff.%\",\"n\"\n");
    EXPECT_EQ(Ask(*core, "VAR? (0:0);VAR? (2:3)"), "230.5;97,3\n");
    // Binary: the list is one text block, the values blocks of floats, as the controller reads.
    Ask(*core, "FRMT 1");
    const std::string list = "\"U1.V\",\"\",\"Eff.%\",\"n\"";
    EXPECT_EQ(Ask(*core, "*TST? 10"), "#2" + std::to_string(list.size()) + list + "\n");
    EXPECT_EQ(Floats(Ask(*core, "VAR? (2:2)")), std::vector<float>({97.0f}));
    EXPECT_EQ(Floats(Ask(*core, "VAR? (0:3)")), std::vector<float>({230.5f, 0.0f, 97.0f, 3.0f}));
    EXPECT_EQ(Errors(*core), "");
    // An instrument without a script lists nothing.
    core->SetScriptVariables({});
    Ask(*core, "FRMT 0");
    EXPECT_EQ(Ask(*core, "*TST? 10"), "\n");
}

TEST(KMXSimModel, SetupHeaderListsWhatTheFirmwareHas)
{
    for (const char* firmware : {"4.066", "5.0"}) {
        auto core = Instrument("KMX8", firmware);
        Ask(*core, "FRMT 1"); // the header is the same in both formats
        const std::string answer = Ask(*core, "shead? 1");
        ASSERT_GT(answer.size(), 8u);
        ASSERT_EQ(answer[0], '#');
        const size_t digits = static_cast<size_t>(answer[1] - '0');
        ASSERT_EQ(answer[2 + digits], '\n');
        const std::string block = answer.substr(3 + digits);
        EXPECT_EQ(block.size(), std::stoul(answer.substr(2, digits)));
        EXPECT_EQ(block.back(), '\n');
        EXPECT_NE(block.find("\nWAVE\n"), std::string::npos);
        EXPECT_EQ(block.find("\n\n"), std::string::npos);
        EXPECT_EQ(block.find("\nIRIP\n") != std::string::npos, std::string(firmware) == "5.0")
            << firmware;
    }
}
