// The sampling run with the real controller and the simulator on a pseudo-terminal, the
// dialog's entries given through the test hooks: the ".wts" holds the simulator's waveform at
// the positions transferred, the ".wth" beside it the known harmonics, and the ".wth" is the
// recording the controller offers for viewing.
#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "core/WTRecordFile.h"
#include "core/WTSpectrumRecordHeader.h"
#include "core/WTWaveRecordHeader.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/stopwatch.h>

#include <cmath>
#include <cstdio>
#include <memory>

using ovk::KMXSimWave;
using ovk::WTRecordFile;
using wttest::Env;
using wttest::ProgramRun;

namespace {

constexpr const char* kSampling = "1016";

wxString TempDir()
{
    return Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
}

double Wrap(double degrees)
{
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

class SamplingE2E : public ::testing::TestWithParam<const char*>
{
protected:
    void Start(const char* model)
    {
        const std::string name = std::string("sampling_") + model;
        ovk::KMXSimCore::Options o;
        o.model = model;
        o.cycleMs = 5;
        core = std::make_unique<ovk::KMXSimCore>(o);
        ASSERT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = (TempDir() + "/ttySmp" + model).utf8_string();
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        run = std::make_unique<ProgramRun>(name);
        // The user's recordings are in a folder of their own, not where the program runs.
        recordings = TempDir() + "/recordings_" + model;
        wxMkdir(recordings);
        run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\nrecorddir=" + recordings +
                       "\n[device/params]\nidn=OVK," + model + ",12345,4.066\ntype=0\nport=" + wxString(link) +
                       "\nbaud=38400\n");
        run->Start({});
        ASSERT_TRUE(run->WaitStarted());
        ASSERT_EQ(run->WaitForState("connected", "1")["connected"], "1");
        ASSERT_EQ(run->WaitForState("mode", "6")["mode"], "6");
        wts = TempDir() + "/" + name + ".wts";
        wth = TempDir() + "/" + name + ".wth";
        for (const wxString& p : {wts, wth})
            if (wxFileExists(p))
                wxRemoveFile(p);
    }
    void TearDown() override
    {
        if (run && !HasFatalFailure()) {
            EXPECT_EQ(run->QuitAndWait(), 0);
        }
        run.reset();
        pty.reset();
    }

    // The whole state report, log lines included.
    wxString StateText()
    {
        run->State();
        return run->Hook("state");
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::string link;
    std::unique_ptr<ProgramRun> run;
    wxString wts, wth;
    wxString recordings;
};

TEST_P(SamplingE2E, KnownSinesGiveTheWaveformAndItsHarmonics)
{
    const char* model = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(model));
    const int ch = 1;
    run->Command("samplingchoice auto 20 0 HIAM1,HIPH1,HUAM1,HUPH1,HPAM1");
    const wxString shots = Env("WT_SAMPLING_SHOTS");
    if (!shots.empty())
        run->Command("samplingshot " + shots + "/sampling_dialog_" + model + ".png");
    run->Answer("file:" + wts);
    run->Command(kSampling);
    // The run control saves the ".wth" and opens it for viewing.
    const auto state = run->StateWhen([this](const std::map<wxString, wxString>& s) {
        auto it = s.find("recordfile");
        return it != s.end() && it->second == wth && s.at("mode") == "5";
    });
    ASSERT_EQ(state.at("recordfile"), wth) << run->Hook("boxes");
    EXPECT_EQ(run->Hook("boxes").Find("Error"), wxNOT_FOUND) << run->Hook("boxes");
    EXPECT_FALSE(core->IsFrozen());
    // The file dialog started in the user's recordings (never in the program's folder), and
    // the folder the files went to is where the next recording dialog starts.
    const wxString dialogs = run->Hook("filedialogs");
    EXPECT_TRUE(dialogs.Contains("Please select a filename for the record file\t" + recordings + "\t")) << dialogs;
    EXPECT_FALSE(dialogs.Contains("\t" + run->cwd + "\t")) << dialogs;
    EXPECT_NE(run->Config().Find("recorddir=" + TempDir() + "\n"), wxNOT_FOUND) << run->Config();

    WTRecordFile samples;
    ASSERT_TRUE(samples.Open(wts)) << samples.GetLastError();
    const auto* header = dynamic_cast<const ovk::WTWaveRecordHeader*>(samples.GetHeader());
    ASSERT_NE(header, nullptr);
    const ovk::WTWaveformParams& p = header->GetWaveformParams();
    const auto& waves = header->GetSampleRequests();
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0].GetName(), "i1");
    EXPECT_EQ(waves[1].GetName(), "u1");
    EXPECT_GE(waves[0].startidx, p.memorystart);
    EXPECT_EQ(waves[0].endidx, p.memorystop);
    EXPECT_EQ(samples.GetRowCount(), waves[0].endidx - waves[0].startidx + 1);
    EXPECT_EQ(header->GetDeviceIdn(), wxString("OVK,") + model + ",12345,4.066");
    // The simulator's rate in double precision; the header holds it as a float.
    const double rate = core->GetSampleRate();
    EXPECT_FLOAT_EQ(p.recordrate, float(rate));
    for (int row = 0; row < samples.GetRowCount(); ++row) {
        const long index = waves[0].startidx + row;
        ASSERT_EQ(float(samples.GetValue(row, 0)), float(KMXSimWave::Value(4, ch, index, rate))) << row;
        ASSERT_EQ(float(samples.GetValue(row, 1)), float(KMXSimWave::Value(5, ch, index, rate))) << row;
    }

    // Amplitudes within 0.5 % of the fundamental's, phases within 0.5 degrees (counted from
    // the current's fundamental, whose phase is 0).
    WTRecordFile harmonics;
    ASSERT_TRUE(harmonics.Open(wth)) << harmonics.GetLastError();
    ASSERT_NE(dynamic_cast<const ovk::WTSpectrumRecordHeader*>(harmonics.GetHeader()), nullptr);
    ASSERT_EQ(harmonics.GetRowCount(), 21);
    ASSERT_EQ(harmonics.GetColumnCount(), 6); // the frequency and the five chosen
    const double peak = KMXSimWave::kCurrentPeak;
    const double theta1 = -KMXSimWave::kPhaseDegrees;
    EXPECT_NEAR(harmonics.GetValue(1, 0), 50.0, 1e-3);
    EXPECT_NEAR(harmonics.GetValue(1, 1), peak / std::sqrt(2.0), 0.005 * peak);
    EXPECT_NEAR(Wrap(harmonics.GetValue(1, 2)), 0, 0.5);
    for (const KMXSimWave::Harmonic& h : KMXSimWave::kHarmonics) {
        EXPECT_NEAR(harmonics.GetValue(h.order, 1), h.ratio * peak / std::sqrt(2.0), 0.005 * peak) << h.order;
        const double theta = -KMXSimWave::kPhaseDegrees - h.phaseDegrees;
        EXPECT_NEAR(Wrap(harmonics.GetValue(h.order, 2) - (theta - h.order * theta1)), 0, 0.5) << h.order;
    }
    EXPECT_NEAR(harmonics.GetValue(2, 1), 0, 0.005 * peak);
    EXPECT_NEAR(harmonics.GetValue(1, 3), KMXSimWave::kVoltagePeak / std::sqrt(2.0), 0.005 * KMXSimWave::kVoltagePeak);
    EXPECT_NEAR(Wrap(harmonics.GetValue(1, 4) + theta1), 0, 0.5);
    const double power = KMXSimWave::kVoltagePeak * peak / 2 * std::cos(KMXSimWave::kPhaseDegrees * M_PI / 180);
    EXPECT_NEAR(harmonics.GetValue(1, 5), power, 0.01 * power);
}

