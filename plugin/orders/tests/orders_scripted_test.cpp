// The real plugin_orders under Xvfb, driven by a scripted controller in this process (the
// real framing, socket, shared memory and semaphores), read back through its test hooks: the
// bars' magnitudes and pixel heights, the axis mode and scale, the held maximum and the hint.
#include "core/WTHarmRequest.h"
#include "core/WTRecordFile.h"
#include "core/WTSpectrumRecordHeader.h"
#include "tests/support/WTGuiTestUtil.h"
#include "tests/support/WTPluginTestSteps.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <utility>

using namespace ovk;
using namespace ovk::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One live value: the harmonics 0..3 of a voltage.
const WTRequest kHarmonics = WTScriptedController::MakeRequest("Uh", 1, 0, 3);

using Report = WTPluginProcess::Report;

double D(const Report& r, const std::string& key, size_t field = 0)
{
    return std::strtod(WTPluginProcess::First(r, key, field).c_str(), nullptr);
}

long N(const Report& r, const std::string& key, size_t field = 0)
{
    return WTPluginProcess::Number(r, key, field);
}

std::string S(const Report& r, const std::string& key, size_t field = 0)
{
    return WTPluginProcess::First(r, key, field);
}

struct Bar
{
    std::string label;
    std::string magnitude; // "gap" for a missing value
    long height;
};

std::vector<Bar> Bars(const Report& r)
{
    std::vector<Bar> out;
    for (auto [it, end] = r.equal_range("bar"); it != end; ++it)
        if (it->second.size() >= 4)
            out.push_back({it->second[1], it->second[2], std::strtol(it->second[3].c_str(), nullptr, 10)});
    return out;
}

// A harmonics recording: the frequency column, then the amplitudes of U on channel 1.
std::string WriteSpectrum(const std::string& path, const std::vector<float>& amplitudes)
{
    std::vector<float> hz;
    for (size_t i = 0; i < amplitudes.size(); ++i)
        hz.push_back(50.0f * float(i));
    const std::vector<WTHarmRequest> requests = {{'F', 'F', 0}, {'U', 'A', 1}};
    auto* header = static_cast<WTSpectrumRecordHeader*>(WTRecordFile::CreateSpectrumHeader(requests));
    header->SetDate(1700000000);
    WTRecordFile file(WTRecordFile::TypeSpectrum, header);
    EXPECT_TRUE(file.Create(wxString::FromUTF8(path)));
    EXPECT_TRUE(file.AppendSamples(int64_t(1700000000) * 1000000, {hz, amplitudes}));
    EXPECT_TRUE(file.Save());
    return path;
}

class OrdersTest : public WTPluginTest
{
protected:
    OrdersTest() : WTPluginTest("plugin_orders") {}

    Report Harm() { return p->Ask("harm"); }

    // `fromProject`: the request comes from the plug-in's stored configuration, as a project
    // that is opened gives it.
    void ExpectHandedBack(const WTRequest& refused, int holdMs = 0, bool fromProject = false);
    void ExpectOrdersAxisAfterDate(bool inPlace);

    // How long a real box stands in the tests that leave it open, and the most any message
    // may wait meanwhile: several times what each step takes on a loaded machine, a small part
    // of the box's time.
    static constexpr int kHoldMs = 6000;
    static constexpr long kAnsweredMs = 1000;

    // "open" or "closed" for the real box the hooks hold, empty before it came.
    std::string HeldBox() const
    {
        const std::string text = p->ReadHook("heldbox");
        return text.substr(0, text.find('\t'));
    }
    bool WaitHeldBox(const std::string& state) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WTPluginProcess::kLimitMs);
        while (HeldBox() != state && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return HeldBox() == state;
    }
    static long MsSince(std::chrono::steady_clock::time_point start)
    {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
    }

    void Live()
    {
        Start();
        Greet(WTPROTOCOL_SHAREDMEMORY);
        StartLive({kHarmonics});
    }

    // Publishes one cycle and waits until the chart shows it as bar 0.
    Report Cycle(int cycle, const std::vector<double>& values)
    {
        Publish(cycle, values);
        const std::string want = std::isnan(values[0]) ? "gap" : "";
        return p->AskUntil("harm", "", [&](const Report& r) {
            const auto bars = Bars(r);
            return bars.size() == values.size() && N(r, "lastrecord") == cycle &&
                   (want.empty() ? std::strtod(bars[0].magnitude.c_str(), nullptr) == std::fabs(values[0])
                                 : bars[0].magnitude == want);
        });
    }

    // 41 orders live (230 / (k + 1), the fundamental 230), once the chart shows every bar.
    Report FortyOneOrdersLive()
    {
        const WTRequest orders = WTScriptedController::MakeRequest("Uh", 1, 0, 40);
        Start();
        Greet(WTPROTOCOL_SHAREDMEMORY);
        StartLive({orders});
        std::vector<double> values;
        for (int k = 0; k <= 40; ++k)
            values.push_back(k == 1 ? 230.0 : 230.0 / (k + 1));
        Publish(0, values);
        return p->AskUntil("harm", "", [](const Report& r) { return Bars(r).size() == 41; });
    }

    // The run starts again after a change of the list, `values` wide: the layout behind the
    // date and time columns, a fresh semaphore pair, start.
    void RestartLive(int values)
    {
        const int pair = c.CreatePairs(1);
        ASSERT_GE(pair, 0);
        ASSERT_TRUE(c.SendLayout({{2, values}}));
        ASSERT_TRUE(c.SendInt(WTPROTOCOL_SEMAPHORE, pair));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    }

    // Views a recording as the controller hands it over.
    void View(const std::string& path, const WTRequest& request)
    {
        Start({"-c", "-1"});
        Greet(WTPROTOCOL_VIEWFILE, path);
        GiveConfig(ConfigText({request}));
        Stop();
        ASSERT_TRUE(c.SendValuesAdded(0, {request}, {request}));
        ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    }
};

} // namespace

