#pragma once

// The start most end-to-end tests share: the real controller with the application folder in
// its configuration and a simulated instrument as its last device, up and connected to it.
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wttest {

// Upper bound for the start-up connection (a search of the last device's interface), which
// normally takes a second or two; only a broken connection waits this long.
constexpr long kConnectLimitMs = 60000;

// The configuration that lets the controller find its catalogue, plug-ins and resources.
inline wxString AppDirConfig()
{
    return "[paths]\nappdir=" + Env("WT_APP_DIR") + "\n";
}

// Starts `run` with `args` and `kmx` as the last device, and waits until it is connected.
// Failures are fatal to the calling test: wrap the call in ASSERT_NO_FATAL_FAILURE.
inline void StartConnected(ProgramRun& run, const SimInstrument& kmx, const std::vector<std::string>& args = {})
{
    run.Configure(AppDirConfig() + kmx.Config());
    run.Start(args);
    ASSERT_TRUE(run.WaitStarted()) << run.Stdout();
    ASSERT_EQ(WaitFor(run, "connected", "1", kConnectLimitMs)["connected"], "1") << run.Stdout();
}

// The plug-in server's port the started controller reported.
inline int PluginPort(ProgramRun& run)
{
    long port = 0;
    EXPECT_TRUE(run.Hook("port").ToLong(&port)) << run.Hook("port");
    return static_cast<int>(port);
}

} // namespace wttest
