// The configuration core's own device search (action 1) against simulators on real
// pseudo-terminals: the search fills the list a connect (action 2) chooses from, a connect
// queued behind the search opens the instrument found, Abort stops a running search (the end
// is "Action aborted." and the queued connect is dropped), with nothing running the only
// instrument found is connected by Abort, and the action controller is busy while it searches.
#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXSerialPort.h"
#include "instrument/search/DeviceSearch.h"
#include "instrument/tests/SimLink.h"
#include "service/KMXConfigActionCtrl.h"
#include "service/KMXConfigCore.h"
#include "tests/support/WTSimInstrument.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ovk;
using wttest::SimInstrument;

namespace {

// The controller window's part: found devices go back to the action controller, the end of
// the search or of a worker is handed to it (a probe's end, tag 1, is not), the rest is kept.
class Window : public wxEvtHandler
{
public:
    explicit Window(KMXConfigActionCtrl& actions) : m_actions(actions)
    {
        Bind(OVKEVT_DEVICE_FOUND, [this](OVKEvent& e) { m_actions.OnDeviceFound(e); });
        // The action controller's own texts carry no thread id; a thread's notes carry its own.
        Bind(OVKEVT_MESSAGE, [this](OVKEvent& e) {
            const std::string text = std::to_string(e.GetCode()) + " " + e.GetMessage().utf8_string();
            (e.GetThreadId() == 0 ? messages : notes).push_back(text);
        });
        Bind(OVKEVT_PROGRESS, [this](OVKEvent& e) {
            if (e.GetThreadId() != 0)
                searchProgress.push_back(e.GetCode());
        });
        Bind(OVKEVT_THREAD_END, [this](OVKEvent& e) {
            if (e.GetTag() > 0)
                return;
            ends.push_back(e.GetCode());
            m_actions.OnThreadEnd(e);
        });
    }
    // Hands out queued events until `ends` has grown by `count` (a minute at most).
    bool RunEnds(size_t count)
    {
        const size_t wanted = ends.size() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ends.size() < wanted && std::chrono::steady_clock::now() < deadline) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            wxMilliSleep(2);
        }
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        return ends.size() >= wanted;
    }
    std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> out;
        out.swap(messages);
        return out;
    }

    std::vector<std::string> messages;
    std::vector<std::string> notes;
    std::vector<int> searchProgress;
    std::vector<int> ends;

private:
    KMXConfigActionCtrl& m_actions;
};

class CoreSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wttest::SearchSimulatorsOnly();
        // A case that runs out a limit on purpose sets the short ones itself.
        DeviceSearchTimes::Set(wttest::GenerousSearchTimes());
        KMXLinkLimits::Set(wttest::GenerousLimits());
        actions.SetCore(&core);
        actions.SetEventTarget(&window);
    }
    void TearDown() override
    {
        actions.StopRunning();
        window.RunEnds(0);
        core.CloseLink();
        ::unsetenv(KMXSerialPort::kPortsVariable);
        DeviceSearchTimes::Restore();
        KMXLinkLimits::Restore();
    }
    std::vector<wxString> FoundSerials()
    {
        std::vector<wxString> serials;
        for (const DeviceData& d : core.GetFoundDevices())
            serials.push_back(d.GetSerialNumber());
        std::sort(serials.begin(), serials.end());
        return serials;
    }

    KMXConfigCore core;
    KMXConfigActionCtrl actions;
    Window window{actions};
};

