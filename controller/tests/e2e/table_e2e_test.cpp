// The real controller, the simulator on a pseudo-terminal and the real table plug-in together:
// launched from the controller's link, the table asks for measured values through its
// configuration, shows the simulator's cycles in its cells, stops with the controller's pause
// and ends when the controller quits.

#include "core/WTRequest.h"
#include "core/WTValueFormatter.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTPluginTestSteps.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <wx/stopwatch.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

using ovk::test::WTHookClient;
using ovk::test::WTPluginProcess;
using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::State;
using wttest::WaitFor;

namespace {

ovk::WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(31), 2, "", channel, first, last);
    return r;
}

// The number a cell shows: six significant digits, a decimal comma, an exponent in steps of
// three and the unit behind.
double CellNumber(std::string text)
{
    for (char& c : text)
        if (c == ',')
            c = '.';
    return std::strtod(text.c_str(), nullptr);
}

bool PluginRuns(int port)
{
    // "[p]" keeps the pattern from matching the shell that runs pgrep.
    const std::string pattern = "[p]lugin_grid -p " + std::to_string(port);
    return system(("pgrep -f '" + pattern + "' > /dev/null").c_str()) == 0;
}

} // namespace

TEST(TableE2E, TheTableShowsTheSimulatorsValuesAndEndsWithTheController)
{
    const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
    if (!wxFileExists(grid))
        GTEST_SKIP() << "no plug-in program has been built";
    SimInstrument kmx("TableE2E", 10);
    ProgramRun run("table-live");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config());
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    ASSERT_EQ(WaitFor(run, "connected", "1")["connected"], "1");

    run.Command("link kmx://plugins/start?" + grid);
    ASSERT_EQ(WaitFor(run, "plugins", "1001:Table #1001;", wttest::kPluginStartLimitMs)["plugins"], "1001:Table #1001;");
    // A plug-in the controller started works in a folder of the controller's hook directory.
    WTHookClient table((run.hooks + "/plugin_grid").utf8_string());

    const std::vector<ovk::WTRequest> asked{Ask("UTRMS", 1), Ask("UHAM", 1, 0, 2)};
    const std::string file = (run.hooks + "/table.xml").utf8_string();
    std::ofstream(file) << ovk::test::ConfigText(asked, "", 700, 500);
    table.Command("loadconfig " + file);
    wxStopWatch watch;
    do {
        State(run);
    } while (!run.Hook("state").Contains("request=UHAM") && watch.Time() < wttest::kStateLimitMs);
    ASSERT_TRUE(run.Hook("state").Contains("request=UHAM")) << run.Hook("state");

    run.Command("1006"); // Start all
    const int rows = 60;
    auto report = table.AskUntil("grid", "", [&](const auto& r) { return WTPluginProcess::Number(r, "rows") >= rows; });
    ASSERT_GE(WTPluginProcess::Number(report, "rows"), rows);
    ASSERT_EQ(WTPluginProcess::Number(report, "cols"), 4);
    // The column titles come from the catalogue's requests the controller sent back.
    EXPECT_EQ(WTPluginProcess::First(report, "label", 1).rfind("UTRMS1", 0), 0u);
    EXPECT_EQ(WTPluginProcess::First(report, "label", 1).find("(V)") != std::string::npos, true);

    std::string wanted;
    for (int row = 0; row < rows; ++row)
        wanted += std::to_string(row) + " ";
    report = table.Ask("grid", wanted);
    struct Column
    {
        const char* command;
        int element;
    };
    const Column columns[] = {{"UTRMS", 0}, {"UHAM", 0}, {"UHAM", 1}, {"UHAM", 2}};
    auto expected = [&](const Column& c, long step) {
        return double(ovk::KMXSimCore::Waveform(c.command, 1, step + c.element));
    };
    auto near = [](double shown, double value) { return std::abs(shown - value) <= 1e-5 * std::abs(value); };
    // The first row fixes where in the simulator's swing the run began; each row is the next step.
    long start = -1;
    for (long s = 0; s < 20 && start < 0; ++s) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k)
            all = near(CellNumber(WTPluginProcess::Cell(report, 0, k)), expected(columns[k], s));
        if (all)
            start = s;
    }
    ASSERT_GE(start, 0) << WTPluginProcess::Cell(report, 0, 0);
    // Each row is a later step of the simulator than the row before it: the next one, unless the
    // table fell behind on a loaded machine, when the hand-over leaves it behind and it takes the
    // newest cycle (the cycles it missed are counted by the controller, not shown).
    long step = start;
    for (int row = 1; row < rows; ++row) {
        long next = -1;
        for (long s = step + 1; s <= step + 1000 && next < 0; ++s) {
            bool all = true;
            for (int k = 0; k < 4 && all; ++k)
                all = near(CellNumber(WTPluginProcess::Cell(report, row, k)), expected(columns[k], s));
            if (all)
                next = s;
        }
        ASSERT_GE(next, 0) << "row " << row << " after step " << step << ": " << WTPluginProcess::Cell(report, row, 0);
        step = next;
    }
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        table.Command(std::string("screenshot ") + dir + "/table_e2e.png");
        table.Ask("grid");
    }

    // Pause all: the table is stopped and keeps what it shows.
    run.Command("1007");
    long flags = 0;
    watch.Start();
    do {
        State(run)["flags"].ToLong(&flags);
    } while ((flags & 0x10) == 0 && watch.Time() < wttest::kStateLimitMs);
    EXPECT_NE(flags & 0x10, 0) << "stopped: the table acknowledged its stop";
    const long shown = WTPluginProcess::Number(table.Ask("grid"), "rows");
    EXPECT_GE(shown, rows);

    // Quitting closes the table through the handshake, then the controller ends.
    EXPECT_EQ(run.QuitAndWait(), 0);
    watch.Start();
    while (PluginRuns(int(port)) && watch.Time() < wttest::kExitLimitMs)
        wxMilliSleep(20);
    EXPECT_FALSE(PluginRuns(int(port))) << "the table plug-in has ended";
}