// Magnitudes on the logarithmic axis: an exact 0 sits on the base line (no height, no held
// maximum), a negative value shows its magnitude, NaN is a gap; the top holds the largest
// magnitude seen; the linear axis shows the same bars in proportion.
TEST_F(OrdersTest, LiveHarmonicsOnBothAxesWithZeroAndMissingOrders)
{
    Live();
    auto r = Cycle(0, {230.0, 0.0, -5.0, kNaN});
    ASSERT_EQ(N(r, "count"), 4) << p->Stderr();
    EXPECT_EQ(N(r, "filemode"), 0);
    EXPECT_EQ(N(r, "ymode"), 2);
    EXPECT_EQ(N(r, "logmenu"), 1);
    EXPECT_EQ(D(r, "maxhold"), 230.0);
    EXPECT_EQ(S(r, "ycaption"), kHarmonics.GetLabel(-1).utf8_string());
    EXPECT_EQ(S(r, "xcaption"), "harmonics");
    EXPECT_EQ(S(r, "title"), "Harmonics (ID: 1001)");
    EXPECT_EQ(N(r, "used"), 4) << "every bar fits the width";
    auto bars = Bars(r);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].label, "0");
    EXPECT_EQ(bars[3].label, "3");
    EXPECT_EQ(bars[1].magnitude, "1e-06");
    EXPECT_EQ(bars[1].height, 0) << "a zero amplitude has no height on the logarithmic axis";
    EXPECT_EQ(bars[2].magnitude, "5");
    EXPECT_EQ(bars[3].magnitude, "gap");
    // Heights grow with the decades above the base: log(230/1e-6) : log(5/1e-6).
    ASSERT_GT(bars[2].height, 20);
    EXPECT_NEAR(double(bars[0].height) / bars[2].height, std::log10(2.3e8) / std::log10(5e6), 0.03);
    EXPECT_GE(D(r, "visible", 0), 230.0 * 0.99) << "the top reaches the held maximum";
    SaveScreenshot("orders_live.png", "harm");

    // The axis labels state their own tick's value, in the plug-in's number format (the
    // hint's), and the help lines stand at least the linear axis's distance apart, so that
    // the default window shows the bars: 230 stands above the line of 100, below 1000.
    std::vector<std::pair<double, long>> labels; // value, height
    for (auto [it, end] = r.equal_range("ylabel"); it != end; ++it) {
        ASSERT_GE(it->second.size(), 3u);
        std::string text = it->second[0];
        std::replace(text.begin(), text.end(), ',', '.');
        const double value = std::strtod(it->second[1].c_str(), nullptr);
        EXPECT_NEAR(std::strtod(text.c_str(), nullptr) / value, 1.0, 1e-4) << it->second[0] << " at " << value;
        EXPECT_NEAR(std::log10(value), std::round(std::log10(value)), 1e-9) << "a decade: " << value;
        labels.emplace_back(value, std::strtol(it->second[2].c_str(), nullptr, 10));
    }
    ASSERT_GE(labels.size(), 3u);
    const long plotHeight = N(r, "plotrect", 3);
    EXPECT_LE(N(r, "ylines"), plotHeight / 25 + 2) << "help lines closer than 25 pixels";
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].second - labels[i - 1].second, 25);
    auto hundred = std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l.first == 100.0; });
    ASSERT_NE(hundred, labels.end());
    EXPECT_GT(bars[0].height, hundred->second) << "230 stands above the line labelled 100";
    const double decade = double(labels[1].second - labels[0].second) /
                          (std::log10(labels[1].first) - std::log10(labels[0].first));
    EXPECT_LT(bars[0].height, hundred->second + decade) << "and below where 1000 would stand";

    // A burst raises the top; smaller values later leave it there.
    Cycle(1, {300.0, 1.0, 1.0, 1.0});
    r = Cycle(2, {10.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(D(r, "maxhold"), 300.0);
    EXPECT_GE(D(r, "visible", 0), 300.0 * 0.99);
    const double top = D(r, "visible", 0);
    ASSERT_GE(top, 300.0);

    // The linear axis: bar heights in proportion to the magnitudes, the held range kept.
    r = Cycle(3, {200.0, 0.0, 50.0, 100.0});
    p->Command("check 6003 0");
    r = Harm();
    EXPECT_EQ(N(r, "ymode"), 1);
    EXPECT_NEAR(D(r, "visible", 0), 300.0, top - 300.0 + 1.0) << "the held top stays";
    EXPECT_LT(D(r, "visible", 1), 1.0);
    bars = Bars(r);
    ASSERT_EQ(bars.size(), 4u);
    ASSERT_GT(bars[0].height, 50);
    EXPECT_NEAR(bars[2].height, bars[0].height / 4.0, 2.0);
    EXPECT_NEAR(bars[3].height, bars[0].height / 2.0, 2.0);
    EXPECT_LE(bars[1].height, 1);

    // Back to the logarithmic axis: at least 10 pixels a decade, the top still held.
    p->Command("check 6003 1");
    r = Harm();
    EXPECT_EQ(N(r, "ymode"), 2);
    EXPECT_GE(D(r, "yscale"), 10.0);
    EXPECT_EQ(D(r, "maxhold"), 300.0);
    EXPECT_GE(D(r, "visible", 0), 300.0 * 0.99);
    bars = Bars(r);
    EXPECT_EQ(bars[1].height, 0);
    EXPECT_GT(bars[0].height, bars[3].height);
    Stop();
    CloseFromController();
}

// 41 orders live in the default window: the labels fall on round orders close enough, with
// a mark on each bar between them, that the 3rd is not taken for the 5th.
TEST_F(OrdersTest, FortyOneOrdersAreLabelledCloseEnoughToCount)
{
    const auto r = FortyOneOrdersLive();
    ASSERT_EQ(Bars(r).size(), 41u) << p->Stderr();
    const long zoom = N(r, "xzoom");
    ASSERT_LT(zoom, 0) << "every bar several pixels wide";
    const long every = N(r, "xlabelevery");
    ASSERT_GT(every, 0);
    EXPECT_LE(every, 5) << "labels no further apart than five orders";
    EXPECT_EQ(5 % every, 0) << "the 5th order is labelled";
    EXPECT_GE(-zoom * every, 30) << "labels keep their distance";
    if (every > 1) {
        EXPECT_GE(-zoom, 4) << "bars between labels wide enough for their own marks";
    }
    const std::string theme = std::getenv("GTK_THEME") ? "_dark" : "";
    SaveScreenshot("plugin_orders_41" + theme + ".png", "harm");
    Stop();
    CloseFromController();
}

// The wheel and the zoom commands change the x zoom only, with the jumps over 0; resizing and
// "Zoom to window" always fit every bar.
TEST_F(OrdersTest, ZoomStepsAndFitToTheWidth)
{
    Live();
    Cycle(0, {230.0, 20.0, 5.0, 1.0});
    struct Case
    {
        const char* name;
        int from;
        std::string action;
        int xzoom;
    };
    const std::vector<Case> cases = {
        {"wheel up from -1 jumps to 2", -1, "wheel 120", 2},
        {"wheel down from 1 jumps to -2", 1, "wheel -120", -2},
        {"wheel up from -5", -5, "wheel 120", -4},
        {"wheel down from 3", 3, "wheel -120", 2},
        {"zoom out from -1 jumps to 2", -1, "check 6005 0", 2},
        {"zoom in from 1 jumps to -2", 1, "check 6006 0", -2},
        {"zoom in from -2", -2, "check 6006 0", -3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every size event fits every bar, and on a loaded machine the frame's last layout can
        // come at any time, its size events then with the plot's size unchanged: a step that
        // a size event came in is taken again.
        Report before, after;
        for (int attempt = 0; attempt < 5; ++attempt) {
            p->Command("xzoom " + std::to_string(k.from));
            before = Harm();
            if (N(before, "xzoom") != k.from)
                continue;
            p->Command(k.action);
            after = Harm();
            if (N(after, "sizefits") == N(before, "sizefits"))
                break;
        }
        ASSERT_EQ(N(before, "xzoom"), k.from);
        EXPECT_EQ(N(after, "xzoom"), k.xzoom);
        EXPECT_EQ(S(after, "yscale"), S(before, "yscale")) << "the y axis stays";
        EXPECT_EQ(S(after, "visible"), S(before, "visible"));
    }

    p->Command("xzoom 4");
    p->Command("check 6004 0");
    auto r = Harm();
    EXPECT_EQ(N(r, "used"), 4);
    EXPECT_LT(N(r, "xzoom"), -1) << "four bars spread over the width";
    // Each size fits the four bars again, however the zoom was left.
    for (const auto& [w, h] : {std::pair{900, 500}, std::pair{320, 260}}) {
        SCOPED_TRACE(w);
        p->Command("xzoom 4");
        p->Command("size " + std::to_string(w) + " " + std::to_string(h));
        r = p->AskUntil("harm", "", [&](const Report& r) { return N(r, "plotrect", 2) < w && N(r, "xzoom") < 0; });
        const long z = -N(r, "xzoom");
        const long width = N(r, "plotrect", 2);
        EXPECT_EQ(N(r, "used"), 4);
        EXPECT_LE(4 * z, width) << "all bars inside";
        EXPECT_GT(4 * (z + 1), width) << "and as wide as they can be";
    }
    Stop();
    CloseFromController();
}

// A harmonics recording (".wth", exactly so): one bar per row, the hint names the harmonic's
// frequency; the same file named ".WTH" is read as a plain recording (its newest row).
TEST_F(OrdersTest, AHarmonicsRecordingGivesOneBarPerRow)
{
    const std::vector<float> amplitudes = {0.5f, 230.0f, 0.0f, -5.0f, 12.0f};
    const std::string path = WriteSpectrum(TmpPath("orders.wth"), amplitudes);
    const WTRequest u = WTHarmRequest('U', 'A', 1).ToRequest();
    View(path, u);
    auto r = p->AskUntil("harm", "", [&](const Report& r) { return N(r, "count") == 5 && Bars(r).size() == 5; });
    ASSERT_EQ(N(r, "count"), 5) << p->Stderr();
    EXPECT_EQ(N(r, "filemode"), 1);
    EXPECT_EQ(D(r, "maxhold"), 230.0);
    const auto bars = Bars(r);
    ASSERT_EQ(bars.size(), 5u);
    const std::vector<std::string> magnitudes = {"0.5", "230", "1e-06", "5", "12"};
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].label, std::to_string(i));
        EXPECT_EQ(bars[i].magnitude, magnitudes[i]) << i;
    }
    EXPECT_EQ(bars[2].height, 0);
    EXPECT_GT(bars[1].height, bars[4].height);
    EXPECT_GT(bars[4].height, bars[3].height);
    EXPECT_GT(bars[3].height, bars[0].height);

    // The pointer over bar 1: its harmonic number, frequency and magnitude, both in the
    // plug-in's number format (the recording's own writes a decimal point), the magnitude
    // without its unit.
    ASSERT_LT(N(r, "xzoom"), -1);
    // A widened bar stands right of its column's place: over either half of it the hint
    // names that bar, not its neighbour. Each half is checked after the other bar's hint, so
    // that a hint left from before cannot pass.
    const long bar = -N(r, "xzoom");
    struct Half
    {
        long index, quarter;
        const char* hint;
    };
    for (const Half& h : {Half{1, 1, "(Harmonic 1 (50,0000 Hz), y = 230,000)"}, Half{3, 3, "(Harmonic 3 (150,000 Hz), y = 5,00000)"},
                          Half{1, 3, "(Harmonic 1 (50,0000 Hz), y = 230,000)"}, Half{3, 1, "(Harmonic 3 (150,000 Hz), y = 5,00000)"}}) {
        const long x = N(r, "plotrect", 0) + bar * h.index + bar * h.quarter / 4;
        p->Command("pointer " + std::to_string(x) + " 40");
        const Report seen = p->AskUntil("harm", "", [&](const Report& r) { return N(r, "hint") == 1 && S(r, "hint", 1) == h.hint; });
        EXPECT_EQ(S(seen, "hint", 1), h.hint) << "bar " << h.index << ", quarter " << h.quarter;
    }
    CloseFromController();

    // Upper case: not a harmonics recording, so not read as one (the file's kind goes by its
    // extension as well): no bars from its rows.
    const std::string upper = TmpPath("orders.WTH");
    std::filesystem::copy_file(path, upper, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(c.Listen());
    View(upper, u);
    // Once the plug-in holds the request the chart is as it stays (waiting for a caption
    // instead waited out the whole limit: none comes).
    p->AskUntil("source", "", [](const Report& r) { return N(r, "values") > 0; });
    r = Harm();
    EXPECT_EQ(N(r, "filemode"), 0);
    EXPECT_NE(N(r, "count"), 5);
    EXPECT_LE(Bars(r).size(), 1u);
    CloseFromController();
}

