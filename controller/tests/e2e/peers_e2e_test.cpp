// What a bad or hostile peer can do to the real controller costs it a bounded amount: frames
// of the largest size from several plug-ins leave one log line each and give their memory
// back when the connections end.

#include "tests/support/WTSimInstrument.h"
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTScriptedPlugin.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <cstdio>
#include <memory>
#include <vector>

using ovk::WTMessage;
using ovk::test::WTScriptedPlugin;
using wttest::Env;
using wttest::ProgramRun;

namespace {

// Resident memory of a process in MiB.
long ResidentMiB(pid_t pid)
{
    FILE* f = std::fopen(wxString::Format("/proc/%d/statm", int(pid)).c_str(), "r");
    if (!f)
        return -1;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024 : -1;
}

bool WaitUntil(const std::function<bool()>& done, long ms = 60000)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > ms)
            return false;
        wxMilliSleep(20);
    }
    return true;
}

} // namespace

TEST(PeersE2E, LargestFramesCostOneLineEachAndTheirMemoryIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
#endif
    wttest::SimInstrument sim("KMX8", "PeersE2E");
    ProgramRun run("peers");
    run.Configure("[paths]\nappdir=" + Env("WT_APP_DIR") + "\n[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" +
                  wxString(sim.link) + "\nbaud=38400\n");
    run.Start({});
    ASSERT_TRUE(run.WaitStarted());
    long port = 0;
    ASSERT_TRUE(run.Hook("port").ToLong(&port));
    ASSERT_EQ(run.WaitForState("connected", "1")["connected"], "1");
    const long before = ResidentMiB(run.Pid());
    ASSERT_GT(before, 0);

    // Records of a value the instrument does not have, as many as the largest frame holds.
    ovk::WTRequest unknown;
    unknown.Set("NOSUCH", "NOSUCH?", ovk::KMXModeSet(31), 2, "", 1, -1, -1);
    WTMessage flood(ovk::WTPROTOCOL_ADDVALUES);
    flood.AppendInt32(0);
    const size_t records = (size_t(ovk::WTMaxPayloadLength) - 4) / sizeof(ovk::WTRequestRecord);
    for (size_t i = 0; i < records; ++i)
        flood.AppendRecord(unknown);
    constexpr int kPlugins = 8;
    for (int k = 0; k < kPlugins; ++k) {
        WTScriptedPlugin plugin;
        ASSERT_TRUE(plugin.Connect(static_cast<int>(port)) && plugin.Greet("Flood"));
        ASSERT_TRUE(plugin.Send(flood));
        // The status answer comes after the frame was handled.
        ASSERT_TRUE(plugin.Send(ovk::WTPROTOCOL_STATUS));
        ASSERT_TRUE(plugin.WaitFor(ovk::WTPROTOCOL_STATUS, nullptr, 120000));
        plugin.Close();
    }
    ASSERT_TRUE(WaitUntil([&] { return !run.State()["plugins"].Contains("Flood"); }));

    const auto state = run.State();
    int lines = 0;
    for (const wxString& line : wxSplit(run.Hook("state"), '\n', '\0'))
        if (line.StartsWith("log=") && line.Contains("NOSUCH"))
            ++lines;
    EXPECT_EQ(lines, 1) << "one row for all, counted";
    EXPECT_LT(ResidentMiB(run.Pid()) - before, 48) << "the frames' buffers were given back";
    EXPECT_EQ(run.QuitAndWait(), 0);
}