// The harmonics window opened on the run's result (sampling itself needs the instrument
// without plug-ins): it shows the ".wth" as one bar per harmonic.
TEST_P(SamplingE2E, TheHarmonicsWindowShowsTheRunsBars)
{
    const char* model = GetParam();
    if (std::string(model) != "KMX8")
        GTEST_SKIP() << "one model is enough for the viewing";
    ASSERT_NO_FATAL_FAILURE(Start(model));
    run->Command("samplingchoice auto 20 0 HIAM1,HUAM1");
    run->Answer("file:" + wts);
    run->Command(kSampling);
    auto state = run->StateWhen([this](const std::map<wxString, wxString>& s) {
        auto it = s.find("recordfile");
        return it != s.end() && it->second == wth && s.at("mode") == "5";
    });
    ASSERT_EQ(state.at("recordfile"), wth) << run->Hook("boxes") << run->Hook("state");

    run->Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/plugin_orders");
    // (The table the controller opens on a recording to view stands beside it.)
    state = run->StateWhen([](auto& s) { return s["plugins"].Contains(":Harmonics #"); });
    ASSERT_TRUE(state["plugins"].Contains(":Harmonics #")) << run->Hook("state");
    ovk::test::WTHookClient orders((run->hooks + "/plugin_orders").utf8_string());

    using Report = ovk::test::WTHookClient::Report;
    auto source = orders.AskUntil("source", "", [this](const Report& r) {
        return ovk::test::WTPluginProcess::First(r, "name") == wth.utf8_string();
    });
    ASSERT_EQ(ovk::test::WTPluginProcess::First(source, "name"), wth.utf8_string());
    orders.Command("request HIAM 1");
    auto bars = [](const Report& r) { return r.count("bar"); };
    auto harm = orders.AskUntil("harm", "", [&](const Report& r) { return bars(r) == 21; });
    ASSERT_EQ(bars(harm), 21u);
    EXPECT_EQ(ovk::test::WTPluginProcess::Number(harm, "filemode"), 1);
    std::vector<double> magnitude(21);
    for (auto [it, end] = harm.equal_range("bar"); it != end; ++it)
        if (it->second.size() >= 4) {
            const long order = std::strtol(it->second[1].c_str(), nullptr, 10);
            if (order >= 0 && order < 21)
                magnitude[size_t(order)] = std::strtod(it->second[2].c_str(), nullptr);
        }
    const double fundamental = KMXSimWave::kCurrentPeak / std::sqrt(2.0);
    EXPECT_NEAR(magnitude[1], fundamental, 0.005 * fundamental);
    for (const KMXSimWave::Harmonic& h : KMXSimWave::kHarmonics)
        EXPECT_NEAR(magnitude[size_t(h.order)], h.ratio * fundamental, 0.005 * fundamental) << h.order;
    const wxString shots = Env("WT_SAMPLING_SHOTS");
    if (!shots.empty()) {
        orders.Command(("screenshot " + shots + "/sampling_orders.png").utf8_string());
        orders.Ask("harm");
    }
}