// A values recording of a harmonics list: the bars are the newest row's values, as live.
TEST_F(OrdersTest, AValuesRecordingShowsItsNewestRow)
{
    const int rows = 300;
    const std::string path = TmpPath("orders.wtr");
    ASSERT_TRUE(WTScriptedController::WriteRecording(path, {kHarmonics}, rows));
    View(path, kHarmonics);
    auto r = p->AskUntil("harm", "", [&](const Report& r) { return N(r, "lastrecord") == rows - 1 && Bars(r).size() == 4; });
    ASSERT_EQ(Bars(r).size(), 4u) << p->Stderr();
    EXPECT_EQ(N(r, "filemode"), 0);
    EXPECT_EQ(N(r, "count"), 4);
    // Columns 2..5 of the recording (after date and time) hold the four harmonics.
    const auto bars = Bars(r);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::strtod(bars[size_t(k)].magnitude.c_str(), nullptr),
                  double(float(WTScriptedController::RecordedValue(rows - 1, 2 + k))))
            << k;
    EXPECT_EQ(D(r, "maxhold"), double(float(WTScriptedController::RecordedValue(rows - 1, 5))));
    CloseFromController();
}

// Only a list value's orders are bars: a plain value, or a variable of the instrument's
// script, would be one bar over the whole chart. Such a request goes back to the controller,
// the user is told which, and no bar stands for it meanwhile. With `holdMs`, the box is the
// toolkit's real one left standing that long: the link is read and answered while it stands
// (the layout, the semaphores and the start that follow the list take effect, a cycle is
// taken, a stop is acknowledged), each step well within a second.
void OrdersTest::ExpectHandedBack(const WTRequest& refused, int holdMs, bool fromProject)
{
    if (holdMs > 0)
        m_answers = "hold:" + std::to_string(holdMs) + "\n";
    Start(fromProject ? std::vector<std::string>{"-c", "-1"} : std::vector<std::string>{});
    Greet(WTPROTOCOL_SHAREDMEMORY);
    if (fromProject)
        GiveConfig(ConfigText({refused}));
    StartLive({refused});
    const auto removal = c.Expect(WTPROTOCOL_REMOVEVALUES);
    ASSERT_TRUE(removal) << p->Stderr();
    WTRequest back;
    ASSERT_EQ(removal->GetLength(), int32_t(WTRequestRecordSize));
    ASSERT_TRUE(removal->ReadRecord(0, back));
    EXPECT_TRUE(back == refused);
    if (holdMs > 0) {
        ASSERT_TRUE(WaitHeldBox("open")) << p->Stderr();
    }
    const auto before = std::chrono::steady_clock::now();
    // Two cycles: the first goes into the block before the reader waits for one.
    Publish(0, {1234.5});
    Publish(1, {1234.5});
    EXPECT_EQ(N(p->AskUntil("source", "", [](const Report& r) { return N(r, "count") == 2; }), "count"), 2);
    const auto r = p->AskUntil("harm", "", [](const Report& r) { return N(r, "lastrecord") == 1; });
    EXPECT_EQ(N(r, "count"), 0);
    EXPECT_TRUE(Bars(r).empty());
    EXPECT_EQ(S(r, "ycaption"), "[none]");
    if (holdMs > 0) {
        EXPECT_LT(MsSince(before), kAnsweredMs) << "the cycle waited for the box";
        const auto stopped = std::chrono::steady_clock::now();
        Stop();
        EXPECT_LT(MsSince(stopped), kAnsweredMs) << "the stop waited for the box";
        EXPECT_EQ(HeldBox(), "open") << "the box closed before the steps it should not hold up";
        ASSERT_TRUE(WaitHeldBox("closed"));
    }
    EXPECT_FALSE(c.Expect(WTPROTOCOL_ADDVALUES, 0)) << "nothing was shown before: nothing is asked for again";
    std::ifstream boxes(p->ProgramHooks() + "/boxes");
    const std::string told((std::istreambuf_iterator<char>(boxes)), std::istreambuf_iterator<char>());
    EXPECT_NE(told.find(refused.GetLabel(-1).utf8_string() + " has none and was handed back"), std::string::npos)
        << told;
    CloseFromController();
}

