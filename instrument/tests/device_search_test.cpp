// The device search against simulators on real pseudo-terminals and behind the GPIB stand-in:
// the right instruments are found at their baud rates, criteria filter, a held port is not
// touched, and a machine without GPIB is a message, not a failed search.
#include "instrument/search/DeviceSearch.h"
#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXLinkLog.h"
#include "instrument/tests/SimLink.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimGpib.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ovk;

namespace {

std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

struct Sim
{
    Sim(const char* model, const char* name, long baud, const char* serial = "12345")
    {
        KMXSimCore::Options o;
        o.model = model;
        o.serial = serial;
        core = std::make_unique<KMXSimCore>(o);
        pty = std::make_unique<KMXSimPty>(*core);
        link = TempDir() + "/tty" + name;
        std::string error;
        EXPECT_TRUE(pty->Open(link, baud, &error)) << error;
    }
    std::unique_ptr<KMXSimCore> core;
    std::unique_ptr<KMXSimPty> pty;
    std::string link;
};

// Collects what a search posts.
struct Events : wxEvtHandler
{
    Events()
    {
        Bind(OVKEVT_DEVICE_FOUND, [this](OVKEvent& e) { found.push_back(e.GetDeviceData()); });
        Bind(OVKEVT_SEARCH_COMPLETE, [this](OVKEvent& e) { complete.push_back(e.GetCode()); });
        Bind(OVKEVT_MESSAGE, [this](OVKEvent& e) { messages.push_back(e.GetMessage()); });
        Bind(OVKEVT_THREAD_END, [this](OVKEvent& e) {
            if (e.GetTag() == 1)
                probeEnds.push_back({e.GetCode(), e.GetMessage()});
            else
                searchEnds.push_back({e.GetCode(), e.GetMessage()});
        });
    }
    std::vector<DeviceData> found;
    std::vector<int> complete;
    std::vector<wxString> messages;
    std::vector<std::pair<int, wxString>> probeEnds;
    std::vector<std::pair<int, wxString>> searchEnds;
    bool ProbeEnded(int code, const wxString& text) const
    {
        for (const auto& [c, t] : probeEnds)
            if (c == code && t == text)
                return true;
        return false;
    }
};

class Search : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceSearchTimes t = wttest::ShortSearchTimes();
        t.goLocalMs = 100;
        // An instrument that answers is not missed on a loaded machine; a probe of a rate
        // nobody answers costs the whole limit, so it is tried once.
        t.answerMs = 3000;
        t.tries = 1;
        DeviceSearchTimes::Set(t);
        KMXLinkLimits l;
        l.serialSettleMs = 0;
        KMXLinkLimits::Set(l);
        search.SetEventTarget(&events, false);
    }
    void TearDown() override
    {
        search.Stop();
        DeviceSearchTimes::Restore();
        KMXLinkLimits::Restore();
    }
    void Finish()
    {
        EXPECT_EQ(search.Wait(), 0);
        wxAppConsole::GetInstance()->ProcessPendingEvents(); // a console application here
    }
    Events events;
    DeviceSearch search;
};

// A stream left running is stopped first, then the instrument is asked who it is.
const char* const kProbe = "CONT OFF\n*idn?;*idn?;*idn?\n";

// The simulator takes the probe's last line on its own thread, after the search has ended.
std::string ReceivedOnceItHas(KMXSimCore& core, const std::string& expected)
{
    for (int i = 0; i < 200 && core.GetReceived() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return core.GetReceived();
}

} // namespace