namespace {

// Whether `shown` is a number written with `digits` significant digits and a decimal point
// (and `unit` behind): written again in that format, it reads the same.
bool InFormat(const std::string& shown, int digits, const char* unit)
{
    ovk::WTValueFormatter format(digits, '.', 2, unit, true);
    format.SetWithUnit(*unit != '\0');
    char* end = nullptr;
    const double value = std::strtod(shown.c_str(), &end);
    return end != shown.c_str() && shown.find(',') == std::string::npos &&
           format.Format(value).utf8_string() == shown;
}

} // namespace

// The number format the options dialog stores is the one a table and a display started from
// the controller afterwards write their numbers in.
TEST(TableE2E, NewlyStartedTableAndDisplayShowTheChosenNumberFormat)
{
    const wxString plugins = Env("WT_APP_DIR") + "/plugins/";
    if (!wxFileExists(plugins + "plugin_grid") || !wxFileExists(plugins + "plugin_readout"))
        GTEST_SKIP() << "no plug-in program has been built";
    SimInstrument kmx("TableFormatE2E", 10);
    ProgramRun run("table-format");
    // As the dialog leaves the store: four digits and a decimal point.
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx.Config() +
                  "[settings]\nnumdigits=4\ndecimalseparator=.\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    ASSERT_EQ(WaitFor(run, "connected", "1")["connected"], "1");

    std::vector<std::unique_ptr<WTHookClient>> windows;
    long number = 1001;
    for (const char* program : {"plugin_grid", "plugin_readout"}) {
        run.Command("link kmx://plugins/start?" + plugins + program);
        const wxString entry = wxString::Format("%ld:", number++);
        auto state = run.StateWhen([&](auto& s) { return s["plugins"].Contains(entry); });
        ASSERT_TRUE(state["plugins"].Contains(entry)) << run.Hook("state");
        windows.push_back(std::make_unique<WTHookClient>((run.hooks + "/" + program).utf8_string()));
        WTHookClient& window = *windows.back();
        // Asked until it answers: the plug-in makes its hook folder once it runs.
        window.AskUntil("source", "", [](const auto& r) { return !WTPluginProcess::First(r, "name").empty(); });
        window.Command("request UTRMS 1");
        // Side by side, for the pictures.
        window.Command("size 470 300 " + std::to_string(480 * (windows.size() - 1)) + " 0");
        const auto source =
            window.AskUntil("source", "", [](const auto& r) { return WTPluginProcess::Number(r, "values") > 0; });
        ASSERT_GT(WTPluginProcess::Number(source, "values"), 0) << program << "\n" << run.Hook("state");
    }
    WTHookClient& table = *windows[0];
    WTHookClient& display = *windows[1];
    run.Command("1006"); // Start all

    auto grid = table.AskUntil("grid", "", [](const auto& r) { return WTPluginProcess::Number(r, "rows") >= 3; });
    ASSERT_GE(WTPluginProcess::Number(grid, "rows"), 3);
    grid = table.Ask("grid", "0 1 2");
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(InFormat(WTPluginProcess::Cell(grid, row, 0), 4, "")) << WTPluginProcess::Cell(grid, row, 0);

    auto shown = [](const WTPluginProcess::Report& r) {
        const auto it = r.find("text");
        if (it == r.end() || it->second.size() < 2)
            return std::string();
        const std::string& text = it->second[1];
        const size_t colon = text.find(": ");
        return colon == std::string::npos ? std::string() : text.substr(colon + 2);
    };
    // Until its first cycle the display shows the formatter's placeholder for no value: the
    // text looked at is the first that holds a digit.
    const auto readout = display.AskUntil("display", "", [&](const auto& r) {
        const std::string text = shown(r);
        return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    // The display names the unit in the label only.
    EXPECT_TRUE(InFormat(shown(readout), 4, "")) << shown(readout);
    if (const char* dir = std::getenv("WT_SCREENSHOT_DIR")) {
        table.Command(std::string("screenshot ") + dir + "/table_format_e2e.png");
        table.Ask("grid");
        display.Command(std::string("screenshot ") + dir + "/display_format_e2e.png");
        display.Ask("display");
    }
    EXPECT_EQ(run.QuitAndWait(), 0);
}