TEST_F(OrdersTest, AScriptVariableIsHandedBackAndShowsNoBar)
{
    WTRequest ptot;
    ptot.Set("Ptot", "VAR? (0:0)", KMXModeSet(31), 2, "W", 0, 0, 0);
    ExpectHandedBack(ptot);
}

TEST_F(OrdersTest, APlainValueIsHandedBackAndShowsNoBar)
{
    ExpectHandedBack(WTScriptedController::MakeRequest("P", 1));
}

TEST_F(OrdersTest, TheBoxOfAHandedBackValueHoldsUpNoMessage)
{
    ExpectHandedBack(WTScriptedController::MakeRequest("UTRMS", 1), kHoldMs);
}

TEST_F(OrdersTest, TheBoxOfAProjectsPlainValueHoldsUpNoMessage)
{
    ExpectHandedBack(WTScriptedController::MakeRequest("ITRMS", 1, -1, -1, "A"), kHoldMs, true);
}

// A plain value picked in the chart's value selection takes the place of the list value the
// chart shows (it holds one): the plain one goes back and the list value is asked for again,
// so the chart shows its orders once more. The real box stands meanwhile, and the controller's
// messages for the list value asked for again (the new layout, semaphores, start), its
// cycles, a stop and the close are all answered while it stands.
TEST_F(OrdersTest, APlainValuePickedInPlaceOfTheListValueLeavesTheListValue)
{
    const WTRequest plain = WTScriptedController::MakeRequest("UTRMS", 1);
    m_answers = "hold:" + std::to_string(kHoldMs) + "\n";
    Live();
    ASSERT_EQ(Bars(Cycle(0, {230.0, 20.0, 5.0, 1.0})).size(), 4u) << p->Stderr();
    Stop();
    ASSERT_TRUE(c.SendValuesAdded(1, {plain}, {plain}));
    const auto removal = c.Expect(WTPROTOCOL_REMOVEVALUES);
    ASSERT_TRUE(removal) << p->Stderr();
    WTRequest back;
    ASSERT_TRUE(removal->ReadRecord(0, back));
    EXPECT_TRUE(back == plain);
    const auto again = c.Expect(WTPROTOCOL_ADDVALUES);
    ASSERT_TRUE(again) << p->Stderr();
    ASSERT_EQ(again->GetLength(), int32_t(4 + WTRequestRecordSize));
    ASSERT_TRUE(again->ReadRecord(4, back));
    EXPECT_TRUE(back == kHarmonics) << back.GetLabel(-1);
    ASSERT_TRUE(WaitHeldBox("open")) << p->Stderr();

    // The controller gives the list value back and starts again, as it does for a request.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.SendValuesAdded(0, {kHarmonics}, {kHarmonics}));
    RestartLive(4);
    // The list value came back as new: its records count from 0 again.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        Publish(cycle, {230.0, 10.0 * cycle, 5.0, 1.0});
        // (With no record yet, the newest one is 0 as well.)
        const auto r = p->AskUntil("harm", "", [&](const Report& r) {
            const auto bars = Bars(r);
            return N(r, "lastrecord") == cycle - 1 && bars.size() == 4 &&
                   std::strtod(bars[1].magnitude.c_str(), nullptr) == 10.0 * cycle;
        });
        ASSERT_EQ(N(r, "lastrecord"), cycle - 1) << p->Stderr();
        ASSERT_EQ(Bars(r).size(), 4u);
        EXPECT_EQ(std::strtod(Bars(r)[1].magnitude.c_str(), nullptr), 10.0 * cycle);
        EXPECT_EQ(S(r, "ycaption"), kHarmonics.GetLabel(-1).utf8_string());
    }
    EXPECT_LT(MsSince(before), kAnsweredMs) << "the restart and its cycles waited for the box";
    const auto stopped = std::chrono::steady_clock::now();
    Stop();
    EXPECT_LT(MsSince(stopped), kAnsweredMs) << "the stop waited for the box";
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSE));
    ASSERT_TRUE(c.Expect(WTPROTOCOL_CLOSEACK)) << p->Stderr();
    EXPECT_LT(MsSince(closed), kAnsweredMs) << "the close waited for the box";
    EXPECT_EQ(HeldBox(), "open") << "the box closed before the steps it should not hold up";
    ASSERT_TRUE(c.SendType(WTPROTOCOL_CLOSEACK));
    // The window goes once the user has read the box.
    EXPECT_EQ(p->WaitExit(), 0) << p->Stderr();
    EXPECT_EQ(HeldBox(), "closed");
}