TEST_F(Search, FindsBothInstrumentsAtTheirRatesAndSkipsTheHeldPort)
{
    Sim slow("KMX8", "Slow", 38400, "111");
    Sim fast("KMX6", "Fast", 115200, "222"); // not at the first rate tried
    Sim held("KMX2", "Held", 38400, "333");
    search.SetSkipPorts({held.link});
    ASSERT_EQ(search.StartOnInterface(slow.link + "," + fast.link + "," + held.link, ""), 0);
    EXPECT_EQ(search.StartOnInterface(slow.link, ""), -1) << "one search at a time";
    Finish();

    ASSERT_EQ(events.found.size(), 2u);
    std::map<std::string, DeviceData> byPort;
    for (const DeviceData& d : events.found)
        byPort[d.GetPort().ToStdString()] = d;
    EXPECT_EQ(byPort[slow.link].GetIdnString(), "OVK,KMX8,111,4.066");
    EXPECT_EQ(byPort[slow.link].GetBaudRate(), 38400);
    EXPECT_EQ(byPort[fast.link].GetIdnString(), "OVK,KMX6,222,4.066");
    EXPECT_EQ(byPort[fast.link].GetBaudRate(), 115200);
    EXPECT_EQ(byPort[fast.link].GetInterfaceType(), KMX_IF_SERIAL);
    EXPECT_EQ(events.complete, std::vector<int>{2});
    ASSERT_EQ(events.searchEnds.size(), 1u);
    EXPECT_EQ(events.searchEnds[0], std::make_pair(0, wxString("search completed")));
    EXPECT_EQ(events.probeEnds.size(), 2u) << "no probe thread for the held port";
    EXPECT_TRUE(events.ProbeEnded(0, "valid device found"));

    // The fast one heard nothing at 38400 and was found at 115200, the next rate.
    EXPECT_EQ(ReceivedOnceItHas(*fast.core, std::string(kProbe) + "GTL\n"), std::string(kProbe) + "GTL\n");
    EXPECT_EQ(ReceivedOnceItHas(*slow.core, std::string(kProbe) + "GTL\n"), std::string(kProbe) + "GTL\n");
    EXPECT_TRUE(slow.core->IsLocal());
    EXPECT_EQ(held.core->GetReceived(), "") << "the held port was not probed";

    EXPECT_EQ(search.Wait(), -11) << "nothing left to wait for";
    EXPECT_EQ(search.Stop(), -11);
}

TEST_F(Search, CriteriaMatchCaseInsensitivelyAndRefuseOthers)
{
    Sim eight("KMX8", "Eight", 38400);
    Sim six("KMX6", "Six", 38400);
    ASSERT_EQ(search.Start("", "kmx6", "", "", eight.link + "," + six.link, ""), 0);
    Finish();
    ASSERT_EQ(events.found.size(), 1u);
    EXPECT_EQ(events.found[0].GetModel(), "KMX6");
    EXPECT_TRUE(events.ProbeEnded(-10, "device found, but not matching search criteria"));
    EXPECT_TRUE(events.ProbeEnded(0, "valid device found"));
    const std::string expected = std::string(kProbe) + "GTL\n";
    EXPECT_EQ(ReceivedOnceItHas(*eight.core, expected), expected);
}

TEST_F(Search, InterfaceFailuresEndTheirProbeOnly)
{
    Sim one("KMX8", "One", 38400);
    const std::string missing = TempDir() + "/ttyMissing";
    ASSERT_EQ(search.StartOnInterface(missing + "," + one.link, ""), 0);
    Finish();
    EXPECT_TRUE(events.ProbeEnded(-1, "interface " + missing + " not available"));
    EXPECT_EQ(events.found.size(), 1u);

    events.probeEnds.clear();
    ASSERT_EQ(search.StartOnInterface(one.link, "38400,fast"), 0);
    Finish();
    ASSERT_EQ(events.probeEnds.size(), 1u);
    EXPECT_EQ(events.probeEnds[0].first, -2);
    EXPECT_TRUE(events.probeEnds[0].second.StartsWith("illegal interfaceparameter ")) << events.probeEnds[0].second;

    // Nobody answers at any rate: the port is searched through.
    Sim deaf("KMX8", "Deaf", 9600);
    events.probeEnds.clear();
    ASSERT_EQ(search.StartOnInterface(deaf.link, "38400,115200"), 0);
    Finish();
    EXPECT_TRUE(events.ProbeEnded(0, "port search complete"));
    EXPECT_EQ(events.complete.back(), 0);
}

