// The real controller measuring the simulator on a pseudo-terminal for scripted plug-ins that
// read the real shared memory: values asked for, "Start all", a few hundred cycles checked
// against the simulator's waveforms, a list change while measuring (the automatic restart with
// new layouts), and the simulator going away while the controller stays up.

#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "core/wxSHM.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <chrono>

#include <wx/stopwatch.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;
using wttest::State;
using wttest::WaitFor;
using namespace wtmeasure;

namespace {

class MeasuringE2E : public ::testing::Test
{
protected:
    void Start(const std::string& name)
    {
        kmx = std::make_unique<SimInstrument>("Measure" + name, 5);
        run = std::make_unique<ProgramRun>("measuring-" + wxString(name));
        run->Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n" + kmx->Config());
        run->Start({});
        ASSERT_TRUE(run->WaitStarted());
        long p = 0;
        ASSERT_TRUE(run->Hook("port").ToLong(&p));
        port = static_cast<int>(p);
        ASSERT_EQ(WaitFor(*run, "connected", "1")["connected"], "1");
    }

    std::unique_ptr<SimInstrument> kmx;
    std::unique_ptr<ProgramRun> run;
    int port = 0;
};

} // namespace

TEST_F(MeasuringE2E, StartAllDeliversTheSimulatorsCyclesUntilTheLinkGoes)
{
    Start("Link");
    WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(port) && plugin.Greet("Reader"));
    // The controller's time value and two of the instrument's, a plain one and a list.
    AddValues(plugin, {Ask("TIME_MS", -1), Ask("UTRMS", 1), Ask("UHAM", 1, 0, 9)});
    EXPECT_EQ(AddedCount(plugin), 3);

    run->Command("1006"); // Start all
    const Placement placed = AwaitStart(plugin);
    ASSERT_EQ(placed.layout.size(), 3u);
    EXPECT_EQ(placed.layout[0].offset, 1) << "the second time column";
    EXPECT_EQ(placed.layout[1].offset, 2);
    EXPECT_EQ(placed.layout[2].offset, 3);
    EXPECT_EQ(placed.layout[2].count, 10);

    CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
    ASSERT_TRUE(reader.IsOpen());
    const std::vector<Cycle> cycles = reader.WaitCycles(300);
    ASSERT_GE(cycles.size(), 300u);
    std::vector<Column> columns{{"UTRMS", 1, 0}};
    for (int i = 0; i < 10; ++i)
        columns.push_back({"UHAM", 1, i});
    std::vector<Cycle> instrument;
    for (const Cycle& c : cycles) {
        // The time of day leads; the simulator's clock is the machine's local time.
        EXPECT_GE(c.values[0], 0.0);
        EXPECT_LT(c.values[0], 86400000.0);
        instrument.push_back({c.stamp, std::vector<double>(c.values.begin() + 1, c.values.end())});
    }
    ExpectWaveform(instrument, columns);
    EXPECT_NE(kmx->core->GetReceived().find("ACTN;*TST? 20;*TST? 21;UTRMS1?;UHAM1? (00:09)\nCONT ON\n"),
              std::string::npos)
        << kmx->core->GetReceived();

    // The simulator goes away: the run ends, the plug-in is stopped, the controller stays up.
    kmx->pty.reset();
    ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    reader.Stop();
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    EXPECT_FALSE(State(*run).empty());
    plugin.Close();
    WaitFor(*run, "plugins", "");
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// A plug-in adds a value while measuring: the blocks merge, every plug-in is stopped and given
// its new layout, and the cycles go on with the new query.
TEST_F(MeasuringE2E, AValueAddedWhileMeasuringRestartsEveryPluginWithItsNewLayout)
{
    Start("Restart");
    WTScriptedPlugin a, b;
    ASSERT_TRUE(a.Connect(port) && a.Greet("A"));
    ASSERT_TRUE(b.Connect(port) && b.Greet("B"));
    AddValues(a, {Ask("UHAM", 1, 0, 4), Ask("UTRMS", 1)});
    EXPECT_EQ(AddedCount(a), 2);
    AddValues(b, {Ask("UHAM", 1, 8, 9)});
    EXPECT_EQ(AddedCount(b), 1);

    run->Command("1006");
    const Placement a1 = AwaitStart(a), b1 = AwaitStart(b);
    // DATE, TIME, UHAM 0..4, UTRMS1, UHAM 8..9.
    ASSERT_EQ(a1.layout.size(), 2u);
    EXPECT_EQ(a1.layout[0].offset, 2);
    EXPECT_EQ(a1.layout[1].offset, 7);
    ASSERT_EQ(b1.layout.size(), 1u);
    EXPECT_EQ(b1.layout[0].offset, 8);
    std::vector<Column> columnsA, columnsB;
    for (int i = 0; i < 5; ++i)
        columnsA.push_back({"UHAM", 1, i});
    columnsA.push_back({"UTRMS", 1, 0});
    columnsB = {{"UHAM", 1, 8}, {"UHAM", 1, 9}};
    std::vector<Cycle> beforeA, beforeB;
    {
        CycleReader readerA(static_cast<unsigned>(a1.pair), a1.layout);
        CycleReader readerB(static_cast<unsigned>(b1.pair), b1.layout);
        ASSERT_TRUE(readerA.IsOpen() && readerB.IsOpen());
        beforeA = readerA.WaitCycles(200);
        beforeB = readerB.WaitCycles(200);
        ASSERT_GE(beforeA.size(), 200u);
        ASSERT_GE(beforeB.size(), 200u);

        // 5..7 joins the two blocks of the list: one block 0..9 takes their place.
        AddValues(b, {Ask("UHAM", 1, 5, 7)});
        ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_STOP));
        EXPECT_EQ(AddedCount(b), 1);
        const std::vector<int32_t> seen = b.TakeSeen();
        if (std::find(seen.begin(), seen.end(), ovk::WTPROTOCOL_STOP) == seen.end()) {
            ASSERT_TRUE(b.WaitFor(ovk::WTPROTOCOL_STOP));
        }
        // The readers keep taking cycles until the run has stopped.
    }
    ExpectWaveform(beforeA, columnsA);
    ExpectWaveform(beforeB, columnsB);
    ASSERT_TRUE(a.Send(ovk::WTPROTOCOL_STOPACK));
    ASSERT_TRUE(b.Send(ovk::WTPROTOCOL_STOPACK));

    const Placement a2 = AwaitStart(a), b2 = AwaitStart(b);
    // DATE, TIME, UTRMS1, UHAM 0..9: A's entries moved, B's second range lies inside the block.
    ASSERT_EQ(a2.layout.size(), 2u);
    EXPECT_EQ(a2.layout[0].offset, 3);
    EXPECT_EQ(a2.layout[0].count, 5);
    EXPECT_EQ(a2.layout[1].offset, 2);
    ASSERT_EQ(b2.layout.size(), 2u);
    EXPECT_EQ(b2.layout[0].offset, 11);
    EXPECT_EQ(b2.layout[1].offset, 8);
    EXPECT_EQ(b2.layout[1].count, 3);
    columnsB.insert(columnsB.end(), {{"UHAM", 1, 5}, {"UHAM", 1, 6}, {"UHAM", 1, 7}});
    CycleReader readerA(static_cast<unsigned>(a2.pair), a2.layout);
    CycleReader readerB(static_cast<unsigned>(b2.pair), b2.layout);
    ASSERT_TRUE(readerA.IsOpen() && readerB.IsOpen());
    const std::vector<Cycle> afterA = readerA.WaitCycles(100), afterB = readerB.WaitCycles(100);
    ASSERT_GE(afterA.size(), 100u);
    ASSERT_GE(afterB.size(), 100u);
    ExpectWaveform(afterA, columnsA);
    ExpectWaveform(afterB, columnsB);
    EXPECT_GE(afterA.front().stamp, beforeA.back().stamp) << "the cycles go on";
    const std::string received = kmx->core->GetReceived();
    EXPECT_NE(received.find("ACTN;*TST? 20;*TST? 21;UHAM1? (00:04);UTRMS1?;UHAM1? (08:09)\nCONT ON\n"),
              std::string::npos);
    EXPECT_NE(received.find("ACTN;*TST? 20;*TST? 21;UTRMS1?;UHAM1? (00:09)\nCONT ON\n"), std::string::npos)
        << received;

    readerA.Stop();
    readerB.Stop();
    a.Close();
    b.Close();
    WaitFor(*run, "plugins", "");
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// An instrument that answers in text where the controller reads blocks. Left so by another link
// before the start, the mode's answer shows it: the controller's line set-up goes out again and
// the run measures. Switched while measuring, it is told with what it sent, and the run ends
// rather than staying "running" without a cycle: the plug-in is stopped, the controller paused,
// and Start all measures again (reading the error list leaves the instrument in binary answers).
TEST_F(MeasuringE2E, AnInstrumentThatSendsTextIsToldAndTheRunEndsEachTime)
{
    Start("Text");
    run->Command("unreadablelimit 500");
    WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(port) && plugin.Greet("Reader"));
    AddValues(plugin, {Ask("UTRMS", 1)});
    EXPECT_EQ(AddedCount(plugin), 1);
    const wxString told = "The instrument sent text instead of measured values: \"";
    const auto toldTimes = [&] {
        int n = 0;
        for (const wxString& line : wxSplit(run->StateText(), '\n', '\0'))
            if (line.StartsWith("log=") && line.Contains(told))
                ++n;
        return n;
    };
    for (const bool leftBefore : {true, false}) {
        SCOPED_TRACE(leftBefore ? "left in text answers before the start" : "in binary answers at the start");
        if (leftBefore)
            kmx->core->Receive("FRMT 0\n", 7);
        run->Command("1006"); // Start all
        const Placement placed = AwaitStart(plugin);
        {
            CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
            ASSERT_GE(reader.WaitCycles(20).size(), 20u) << run->StateText();
            kmx->core->Receive("FRMT 0\n", 7);
            ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP)) << run->StateText();
        }
        if (leftBefore) {
            EXPECT_NE(run->StateText().Find("did not come at the first \"MODE?\"; asked again, it came."),
                      wxNOT_FOUND);
        }
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
        ASSERT_TRUE(wttest::WaitUntil([&] { return toldTimes() == (leftBefore ? 1 : 2); })) << run->StateText();
        const wxString state = run->StateText();
        // What came: the simulator's text answers of one cycle, joined by ";".
        const wxString shown = state.Mid(state.rfind(told) + told.length());
        EXPECT_TRUE(wxIsdigit(shown[0]) && shown.BeforeFirst('"').Contains(";")) << state;
        long flags = 0;
        ASSERT_TRUE(State(*run)["flags"].ToLong(&flags));
        EXPECT_TRUE(flags & 0x20) << "paused, for Start all";
        EXPECT_EQ(kmx->core->GetFormat(), 1);
    }
    // Brought back: Start all measures. Rows that are no blocks among its cycles are told
    // once, with their count, and the run goes on.
    run->Command("1006");
    const Placement placed = AwaitStart(plugin);
    CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
    EXPECT_GE(reader.WaitCycles(20).size(), 20u);
    kmx->core->InjectOutput("-350,\"Queue overflow\"\n");
    kmx->core->InjectOutput("-350,\"Queue overflow\"\n");
    // The instrument's text is escaped for the log's HTML.
    const wxString skipped = "they were skipped (2 in all, the first: \"-350,&quot;Queue overflow&quot;\").";
    ASSERT_TRUE(wttest::WaitUntil([&] { return run->StateText().Contains(skipped); })) << run->StateText();
    EXPECT_GE(reader.WaitCycles(200).size(), 200u);
    EXPECT_EQ(toldTimes(), 2) << "the run went on";
    EXPECT_EQ(run->StateText().Replace(skipped, ""), 1u);
    reader.Stop();
    plugin.Close();
    WaitFor(*run, "plugins", "");
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// One plug-in that vanishes (its process killed: the connection closes, nobody takes cycles)
// or hangs (connected, but no longer taking cycles) does not stop the other's values: the
// other's largest gap stays short, and the hung one is detached, told why, once it has taken
// nothing for the silent limit (shortened here to one second).
TEST_F(MeasuringE2E, AVanishedOrHungPluginDoesNotStopTheOthers)
{
    Start("Peer");
    run->Command("silentlimit 1000");
    for (const bool vanish : {true, false}) {
        SCOPED_TRACE(vanish ? "vanished" : "hung");
        WTScriptedPlugin a, b;
        ASSERT_TRUE(a.Connect(port) && a.Greet("Steady"));
        ASSERT_TRUE(b.Connect(port) && b.Greet("Faulty"));
        AddValues(a, {Ask("UTRMS", 1)});
        EXPECT_EQ(AddedCount(a), 1);
        AddValues(b, {Ask("UTRMS", 1)});
        EXPECT_EQ(AddedCount(b), 1);
        run->Command("1006");
        const Placement pa = AwaitStart(a), pb = AwaitStart(b);
        CycleReader readerA(static_cast<unsigned>(pa.pair), pa.layout);
        auto readerB = std::make_unique<CycleReader>(static_cast<unsigned>(pb.pair), pb.layout);
        ASSERT_TRUE(readerA.IsOpen() && readerB->IsOpen());
        const size_t before = readerA.WaitCycles(100).size();
        ASSERT_GE(before, 100u);
        readerB.reset(); // takes no more cycles
        if (vanish)
            b.Close();
        else
            EXPECT_TRUE(b.WaitClosed(60000)) << "the hung plug-in is detached";
        const std::vector<Cycle> cycles = readerA.WaitCycles(before + 300);
        ASSERT_GE(cycles.size(), before + 300) << "the other plug-in's values stopped";
        // The gap a person sees: between two arrivals, not between the instrument's stamps (a
        // writer held up delivers the cycles it was held up for afterwards, stamps intact).
        int64_t gap = 0;
        for (size_t k = before; k < cycles.size(); ++k)
            gap = std::max(gap, cycles[k].arrivedMs - cycles[k - 1].arrivedMs);
        std::printf("largest gap of the other plug-in (%s): %lld ms\n", vanish ? "vanished" : "hung",
                    static_cast<long long>(gap));
        // The run goes on: a plug-in that went is not waited for at all (a drop ends the
        // writer's wait), one that hangs only for the writer's short wait for a reader that
        // was keeping up; the figure printed above shows it (10-20 ms on an unloaded machine).
        EXPECT_LT(gap, 2500);
        for (size_t k = 1; k < cycles.size(); ++k)
            ASSERT_GE(cycles[k].stamp, cycles[k - 1].stamp) << "cycle " << k;
        // A plug-in that closed its end is gone once the controller has read that end.
        auto state = run->StateWhen([](auto& s) { return !s["plugins"].Contains("Faulty"); });
        EXPECT_TRUE(state["plugins"].Contains("Steady"));
        EXPECT_FALSE(state["plugins"].Contains("Faulty"));
        if (!vanish) {
            EXPECT_TRUE(run->Hook("state").Contains("took no measured values for 1 seconds")) << run->Hook("state");
        }

        run->Command("1007"); // Pause all
        ASSERT_TRUE(a.WaitFor(ovk::WTPROTOCOL_STOP));
        readerA.Stop();
        ASSERT_TRUE(a.Send(ovk::WTPROTOCOL_STOPACK));
        a.Close();
        WaitFor(*run, "plugins", "");
    }
    EXPECT_EQ(run->QuitAndWait(), 0);
}

