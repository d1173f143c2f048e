// The real controller measuring the simulator on a pseudo-terminal for the four viewing
// plug-ins at once, each started from the launcher's link as a user's click starts it: the
// plot, the harmonics bars, the display and the table each ask for values, "Start all" runs
// the instrument, and every plug-in receives the same cycles (the same number of records, the
// same values). With WT_SCREENSHOT_DIR set, each window leaves a picture there.

#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <cmath>
#include <map>

using ovk::test::WTHookClient;
using wttest::Env;
using wttest::ProgramRun;

namespace {

using Report = WTHookClient::Report;

long N(const Report& r, const std::string& key, size_t field = 0)
{
    return ovk::test::WTPluginProcess::Number(r, key, field);
}

std::string S(const Report& r, const std::string& key, size_t field = 0)
{
    return ovk::test::WTPluginProcess::First(r, key, field);
}

struct Plugin
{
    const char* program;
    const char* title; // the controller's name for it
    std::vector<std::string> requests;
};

} // namespace

TEST(PluginsE2E, FourPluginsFromTheLauncherReceiveTheSameCycles)
{
    for (const char* p : {"plugin_curves", "plugin_orders", "plugin_readout", "plugin_grid"})
        ASSERT_TRUE(wxFileExists(Env("WT_APP_DIR") + "/plugins/" + p)) << p;

    ovk::KMXSimCore::Options o;
    o.cycleMs = 20;
    auto core = std::make_unique<ovk::KMXSimCore>(o);
    ASSERT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
    // The harmonics are measured in measuring mode 3 alone (set in the instrument's own
    // command language, as its menu would).
    const std::string mode = ":SYST:LANG OVK\nMODE 3\n";
    core->Receive(mode.data(), mode.size());
    auto pty = std::make_unique<ovk::KMXSimPty>(*core);
    const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
    const std::string link = (tmp + "/ttyPluginsE2E").utf8_string();
    std::string error;
    ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;

    ProgramRun run("plugins");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" +
                  wxString(link) + "\nbaud=38400\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    auto state = run.StateWhen([](auto& s) { return s["connected"] == "1" && s["measuringmode"] == "3"; });
    ASSERT_EQ(state["connected"], "1");
    ASSERT_EQ(state["measuringmode"], "3");

    const std::vector<Plugin> plugins = {
        {"plugin_curves", "Plot", {"UTRMS 1"}},
        {"plugin_orders", "Harmonics", {"UHAM 1 0 20"}},
        {"plugin_readout", "Display", {"UTRMS 1", "ITRMS 1"}},
        {"plugin_grid", "Table", {"UTRMS 1", "ITRMS 1"}},
    };
    std::vector<std::unique_ptr<WTHookClient>> hooks;
    wxString expected;
    for (size_t i = 0; i < plugins.size(); ++i) {
        const Plugin& p = plugins[i];
        run.Command("link kmx://plugins/start?" + Env("WT_APP_DIR") + "/plugins/" + p.program);
        expected += wxString::Format("%zu:%s #%zu;", 1001 + i, p.title, 1001 + i);
        state = run.StateWhen([&](auto& s) { return s["plugins"] == expected; });
        ASSERT_EQ(state["plugins"], expected) << run.Hook("state");
        // Each plug-in works in a folder named after itself below the controller's.
        hooks.push_back(std::make_unique<WTHookClient>((run.hooks + "/" + p.program).utf8_string()));
        auto source = hooks.back()->Ask("source");
        ASSERT_EQ(S(source, "name"), "SHARED_MEMORY");
        for (const std::string& r : p.requests)
            hooks.back()->Command("request " + r);
        source = hooks.back()->AskUntil("source", "", [&](const Report& r) { return N(r, "values") > 0; });
        ASSERT_GT(N(source, "values"), 0) << p.program << " got no values:\n" << run.Hook("state");
        // Four windows beside each other on the screen, for the pictures, right of where the
        // controller's message bubbles stand.
        hooks.back()->Command(
            wxString::Format("size 470 490 %d %d", 320 + int(i % 2) * 480, int(i / 2) * 510).utf8_string());
    }

    run.Command("1006"); // Start all
    for (size_t i = 0; i < plugins.size(); ++i) {
        const auto r = hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "count") >= 30; });
        ASSERT_GE(N(r, "count"), 30) << plugins[i].program << "\n" << run.Hook("state");
    }

    // Live: each window shows what it asked for.
    auto plot = hooks[0]->AskUntil("plot", "", [](const Report& r) { return N(r, "used") >= 30; });
    EXPECT_EQ(S(plot, "ycaption"), "UTRMS1 (V)");
    EXPECT_EQ(S(plot, "info1"), "Plotting UTRMS1 (V)");
    auto harm = hooks[1]->AskUntil("harm", "", [](const Report& r) { return N(r, "count") == 21; });
    EXPECT_EQ(N(harm, "count"), 21) << "orders 0 to 20";
    EXPECT_EQ(N(harm, "filemode"), 0);
    EXPECT_EQ(S(harm, "ycaption"), "UHAM1 (0:20) (V)");
    EXPECT_GT(std::strtod(S(harm, "maxhold").c_str(), nullptr), 1e-6) << "the simulator's harmonics are not all 0";
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        const std::vector<std::pair<std::string, std::string>> shots = {
            {"plugin_curves.png", "plot"}, {"plugin_orders.png", "harm"}, {"plugin_readout.png", "display"},
            {"plugin_grid.png", "grid"}};
        for (size_t i = 0; i < shots.size(); ++i) {
            hooks[i]->Command("screenshot " + std::string(dir) + "/" + shots[i].first);
            hooks[i]->Ask(shots[i].second);
        }
    }

    // "Stop all": afterwards every plug-in holds the same cycles.
    run.Command("1007");
    std::vector<long> counts;
    for (size_t i = 0; i < hooks.size(); ++i) {
        // Stopped, the plug-in's reader has taken its last cycle.
        const auto r = hooks[i]->AskUntil("source", "", [](const Report& r) { return N(r, "running") == 0; });
        EXPECT_EQ(N(r, "running"), 0) << plugins[i].program;
        counts.push_back(N(r, "count"));
    }
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], counts[0]) << plugins[i].program;
    // The last cycle, as each window shows it.
    const long last = counts[3] - 1;
    auto grid = hooks[3]->Ask("grid", std::to_string(last));
    const std::string u = ovk::test::WTPluginProcess::Cell(grid, last, 0);
    const std::string i = ovk::test::WTPluginProcess::Cell(grid, last, 1);
    ASSERT_NE(u.find(','), std::string::npos) << u;
    auto display = hooks[2]->Ask("display");
    std::vector<std::string> texts;
    for (auto [it, end] = display.equal_range("text"); it != end; ++it)
        texts.push_back(it->second.size() > 1 ? it->second[1] : "");
    EXPECT_EQ(texts, (std::vector<std::string>{"UTRMS1 (V): " + u + "V", "ITRMS1 (A): " + i + "A"}));
    plot = hooks[0]->Ask("plot");
    EXPECT_EQ(N(plot, "lastcolumn", 1), last);
    std::string point = u;
    point[point.find(',')] = '.';
    const double shown = std::strtod(point.c_str(), nullptr);
    EXPECT_NEAR(std::strtod(S(plot, "lastcolumn", 3).c_str(), nullptr), shown, std::fabs(shown) * 1e-5);
    harm = hooks[1]->Ask("harm");
    EXPECT_EQ(N(harm, "lastrecord"), last);

    // Quitting closes every plug-in through the handshake.
    EXPECT_EQ(run.QuitAndWait(), 0);
    pty.reset();
}