TEST_F(Search, WithoutGpibTheMachineSearchSaysSoAndGoesOn)
{
    // Without the machine's own serial ports, which nobody answers here.
    wttest::SearchSimulatorsOnly();
    Sim extra("KMX8", "Extra", 38400, "444");
    search.SetExtraPorts({extra.link});
    ASSERT_EQ(search.Start("", "", "444", "", "", ""), 0);
    Finish();
    ASSERT_FALSE(events.messages.empty());
    EXPECT_EQ(events.messages[0], "GPIB is not available");
    ASSERT_EQ(events.found.size(), 1u);
    EXPECT_EQ(events.found[0].GetPort(), wxString(extra.link));
    EXPECT_EQ(events.searchEnds.back().first, 0);
}

TEST_F(Search, GpibBoardIsProbedAtEveryListener)
{
    GPIBLibrary::Instance().SetLibraryPath(KMXSimGpib::StandInPath());
    KMXSimCore::Options o;
    o.serial = "5";
    KMXSimCore at5(o);
    o.model = "KMX6";
    o.serial = "12";
    KMXSimCore at12(o);
    KMXSimGpib l5(at5, 0, 5);
    KMXSimGpib l12(at12, 0, 12);
    ASSERT_TRUE(l5.IsAttached()) << l5.GetError();
    EXPECT_EQ(SearchThread::ProbeValuesFor("gpib0"), "5,12");
    ASSERT_EQ(search.StartOnInterface("gpib0", ""), 0);
    Finish();
    ASSERT_EQ(events.found.size(), 2u);
    EXPECT_EQ(events.found[0].GetPrimaryAddress(), 5);
    EXPECT_EQ(events.found[1].GetPrimaryAddress(), 12);
    EXPECT_EQ(events.found[1].GetModel(), "KMX6");
    EXPECT_EQ(events.found[1].GetInterfaceType(), KMX_IF_GPIB_BUFFERED);
    EXPECT_TRUE(events.ProbeEnded(0, "port search complete"));
    GPIBLibrary::Instance().SetLibraryPath("/nonexistent/libgpib.so.0");
}

