// Floods beside the real table plug-in measuring the simulator's values: a thousand connections
// that never name themselves, ten thousand add-value messages from one plug-in, twenty thousand
// log entries. Each costs a bounded amount (connections beyond the limit of those waiting for a
// name are refused at once, on one counted log row; threads and descriptors stay few; each
// kind of entry is one counted row), the table stays connected and measuring, and the window's
// answer time through its GUI thread while each flood runs is printed (the figures are
// bench_floods' too, see bench/README.md).

#include "controller/tests/e2e/WTFloodSteps.h"
#include "controller/tests/e2e/WTMeasuringSteps.h"
#include "tests/support/WTPluginProcess.h"
#include "tests/support/WTPluginTestSteps.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <cstdio>

using ovk::test::WTPluginProcess;
using wttest::Env;
using wttest::ProgramRun;

TEST(FloodsE2E, ConnectionsValuesAndLogEntriesCostABoundedAmountBesideAMeasuringTable)
{
    const wxString grid = Env("WT_APP_DIR") + "/plugins/plugin_grid";
    if (!wxFileExists(grid))
        GTEST_SKIP() << "no plug-in program has been built";
    wtflood::Setup setup("FloodsE2E");
    ASSERT_NO_FATAL_FAILURE(setup.Start(grid));
    ProgramRun& run = *setup.run;
    const long idle = wtflood::Median(wtflood::RoundTrips::Sample(run, 10));
    std::printf("floods: round trip with nothing flooding: median %ld ms\n", idle);

    // 1. Connections that never name themselves.
    const int threadsBefore = wtflood::Threads(run.Pid());
    const int descriptorsBefore = wtflood::Descriptors(run.Pid());
    wtflood::ConnectionFlood connections;
    {
        wtflood::RoundTrips trips(run);
        connections = wtflood::FloodConnections(setup.port, wtflood::kConnections);
        connections.threads = wtflood::Threads(run.Pid());
        connections.descriptors = wtflood::Descriptors(run.Pid());
        connections.trips = trips.Stop();
    }
    std::printf("floods: %d connections settled in %.2f s (%.0f a second): %d greeted, %d refused; "
                "threads %d -> %d, descriptors %d -> %d; round trip max %ld ms, median %ld ms\n",
                wtflood::kConnections, connections.seconds, wtflood::kConnections / connections.seconds,
                connections.greeted, connections.refused, threadsBefore, connections.threads,
                descriptorsBefore, connections.descriptors, wtflood::Max(connections.trips),
                wtflood::Median(connections.trips));
    EXPECT_EQ(connections.greeted + connections.refused, wtflood::kConnections) << "every one settled";
    EXPECT_LE(connections.greeted, ovk::WTUnnamedConnectionLimit);
    EXPECT_GE(connections.refused, wtflood::kConnections - ovk::WTUnnamedConnectionLimit);
    EXPECT_LE(connections.threads, threadsBefore + ovk::WTUnnamedConnectionLimit + 4);
    EXPECT_LE(connections.descriptors, descriptorsBefore + ovk::WTUnnamedConnectionLimit + 8);
    // The refusals are one row, counting them all (the last count comes with the next line of
    // that kind, at most the server's interval later).
    const wxString refusal = "have not sent their names";
    const wxString counted = wxString::Format("(%d times)", connections.refused);
    std::vector<wxString> rows = wtflood::LogRows(run, refusal);
    for (wxStopWatch watch; !(rows.size() == 1 && rows[0].Contains(counted)) && watch.Time() < 30000;) {
        wxMilliSleep(100);
        rows = wtflood::LogRows(run, refusal);
    }
    EXPECT_EQ(rows.size(), 1u);
    if (!rows.empty()) {
        EXPECT_TRUE(rows[0].Contains(counted)) << rows[0];
    }
    connections.sockets.clear();
    ASSERT_NO_FATAL_FAILURE(setup.ExpectTableMeasuring());

    // 2. Ten thousand add-value messages of a value the instrument does not have.
    std::vector<long> trips;
    double seconds = 0;
    {
        ovk::test::WTScriptedPlugin flood;
        ASSERT_TRUE(wtflood::ConnectAfterFlood(flood, setup.port, "Flood"));
        wtflood::RoundTrips sampler(run);
        seconds = wtflood::FloodAddValues(flood, wtflood::kAddValueMessages);
        trips = sampler.Stop();
        flood.Close();
        EXPECT_TRUE(setup.WaitGone("Flood"));
    }
    std::printf("floods: %d add-value messages handled in %.2f s; round trip max %ld ms, median %ld ms\n",
                wtflood::kAddValueMessages, seconds, wtflood::Max(trips), wtflood::Median(trips));
    ASSERT_GT(seconds, 0) << "the flooding plug-in's status question was answered";
    rows = wtflood::LogRows(run, "NOSUCH");
    EXPECT_EQ(rows.size(), 1u);
    if (!rows.empty()) {
        EXPECT_TRUE(rows[0].Contains(wxString::Format("(%d times)", wtflood::kAddValueMessages))) << rows[0];
    }
    ASSERT_NO_FATAL_FAILURE(setup.ExpectTableMeasuring());

    // 3. Twenty thousand log entries at once, each another text.
    {
        ovk::test::WTScriptedPlugin flood;
        ASSERT_TRUE(wtflood::ConnectAfterFlood(flood, setup.port, "Logger"));
        wtflood::RoundTrips sampler(run);
        seconds = wtflood::FloodLog(run, flood, wtflood::kLogEntries);
        trips = sampler.Stop();
        flood.Close();
        EXPECT_TRUE(setup.WaitGone("Logger"));
    }
    std::printf("floods: %d log entries shown in %.2f s; round trip max %ld ms, median %ld ms\n",
                wtflood::kLogEntries, seconds, wtflood::Max(trips), wtflood::Median(trips));
    ASSERT_GT(seconds, 0) << "the last entry reached the log window";
    ASSERT_NO_FATAL_FAILURE(setup.ExpectTableMeasuring());
    EXPECT_TRUE(wttest::State(run)["plugins"].Contains("Table #1001"));
    EXPECT_EQ(setup.Quit(), 0);
}