// The instrument pulled while the sampling dialog is open: the device panel shows it lost
// at once, with the dialog still open; its start says the instrument is gone (also when it is
// back at its port meanwhile: the dialog's line is the dead one), never that the harmonics
// are too many; after the dialog one Reconnect brings it back and a run records again.
TEST_P(SamplingE2E, AnInstrumentPulledWhileTheDialogIsOpenIsShownLostAtOnceAndComesBack)
{
    const char* model = GetParam();
    if (std::string(model) != "KMX6")
        GTEST_SKIP() << "one model is enough for the loss";
    ASSERT_NO_FATAL_FAILURE(Start(model));
    const wxString shown = wxString("setup | ") + model + ", SN: 12345";
    const wxString lost = wxString("connect | ") + model + ", SN: 12345";
    ASSERT_TRUE(run->State()["devicetext"].StartsWith(shown)) << run->State()["devicetext"];
    run->Command("samplingchoice auto 20 0 HIAM1,HUAM1");
    run->Command("samplinghold");
    run->Command(kSampling);
    for (wxStopWatch watch; !run->HasHook("samplingheld") && watch.Time() < wttest::kStateLimitMs;)
        wxMilliSleep(20);
    ASSERT_TRUE(run->HasHook("samplingheld")) << run->Hook("boxes");

    pty.reset(); // pulled
    wxStopWatch sincePulled;
    auto state = run->StateWhen([&](auto& s) { return s["devicetext"].StartsWith(lost); });
    const long shownAfterMs = sincePulled.Time();
    ASSERT_TRUE(state["devicetext"].StartsWith(lost)) << state["devicetext"];
    EXPECT_TRUE(run->HasHook("samplingheld") && !run->HasHook("samplingpressed")) << "the dialog is still open";
    EXPECT_LT(shownAfterMs, 10000) << "shown by the clock's next tick";
    std::printf("the loss shown %ld ms after the pull, the dialog open\n", shownAfterMs);
    const wxString shots = Env("WT_SAMPLING_SHOTS");
    if (!shots.empty())
        run->Command("screenshot " + shots + "/sampling_pulled_panel.png");
    const wxString told = "The connection to the instrument at <i>" + wxString(link) + "</i> was lost";
    for (wxStopWatch watch; !StateText().Contains("log=0 " + told) && watch.Time() < wttest::kStateLimitMs;)
        wxMilliSleep(20);
    EXPECT_TRUE(StateText().Contains("log=0 " + told)) << StateText();

    // Back at its port while the dialog is still open: the dialog's line stays the dead one.
    ovk::KMXSimCore::Options o;
    o.model = model;
    o.cycleMs = 5;
    core = std::make_unique<ovk::KMXSimCore>(o);
    ASSERT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
    pty = std::make_unique<ovk::KMXSimPty>(*core);
    std::string error;
    ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
    run->Command("samplingpress start");
    for (wxStopWatch watch; run->Hook("samplingpressed") != "1" && watch.Time() < wttest::kStateLimitMs;)
        wxMilliSleep(20);
    const wxString boxes = run->Hook("boxes");
    EXPECT_TRUE(boxes.Contains("The connection to the instrument was lost")) << boxes;
    EXPECT_FALSE(boxes.Contains("could not be set")) << boxes;
    EXPECT_TRUE(run->State()["devicetext"].StartsWith(lost)) << "not shown connected on the dead line";
    EXPECT_EQ(core->GetReceived(), "") << "nothing reached the instrument through the dialog";

    run->Command("samplingpress abort");
    state = run->WaitForState("connected", "0");
    ASSERT_EQ(state["connected"], "0") << run->Hook("state");
    EXPECT_EQ(state["mode"], "6");
    run->Command("1019"); // Reconnect
    state = run->WaitForState("connected", "1");
    ASSERT_EQ(state["connected"], "1") << run->Hook("state");
    EXPECT_TRUE(state["devicetext"].StartsWith(shown)) << state["devicetext"];
    EXPECT_EQ(StateText().Replace("log=0 " + told, ""), 1u) << "the loss is told once";

    run->Command("samplingchoice auto 20 0 HIAM1,HUAM1");
    run->Answer("file:" + wts);
    run->Command(kSampling);
    state = run->StateWhen([this](const std::map<wxString, wxString>& s) {
        auto it = s.find("recordfile");
        return it != s.end() && it->second == wth && s.at("mode") == "5";
    });
    EXPECT_EQ(state["recordfile"], wth) << run->Hook("boxes");
}