TEST_F(Search, StopEndsARunningSearchAtOnce)
{
    Sim deaf("KMX8", "Slowpoke", 9600);
    DeviceSearchTimes t = DeviceSearchTimes::Get();
    t.quietMs = 200;
    DeviceSearchTimes::Set(t);
    ASSERT_EQ(search.StartOnInterface(deaf.link, ""), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(search.IsRunning());
    EXPECT_EQ(search.Stop(), -2);
    EXPECT_FALSE(search.IsRunning());
    wxAppConsole::GetInstance()->ProcessPendingEvents(); // a console application here
    ASSERT_FALSE(events.searchEnds.empty());
    EXPECT_EQ(events.searchEnds.back(), std::make_pair(-12, wxString("Thread aborted")));
    EXPECT_TRUE(events.complete.empty());
}

TEST_F(Search, StopAfterAProbeWasWaitedForEndsTheOthersOnly)
{
    // The first interface's probe ends at once and is waited for; the stop comes while the
    // search waits on the second. The finished probe must not be stopped again (it is gone).
    Sim deaf("KMX8", "Slowcoach", 9600);
    DeviceSearchTimes t = DeviceSearchTimes::Get();
    t.quietMs = 200;
    DeviceSearchTimes::Set(t);
    const std::string missing = TempDir() + "/ttyGoneBefore";
    ASSERT_EQ(search.StartOnInterface(missing + "," + deaf.link, ""), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(search.Stop(), -2);
    wxAppConsole::GetInstance()->ProcessPendingEvents(); // a console application here
    EXPECT_TRUE(events.ProbeEnded(-1, "interface " + missing + " not available"));
    ASSERT_FALSE(events.searchEnds.empty());
    EXPECT_EQ(events.searchEnds.back(), std::make_pair(-12, wxString("Thread aborted")));
}

TEST(SearchValues, ProbeValuesAndMatching)
{
    EXPECT_EQ(SearchThread::ProbeValuesFor("/dev/ttyUSB0"), "38400,115200,57600,230400");
    EXPECT_EQ(SearchThread::ProbeValuesFor("COM3"), "38400,115200,57600,230400");
    EXPECT_EQ(SearchThread::ProbeValuesFor("/dev/lp0"), "");
    SearchCriteria c;
    c.model = "kmx8";
    DeviceData d;
    d.ParseIdn("OVK,KMX8,123,4.066");
    EXPECT_TRUE(c.Matches(d));
    c.serialNumber = "12";
    EXPECT_TRUE(c.Matches(d)) << "a criterion is a part of the field";
    c.firmware = "5";
    EXPECT_FALSE(c.Matches(d));
}

// An instrument left streaming while its cable was out: its backlog and its stream come
// first on the line. The probe stops the stream and lets the line go quiet before it asks
// who is there, so the instrument is found, and found no longer streaming.
TEST_F(Search, AnInstrumentLeftStreamingIsStoppedThenIdentified)
{
    Sim sim("KMX8", "Streaming", 38400);
    sim.core->SetCyclePeriodMs(2);
    DeviceSearchTimes t = DeviceSearchTimes::Get();
    t.drainQuietMs = DeviceSearchTimes().drainQuietMs; // a loaded machine may hold the simulator
    DeviceSearchTimes::Set(t);
    const std::string start = "FRMT 1\nACTN;*TST? 20;*TST? 21;*TST? 20;*TST? 21\nCONT ON\n";
    sim.core->Receive(start.data(), start.size());
    ASSERT_TRUE(sim.core->IsStreaming());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a backlog builds up
    sim.core->ClearTranscript();

    ASSERT_EQ(search.StartOnInterface(sim.link, "38400"), 0);
    Finish();
    ASSERT_EQ(events.found.size(), 1u) << (events.probeEnds.empty() ? wxString() : events.probeEnds[0].second);
    EXPECT_EQ(events.found[0].GetIdnString(), "OVK,KMX8,12345,4.066");
    EXPECT_TRUE(events.ProbeEnded(0, "valid device found"));
    EXPECT_FALSE(sim.core->IsStreaming());
    const std::string expected = std::string(kProbe) + "GTL\n";
    EXPECT_EQ(ReceivedOnceItHas(*sim.core, expected), expected);
}

// The start-up's probe of the last instrument: one rate. An identification that brought no
// answer is asked again before the probe gives up, and each try is in the debug log.
TEST_F(Search, AProbeWithoutAnAnswerAsksAgainAndLogsEachTry)
{
    std::mutex lock;
    std::vector<wxString> logged;
    KMXLinkLog::SetSink([&](const wxString& text) {
        std::lock_guard<std::mutex> hold(lock);
        logged.push_back(text);
    });
    DeviceSearchTimes t = DeviceSearchTimes::Get();
    t.tries = 2;
    DeviceSearchTimes::Set(t);
    Sim sim("KMX8", "Retry", 38400, "555");
    KMXSimFault silent;
    silent.kind = KMXSimFault::SILENCE;
    silent.times = 3; // the three identifications of the first query
    sim.core->SetFault("*IDN?", silent);
    ASSERT_EQ(search.StartOnInterface(sim.link, "38400"), 0);
    Finish();
    KMXLinkLog::SetSink({});
    ASSERT_EQ(events.found.size(), 1u);
    EXPECT_EQ(events.found[0].GetSerialNumber(), "555");
    EXPECT_TRUE(events.ProbeEnded(0, "valid device found"));
    ASSERT_EQ(logged.size(), 2u);
    const wxString head = "probe of " + wxString(sim.link) + " at 38400, try ";
    EXPECT_TRUE(logged[0].StartsWith(head + "1 of 2: sent \"*idn?;*idn?;*idn?\\n\" (18 of 18 bytes), no answer within 3000 ms after "))
        << logged[0];
    EXPECT_TRUE(logged[1].StartsWith(head + "2 of 2: sent \"*idn?;*idn?;*idn?\\n\" (18 of 18 bytes), answer "
                                            "\"OVK,KMX8,555,4.066;OVK,KMX8,555,4.066;OVK,KMX8,555,4.066\" after "))
        << logged[1];
}