TEST_F(CoreSearch, TheSearchFindsTheInstrumentAndTheQueuedConnectOpensIt)
{
    DeviceSearchTimes::Set(wttest::RateWalkSearchTimes()); // 38400 is tried first
    SimInstrument sim("KMX6", "CoreSearchOne", 115200, "4711");
    core.GetSearch().SetExtraPorts({wxString::FromUTF8(sim.link)});
    // An earlier action's link and list go: the search opens the ports itself.
    core.SetDevice(DeviceData("OVK,KMX6,4711,4.066", wxString::FromUTF8(sim.link), 115200, KMX_IF_SERIAL));
    ASSERT_EQ(core.OpenLink(), 0);
    core.GetFoundDevices().Add(DeviceData("OVK,KMX8,1,4.066", "/dev/ttyGone", 38400, KMX_IF_SERIAL));
    core.SetSelected(0);

    ASSERT_EQ(actions.StartAction(1), KMXConfigActionCtrl::kStarted);
    EXPECT_FALSE(core.IsLinkOpen());
    EXPECT_TRUE(core.GetFoundDevices().IsEmpty());
    EXPECT_EQ(core.GetSelected(), -1);
    EXPECT_EQ(actions.GetRunningAction(), 1);
    EXPECT_FALSE(actions.IsIdle()) << "the search counts as running";
    EXPECT_EQ(actions.StartAction(2), KMXConfigActionCtrl::kQueued);
    EXPECT_EQ(actions.StartAction(1), KMXConfigActionCtrl::kQueued) << "a second search waits too";
    EXPECT_EQ(actions.StartAction(2), KMXConfigActionCtrl::kQueued);

    // The search's end starts the queued connect, whose end follows.
    ASSERT_TRUE(window.RunEnds(2));
    EXPECT_EQ(FoundSerials(), (std::vector<wxString>{"4711"}));
    EXPECT_EQ(core.GetFoundDevices()[0].GetParameter(), 115200);
    EXPECT_EQ(core.GetSelected(), 0);
    EXPECT_EQ(window.ends, (std::vector<int>{0, 0}));
    const auto messages = window.TakeMessages();
    ASSERT_EQ(messages.size(), 5u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "2 Searching for KMX devices...");
    EXPECT_EQ(messages[1], "100 Search complete.\nOne device found");
    EXPECT_EQ(messages[2], "2 Connecting...");
    EXPECT_EQ(messages[4].rfind("100 Connected to ", 0), 0u) << messages[4];
    EXPECT_NE(messages[4].find("4711"), std::string::npos) << messages[4];
    EXPECT_TRUE(actions.IsIdle());
    EXPECT_EQ(actions.GetRunningAction(), 0);
    EXPECT_EQ(actions.GetEndedAction(), 2);
    EXPECT_FALSE(actions.EndedInFailure());

    // The core's link is on the instrument found, in the short command set.
    ASSERT_TRUE(core.IsLinkOpen());
    EXPECT_EQ(core.GetLink().GetDeviceData().GetPort(), wxString::FromUTF8(sim.link));
    EXPECT_EQ(core.GetLink().GetDeviceData().GetParameter(), 115200);
    for (int i = 0; i < 100 && !sim.core->IsShortLanguage(); ++i)
        wxMilliSleep(10);
    EXPECT_TRUE(sim.core->IsShortLanguage());
    // The search's steps are counted upwards from its step base; its note of a machine
    // without GPIB is its own, not the action's.
    ASSERT_FALSE(window.searchProgress.empty());
    for (int code : window.searchProgress)
        EXPECT_GT(code, DeviceSearch::kProgressSteps);
    EXPECT_EQ(window.notes, (std::vector<std::string>{"2 GPIB is not available"}));
}