// While the sampling run has the instrument (its dialog open), a plug-in that connects is
// refused its values and Start starts nothing, each time with the sampling run named and
// nothing sent; once the run is over, the same values and Start measure.
TEST_P(SamplingE2E, NothingMeasuresWhileTheSamplingRunHasTheInstrument)
{
    const char* model = GetParam();
    if (std::string(model) != "KMX8")
        GTEST_SKIP() << "one model is enough for the holding";
    ASSERT_NO_FATAL_FAILURE(Start(model));
    run->Command("samplingchoice auto 20 0 HIAM1,HUAM1");
    run->Command("samplinghold");
    run->Command(kSampling);
    ASSERT_TRUE(wttest::WaitUntil([&] { return run->HasHook("samplingheld"); })) << run->Hook("boxes");
    long port = 0;
    ASSERT_TRUE(run->Hook("port").ToLong(&port));
    wtmeasure::WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(static_cast<int>(port)) && plugin.Greet("Reader"));
    core->ClearTranscript();
    const wxString held = "The instrument is in use by the sampling run; measuring can start once it has ended.";
    wtmeasure::AddValues(plugin, {wtmeasure::Ask("UTRMS", 1)});
    ASSERT_TRUE(wttest::WaitUntil([&] { return StateText().Contains("was not added. " + held); })) << StateText();
    run->Command("1006");
    ASSERT_TRUE(wttest::WaitUntil([&] { return StateText().Contains("log=1 " + held); })) << StateText();
    const wxString state = StateText();
    EXPECT_FALSE(state.Contains("You are starting the interactive mode")) << state;
    EXPECT_FALSE(state.Contains("request=UTRMS")) << state;
    EXPECT_EQ(core->GetReceived(), "");

    run->Command("samplingpress abort");
    ASSERT_TRUE(wttest::WaitUntil([&] { return !run->HasHook("samplingheld") || run->HasHook("samplingpressed"); }));
    wtmeasure::AddValues(plugin, {wtmeasure::Ask("UTRMS", 1)});
    EXPECT_EQ(wtmeasure::AddedCount(plugin), 1);
    run->Command("1006");
    const wtmeasure::Placement placed = wtmeasure::AwaitStart(plugin);
    wtmeasure::CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
    EXPECT_GE(reader.WaitCycles(10).size(), 10u);
    reader.Stop();
    plugin.Close();
    run->WaitForState("plugins", "");
}

INSTANTIATE_TEST_SUITE_P(Models, SamplingE2E, ::testing::Values("KMX8", "KMX6", "KMX2"));

} // namespace