TEST_F(OrdersTest, AListValueIsKeptAndDrawn)
{
    // By the time its bars stand, no removal came.
    Live();
    EXPECT_EQ(Bars(Cycle(0, {230.0, 0.0, -5.0, 3.0})).size(), 4u);
    EXPECT_FALSE(c.Expect(WTPROTOCOL_REMOVEVALUES, 0));
    CloseFromController();
}

// The plug-in keeps no settings of its own: its configuration gives back the window and the
// request, and elements it does not know (or broken ones) neither disturb it nor come back.
TEST_F(OrdersTest, ConfigurationKeepsTheRequestAndIgnoresForeignElements)
{
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_NOSOURCE);
    GiveConfig(ConfigText({kHarmonics}, "<parameters yscale=\"0\" xzoom=\"0\"/><state paused=\"x\"/>", 520, 360));
    ASSERT_TRUE(c.SendValuesAdded(0, {kHarmonics}, {kHarmonics}));
    auto r = p->AskUntil("harm", "", [](const Report& r) { return S(r, "ycaption") != "[none]"; });
    EXPECT_EQ(N(r, "ymode"), 2);
    EXPECT_EQ(D(r, "yscale"), 25.0) << "the start scale, not the stored zero";
    EXPECT_NE(N(r, "xzoom"), 0);
    EXPECT_EQ(N(r, "count"), 0) << "no source: no bars";

    TiXmlDocument doc;
    doc.Parse(SavedConfig().c_str());
    ASSERT_TRUE(doc.RootElement());
    EXPECT_EQ(ChildNames(doc), (std::vector<std::string>{"geometry", "request"}));
    const TiXmlElement* g = doc.RootElement()->FirstChildElement("geometry");
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->Attribute("w"), "520");
    EXPECT_STREQ(g->Attribute("h"), "360");
    WTRequest back;
    back.ReadXml(doc.RootElement()->FirstChildElement("request"));
    EXPECT_TRUE(back == kHarmonics);
    CloseFromController();
}