// The instrument is pulled while the plug-in measures: it is shown as not connected, the
// plug-in keeps its value, and once the instrument is back one Reconnect and Start measure
// again for the same plug-in.
TEST_F(MeasuringE2E, ALostInstrumentComesBackWithOneReconnectUnderTheSamePlugin)
{
    Start("Lost");
    WTScriptedPlugin plugin;
    ASSERT_TRUE(plugin.Connect(port) && plugin.Greet("Reader"));
    AddValues(plugin, {Ask("UTRMS", 1)});
    EXPECT_EQ(AddedCount(plugin), 1);
    run->Command("1006");
    Placement placed = AwaitStart(plugin);
    {
        CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
        ASSERT_GE(reader.WaitCycles(50).size(), 50u);
        kmx->pty.reset(); // pulled
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    }
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    auto state = WaitFor(*run, "connected", "0");
    ASSERT_EQ(state["connected"], "0") << "a lost instrument is shown as lost";
    EXPECT_EQ(state["mode"], "1") << "the plug-in stays, waiting";
    EXPECT_TRUE(state["plugins"].Contains("Reader"));

    // Back (switched on again: not streaming), and one Reconnect.
    kmx->core->Receive("CONT OFF\n", 9);
    kmx->core->ClearDevice(); // what it had queued for the old line is gone with the power
    kmx->pty = std::make_unique<ovk::KMXSimPty>(*kmx->core);
    std::string error;
    ASSERT_TRUE(kmx->pty->Open(kmx->link, 38400, &error)) << error;
    run->Command("1019");
    ASSERT_EQ(WaitFor(*run, "connected", "1")["connected"], "1") << run->Hook("state");
    run->Command("1006");
    placed = AwaitStart(plugin);
    ASSERT_EQ(placed.layout.size(), 1u) << "the plug-in's value is kept";
    {
        CycleReader reader(static_cast<unsigned>(placed.pair), placed.layout);
        const std::vector<Cycle> cycles = reader.WaitCycles(50);
        ASSERT_GE(cycles.size(), 50u) << "values flow again";
        ExpectWaveform(cycles, {{"UTRMS", 1, 0}});
        run->Command("1007");
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STOP));
    }
    ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STOPACK));
    plugin.Close();
    WaitFor(*run, "plugins", "");
    EXPECT_EQ(run->QuitAndWait(), 0);
}