TEST_F(CoreSearch, AbortStopsTheSearchAndDropsTheQueuedConnect)
{
    // An instrument that never answers keeps the search probing it, baud rate after baud rate.
    DeviceSearchTimes::Set(wttest::ShortSearchTimes());
    KMXLinkLimits::Set(wttest::ShortLimits());
    SimInstrument sim("KMX8", "CoreSearchSilent", 38400, "555");
    KMXSimFault silent;
    silent.kind = KMXSimFault::SILENCE;
    sim.core->SetFault("*IDN?", silent);
    core.GetSearch().SetExtraPorts({wxString::FromUTF8(sim.link)});

    ASSERT_EQ(actions.StartAction(1), KMXConfigActionCtrl::kStarted);
    EXPECT_FALSE(actions.IsIdle());
    EXPECT_EQ(actions.StartAction(2), KMXConfigActionCtrl::kQueued);
    EXPECT_EQ(actions.Abort(), 0);
    // Abort waited for the search's threads and freed it.
    EXPECT_TRUE(actions.IsIdle());
    EXPECT_FALSE(core.GetSearch().IsRunning());
    EXPECT_EQ(core.GetSearch().Wait(), -11);
    EXPECT_EQ(actions.StartAction(3), KMXConfigActionCtrl::kQueued) << "busy until its end is handled";

    ASSERT_TRUE(window.RunEnds(1));
    EXPECT_EQ(window.ends, (std::vector<int>{-12}));
    EXPECT_EQ(window.TakeMessages(),
              (std::vector<std::string>{"2 Searching for KMX devices...", "0 Action aborted."}));
    EXPECT_EQ(actions.GetEndedAction(), 1);
    EXPECT_TRUE(actions.EndedInFailure());
    EXPECT_EQ(actions.GetQueuedAction(), 0);
    EXPECT_EQ(actions.GetRunningAction(), 0) << "the queued requests went with the failed search";
    EXPECT_TRUE(core.GetFoundDevices().IsEmpty());
    EXPECT_EQ(actions.Abort(), 1) << "nothing runs and nothing was found";
    EXPECT_EQ(actions.GetRunningAction(), 0);
}

TEST_F(CoreSearch, AbortWithNothingRunningConnectsTheOnlyInstrumentFound)
{
    SimInstrument a("KMX8", "CoreSearchA", 38400, "101");
    SimInstrument b("KMX2", "CoreSearchB", 38400, "102"); // found at the first rate tried
    core.GetSearch().SetExtraPorts({wxString::FromUTF8(a.link), wxString::FromUTF8(b.link)});

    // Two found: no instrument is chosen for the user.
    ASSERT_EQ(actions.StartAction(1), KMXConfigActionCtrl::kStarted);
    ASSERT_TRUE(window.RunEnds(1));
    EXPECT_EQ(FoundSerials(), (std::vector<wxString>{"101", "102"}));
    EXPECT_EQ(window.TakeMessages().back(), "100 Search complete.\n2 devices found");
    EXPECT_EQ(actions.Abort(), 1);
    EXPECT_EQ(actions.GetRunningAction(), 0);
    EXPECT_EQ(actions.StartAction(2), KMXConfigActionCtrl::kNotStarted) << "none selected";
    EXPECT_TRUE(window.TakeMessages().empty()) << "an unselected connect says nothing";

    // Found events of anything but a running search are not the core's.
    OVKEvent stray(OVKEVT_DEVICE_FOUND);
    stray.SetDeviceData(DeviceData("OVK,KMX6,999,4.066", "/dev/ttyStray", 38400, KMX_IF_SERIAL));
    actions.OnDeviceFound(stray);
    EXPECT_EQ(core.GetFoundDevices().GetCount(), 2u);

    // One found: Abort selects and connects it.
    core.GetSearch().SetExtraPorts({wxString::FromUTF8(b.link)});
    ASSERT_EQ(actions.StartAction(1), KMXConfigActionCtrl::kStarted);
    ASSERT_TRUE(window.RunEnds(1));
    EXPECT_EQ(FoundSerials(), (std::vector<wxString>{"102"}));
    window.TakeMessages();
    EXPECT_FALSE(core.IsLinkOpen());
    EXPECT_EQ(actions.Abort(), 1);
    EXPECT_EQ(actions.GetRunningAction(), 2);
    EXPECT_EQ(core.GetSelected(), 0);
    ASSERT_TRUE(window.RunEnds(1));
    const auto messages = window.TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("100 Connected to ", 0), 0u) << messages.back();
    ASSERT_TRUE(core.IsLinkOpen());
    EXPECT_EQ(core.GetLink().GetDeviceData().GetPort(), wxString::FromUTF8(b.link));

    // With the core's link open, Abort has nothing to connect.
    EXPECT_EQ(actions.Abort(), 1);
    EXPECT_EQ(actions.GetRunningAction(), 0);
}

} // namespace