// Each data tick draws the chart only when the bars change: a new record with the same
// magnitudes leaves it alone, other magnitudes and a zoom draw it. The window's own layout
// draws as well, and on a loaded machine its last size can come at any time, so the ticks'
// share is counted apart.
TEST_F(OrdersTest, TicksDrawTheBarsOnlyWhenTheyChange)
{
    Live();
    auto r = Cycle(0, {230.0, 20.0, 5.0, 1.0});
    ASSERT_EQ(N(r, "count"), 4) << p->Stderr();
    const long ticked = N(r, "tickdrawn");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        r = Cycle(cycle, {230.0, 20.0, 5.0, 1.0});
        EXPECT_EQ(N(r, "tickdrawn"), ticked) << "the same bars, cycle " << cycle;
    }
    const long before = N(r, "drawn");
    r = Cycle(4, {230.0, 2.0, 5.0, 1.0});
    EXPECT_GT(N(r, "drawn"), before) << "harmonic 1 fell a decade";
    const long after = N(r, "drawn");
    p->Command("check 6006 0"); // zoom in
    EXPECT_GT(N(Harm(), "drawn"), after);
    Stop();
    CloseFromController();
}

// The hint follows the value under a still pointer from tick to tick (the ticks take the
// pointer's place as last found); moving the pointer moves the hint to the bar under it.
TEST_F(OrdersTest, TheHintFollowsTheValuesUnderAStillPointer)
{
    Live();
    auto r = Cycle(0, {230.0, 20.0, 5.0, 1.0});
    ASSERT_LT(N(r, "xzoom"), -1) << p->Stderr();
    // Points at bar `index` and waits for the hint to name it. The bars' place is read again
    // for every try: a late resize of the window refits them, and a pointer placed by the
    // old place then lies over another bar.
    auto point = [&](long index) {
        const std::string want = "(Harmonic " + std::to_string(index) + ", ";
        Report seen;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Report now = p->Ask("harm", "");
            const long bar = -N(now, "xzoom");
            const long x = N(now, "plotrect", 0) + bar * index + bar / 4; // the left half, as above
            const long y = N(now, "plotrect", 1) + N(now, "plotrect", 3) - 5;
            p->Command("pointer " + std::to_string(x) + " " + std::to_string(y));
            seen = p->AskUntil("harm", "", [&](const Report& r) {
                return (N(r, "hint") == 1 && S(r, "hint", 1).rfind(want, 0) == 0) ||
                       N(r, "xzoom") != N(now, "xzoom") || N(r, "plotrect", 0) != N(now, "plotrect", 0) ||
                       N(r, "plotrect", 2) != N(now, "plotrect", 2);
            });
            if (N(seen, "hint") == 1 && S(seen, "hint", 1).rfind(want, 0) == 0)
                break;
        }
        return seen;
    };
    r = point(1);
    ASSERT_EQ(N(r, "hint"), 1);
    const std::string first = S(r, "hint", 1);
    EXPECT_EQ(first.rfind("(Harmonic 1, y = ", 0), 0u) << first;

    // Settled: the next ticks take the pointer's place as found.
    r = Cycle(1, {230.0, 20.0, 5.0, 1.0});
    r = Cycle(2, {230.0, 40.0, 5.0, 1.0});
    r = p->AskUntil("harm", "", [&](const Report& r) { return S(r, "hint", 1) != first; });
    EXPECT_EQ(S(r, "hint", 1).rfind("(Harmonic 1, y = ", 0), 0u) << S(r, "hint", 1);
    EXPECT_NE(S(r, "hint", 1), first) << "the new value under the pointer";
    // How often the ticks ask is not counted here: the pointer is the display's, and the other
    // test programs on the same display move it across this window at any time, each crossing
    // rightly making the next tick ask. The plot benchmark shows the questions gone.

    r = point(2);
    EXPECT_EQ(S(r, "hint", 1).rfind("(Harmonic 2, ", 0), 0u) << S(r, "hint", 1);
    Stop();
    CloseFromController();
}

