// The real controller measuring the simulator on a pseudo-terminal for a scripted plug-in that
// reads the real shared memory: a value asked for, "Start all", a few hundred cycles, then the
// simulator goes away and the controller stays up.

#include "core/wxSHM.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <map>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;

namespace {

std::map<wxString, wxString> State(ProgramRun& run)
{
    wxRemoveFile(run.hooks + "/state");
    run.Command("state");
    wxStopWatch watch;
    while (!run.HasHook("state") && watch.Time() < 10000)
        wxMilliSleep(10);
    std::map<wxString, wxString> state;
    for (const wxString& line : wxSplit(run.Hook("state"), '\n', '\0'))
        if (line.Contains("="))
            state[line.BeforeFirst('=')] = line.AfterFirst('=');
    return state;
}

std::map<wxString, wxString> WaitFor(ProgramRun& run, const wxString& key, const wxString& value)
{
    wxStopWatch watch;
    std::map<wxString, wxString> state;
    do {
        state = State(run);
        if (state[key] == value)
            break;
        wxMilliSleep(20);
    } while (watch.Time() < 10000);
    return state;
}

ovk::WTRequest Ask(const char* name, int channel, int first = -1, int last = -1)
{
    ovk::WTRequest r;
    r.Set(name, name, ovk::KMXModeSet(31), 2, "", channel, first, last);
    return r;
}

} // namespace

TEST(MeasuringE2E, StartAllDeliversTheSimulatorsCyclesUntilTheLinkGoes)
{
    ovk::KMXSimCore::Options o;
    o.cycleMs = 5;
    auto core = std::make_unique<ovk::KMXSimCore>(o);
    ASSERT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        auto pty = std::make_unique<ovk::KMXSimPty>(*core);
    const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
    const std::string link = (tmp + "/ttyMeasureE2E").utf8_string();
    std::string error;
    ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;

    ProgramRun run("measuring");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" +
                  wxString(link) + "\nbaud=38400\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    ASSERT_EQ(WaitFor(run, "connected", "1")["connected"], "1");

    WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(static_cast<int>(port)) && plugin.Greet("Reader"));
    // The instrument's own values reach a plug-in once the controller's value catalogue lists
    // them; the controller's time value is always there.
    WTMessage add(ovk::WTPROTOCOL_ADDVALUES);
    add.AppendInt32(0);
    add.AppendRecord(Ask("TIME_MS", -1));
    ASSERT_TRUE(plugin.Send(add));
    WTMessage added;
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_VALUESADDED, &added));
    int32_t n = 0;
    added.ReadInt32(4, n);
    EXPECT_EQ(n, 1);

    run.Command("1006"); // Start all
    WTMessage layout, semaphore;
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_LAYOUT, &layout));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_SEMAPHORE, &semaphore));
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_START));
    ASSERT_EQ(layout.GetLength(), 8);
    std::vector<ovk::wxSHMRange> ranges(1);
    layout.ReadInt32(0, ranges[0].offset);
    layout.ReadInt32(4, ranges[0].count);
    EXPECT_EQ(ranges[0].offset, 1) << "the second time column";
    EXPECT_EQ(ranges[0].count, 1);
    int32_t pair = -1;
    semaphore.ReadInt32(0, pair);

    ovk::wxSHM reader(false);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(reader.OpenPair(static_cast<unsigned>(pair)));
    std::vector<double> msOfDay;
    std::vector<int64_t> stamps;
    while (stamps.size() < 300) {
        ASSERT_TRUE(reader.WaitReadyFor(5000)) << "cycle " << stamps.size();
        std::vector<double> v(1);
        int64_t stamp = 0;
        ASSERT_TRUE(reader.ReadCycle(ranges, stamp, v));
        reader.SignalConsumed();
        msOfDay.push_back(v[0]);
        stamps.push_back(stamp);
    }
    for (size_t k = 1; k < stamps.size(); ++k) {
        EXPECT_GE(stamps[k], stamps[k - 1]);
        // The simulator's clock is the machine's local time, one cycle every 5 ms.
        EXPECT_LT(stamps[k] - stamps[k - 1], 1000);
        EXPECT_GE(msOfDay[k], 0.0);
        EXPECT_LT(msOfDay[k], 86400000.0);
    }
    const std::string received = core->GetReceived();
    EXPECT_NE(received.find("ACTN;*TST? 20;*TST? 21\nCONT ON\n"), std::string::npos);

    // The simulator goes away: the run ends, the plug-in is stopped, the controller stays up.
    pty.reset();
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    EXPECT_FALSE(State(run).empty());
    plugin.Close();
    WaitFor(run, "plugins", "");
    EXPECT_EQ(run.QuitAndWait(), 0);
}