namespace {

double Luminance(const std::string& rgb)
{
    int r = 0, g = 0, b = 0;
    std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b);
    return wxColour(r, g, b).GetLuminance();
}

// The WCAG contrast of two "r g b" texts.
double Contrast(const std::string& a, const std::string& b)
{
    int c[6] = {};
    std::sscanf(a.c_str(), "%d %d %d", &c[0], &c[1], &c[2]);
    std::sscanf(b.c_str(), "%d %d %d", &c[3], &c[4], &c[5]);
    return ContrastRatio(c[0], c[1], c[2], c[3], c[4], c[5]);
}

} // namespace

// The chart follows the theme: under a dark one its background and rulers are dark, their
// texts and the bars light enough to read; under a light one, as before, white and black.
class OrdersThemeTest : public OrdersTest
{
protected:
    void Check(bool dark)
    {
        if (dark)
            m_env.emplace_back("GTK_THEME", "Adwaita:dark");
        const auto r = FortyOneOrdersLive();
        ASSERT_EQ(Bars(r).size(), 41u) << p->Stderr();
        EXPECT_EQ(Luminance(S(r, "background")) < 0.5, dark) << S(r, "background");
        EXPECT_GE(Contrast(S(r, "background"), S(r, "textcolour")), 4.5)
            << S(r, "background") << " / " << S(r, "textcolour");
        EXPECT_GE(Contrast(S(r, "background"), S(r, "barcolour")), 3.0)
            << S(r, "background") << " / " << S(r, "barcolour");
        SaveScreenshot(std::string("plugin_orders_theme") + (dark ? "_dark" : "") + ".png", "harm");
        Stop();
        CloseFromController();
    }
};

TEST_F(OrdersThemeTest, TheChartTakesALightThemesColours)
{
    Check(false);
}

TEST_F(OrdersThemeTest, TheChartTakesADarkThemesColours)
{
    Check(true);
}

namespace {

// A value the instrument gives as a date (seconds since 1970, shown as "2026/12/18").
const WTRequest kDate = [] {
    WTRequest r;
    r.Set("Estart", "Estart", KMXModeSet(31), 3, "", -1, -1, -1);
    return r;
}();

// Every labelled tick of the y axis reads as the number it stands at, in the plug-in's
// number format; the first label that does not is returned.
std::string FirstLabelNotItsNumber(const Report& r)
{
    for (auto [it, end] = r.equal_range("ylabel"); it != end; ++it) {
        if (it->second.size() < 2)
            return "(a label without its value)";
        std::string text = it->second[0];
        std::replace(text.begin(), text.end(), ',', '.');
        char* rest = nullptr;
        const double shown = std::strtod(text.c_str(), &rest);
        const double value = std::strtod(it->second[1].c_str(), nullptr);
        if (rest == text.c_str() || *rest != '\0' || !(std::fabs(shown / value - 1.0) < 1e-4))
            return it->second[0];
    }
    return r.count("ylabel") > 0 ? "" : "(no label)";
}

} // namespace

// A date given to the chart goes back to the controller, and the list value is shown again,
// whether the date took its place (`inPlace`: the chart asks for the list value again) or
// came beside it: from then on the axis reads in the numbers of the orders shown, never as
// dates, and the caption names the list value, also while the bars stay below the held top
// (nothing else lays the axis out again).
void OrdersTest::ExpectOrdersAxisAfterDate(bool inPlace)
{
    Live();
    const auto first = Cycle(0, {230.0, 20.0, 5.0, 1.0});
    ASSERT_EQ(FirstLabelNotItsNumber(first), "") << p->Stderr();
    Stop();
    if (inPlace) {
        ASSERT_TRUE(c.SendValuesChanged({kHarmonics, WTRequest()}, {}));
        ASSERT_TRUE(c.SendValuesAdded(0, {kDate}, {kDate}));
    } else {
        ASSERT_TRUE(c.SendValuesAdded(0, {kDate}, {kDate, kHarmonics}));
    }
    const auto removal = c.Expect(WTPROTOCOL_REMOVEVALUES);
    ASSERT_TRUE(removal) << p->Stderr();
    WTRequest back;
    ASSERT_TRUE(removal->ReadRecord(0, back));
    EXPECT_TRUE(back == kDate) << back.GetLabel(-1);
    EXPECT_EQ(FirstLabelNotItsNumber(Harm()), "") << "nor while the date waits to be taken away";
    // The controller takes the date away (and gives the list value back), then restarts.
    if (inPlace) {
        ASSERT_TRUE(c.Expect(WTPROTOCOL_ADDVALUES)) << p->Stderr();
        ASSERT_TRUE(c.SendValuesChanged({kDate, WTRequest()}, {}));
        ASSERT_TRUE(c.SendValuesAdded(0, {kHarmonics}, {kHarmonics}));
    } else {
        ASSERT_TRUE(c.SendValuesChanged({kDate, WTRequest()}, {kHarmonics}));
    }
    RestartLive(4);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        Publish(cycle, {100.0, 10.0 * cycle, 5.0, 1.0});
        const auto r = p->AskUntil("harm", "", [&](const Report& r) {
            const auto bars = Bars(r);
            return bars.size() == 4 && std::strtod(bars[1].magnitude.c_str(), nullptr) == 10.0 * cycle;
        });
        ASSERT_EQ(Bars(r).size(), 4u) << p->Stderr();
        EXPECT_EQ(D(r, "maxhold"), 230.0) << "the held top";
        EXPECT_LT(N(r, "xzoom"), -1) << "the four bars spread over the width";
        EXPECT_EQ(FirstLabelNotItsNumber(r), "") << "cycle " << cycle;
        EXPECT_EQ(S(r, "ycaption"), kHarmonics.GetLabel(-1).utf8_string());
        EXPECT_EQ(S(r, "visible"), S(first, "visible")) << "the same axis as before the date";
    }
    const std::string theme = std::getenv("GTK_THEME") ? "_dark" : "";
    SaveScreenshot(std::string("orders_after_date_") + (inPlace ? "replaced" : "beside") + theme + ".png", "harm");
    Stop();
    CloseFromController();
}

TEST_F(OrdersTest, AfterADateInPlaceOfTheListValueTheAxisReadsAsTheOrders)
{
    ExpectOrdersAxisAfterDate(true);
}

TEST_F(OrdersTest, AfterADateBesideTheListValueTheAxisReadsAsTheOrders)
{
    ExpectOrdersAxisAfterDate(false);
}
