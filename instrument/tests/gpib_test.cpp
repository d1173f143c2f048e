#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXDevice.h"
#include "instrument/io/KMXLinkLimits.h"
#include "tools/kmxsim/KMXSimGpib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ovk;

namespace {
// Answers are expected within a limit only a broken link runs out; a case that runs one out on
// purpose asks for the short one.
struct Limits
{
    Limits() { Set(60000); }
    ~Limits() { KMXLinkLimits::Restore(); }
    static void Set(int answerMs)
    {
        KMXLinkLimits l;
        l.writeMs = l.answerMs = l.opcMs = l.blockReadMs = answerMs;
        l.flushMs = 50;
        l.settleMs = 30;
        KMXLinkLimits::Set(l);
    }
    static constexpr int kShortMs = 400;
};
} // namespace

TEST(GPIB, WithoutALibraryOpenFailsWithAClearMessage)
{
    GPIBLibrary::Instance().SetLibraryPath("/nonexistent/libgpib.so.0");
    KMXDevice device(DeviceData(KMX_IF_GPIB, "gpib0", 5));
    EXPECT_EQ(device.Open(), -1);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(device.GetLastError().StartsWith("GPIB is not available")) << device.GetLastError();
}

TEST(GPIB, ThroughTheStandInLibrary)
{
    Limits limits;
    GPIBLibrary::Instance().SetLibraryPath(KMXSimGpib::StandInPath());
    KMXSimCore::Options o;
    o.model = "KMX6";
    o.serial = "4711";
    KMXSimCore core(o);
    KMXSimGpib listener(core, 0, 5);
    ASSERT_TRUE(listener.IsAttached()) << listener.GetError();

    for (int type : {KMX_IF_GPIB, KMX_IF_GPIB_BUFFERED}) {
        KMXDevice device(DeviceData(type, "gpib0", 5));
        ASSERT_EQ(device.Open(), 0) << device.GetLastError();
        EXPECT_EQ(device.GetModel(), "KMX6");
        EXPECT_EQ(device.GetSerial(), "4711");
        EXPECT_EQ(device.GetDescription(), "KMX6, Serial 4711 at GPIB interface gpib0 with primary address 5");
        device.Close();
        EXPECT_TRUE(core.IsLocal()); // closing returns the instrument to local
    }

    // Buffered: two answers that arrive in one piece come out one by one.
    KMXDevice buffered(DeviceData(KMX_IF_GPIB_BUFFERED, "gpib0", 5));
    ASSERT_EQ(buffered.Open(), 0);
    core.InjectOutput("1\n2\n");
    wxString a;
    EXPECT_EQ(buffered.ReadLine(a), 1);
    EXPECT_EQ(a, "1");
    EXPECT_EQ(buffered.ReadLine(a), 1);
    EXPECT_EQ(a, "2");
    // A partial answer stays in the buffer at the time limit and is completed later.
    Limits::Set(Limits::kShortMs);
    core.InjectOutput("\"ab");
    EXPECT_EQ(buffered.ReadLine(a), -2);
    EXPECT_TRUE(buffered.OwesAnswer());
    core.InjectOutput("c\"\n");
    Limits::Set(60000);
    EXPECT_EQ(buffered.ReadLine(a), 5);
    EXPECT_EQ(a, "\"abc\"");
    EXPECT_FALSE(buffered.OwesAnswer()) << "the read took the late rest itself";

    // No listener at the address: nothing answers.
    Limits::Set(Limits::kShortMs);
    KMXDevice nobody(DeviceData(KMX_IF_GPIB, "gpib0", 9));
    ASSERT_EQ(nobody.Open(), 0);
    EXPECT_EQ(nobody.GetModel(), "invalid");
    KMXDevice badBoard(DeviceData(KMX_IF_GPIB, "com1", 5));
    EXPECT_EQ(badBoard.Open(), -1);
}

TEST(GPIB, StandInListsListeners)
{
    GPIBLibrary::Instance().SetLibraryPath(KMXSimGpib::StandInPath());
    const GPIBLibrary::Calls* gpib = GPIBLibrary::Instance().Get();
    ASSERT_NE(gpib, nullptr);
    KMXSimCore a, b;
    KMXSimGpib la(a, 0, 5), lb(b, 0, 12);
    unsigned short pads[31], found[31] = {};
    for (int i = 0; i < 30; ++i)
        pads[i] = static_cast<unsigned short>(i + 1);
    pads[30] = GPIBLibrary::kNoAddr;
    gpib->SendIFC(0);
    EXPECT_EQ(gpib->ThreadIbsta() & GPIBLibrary::kERR, 0);
    gpib->FindLstn(0, pads, found, 31);
    ASSERT_EQ(gpib->ThreadIbcntl(), 2);
    EXPECT_EQ(found[0], 5);
    EXPECT_EQ(found[1], 12);
}

// A listener that takes nothing makes the board time out at once on every write. The write
// keeps trying until its own limit, pausing between the rounds like the read side, and then
// reports that nothing went out; the link serves again once the listener takes bytes.
TEST(GPIB, WriteThatTimesOutAtOnceFailsWithoutSpinning)
{
    Limits limits;
    GPIBLibrary::Instance().SetLibraryPath(KMXSimGpib::StandInPath());
    KMXSimCore core;
    KMXSimGpib listener(core, 0, 5);
    ASSERT_TRUE(listener.IsAttached()) << listener.GetError();
    KMXDevice device(DeviceData(KMX_IF_GPIB, "gpib0", 5));
    ASSERT_EQ(device.Open(), 0) << device.GetLastError();

    Limits::Set(Limits::kShortMs); // the write runs out its limit on purpose
    listener.SetRefusingInput(true);
    const long before = listener.GetWriteCalls();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(device.GetIO()->Writev("*RST\n", 5, KMXLinkLimits::Get().writeMs), 0);
    const auto wall = std::chrono::steady_clock::now() - t0;
    const long calls = listener.GetWriteCalls() - before;
    EXPECT_GE(wall, std::chrono::milliseconds(KMXLinkLimits::Get().writeMs));
    EXPECT_GE(calls, 2); // it did try again within the limit
    // Without the pause this is some hundred thousand calls.
    EXPECT_LE(calls, KMXLinkLimits::Get().writeMs / KMXLinkLimits::Get().idlePauseMs + 2);
    EXPECT_EQ(core.GetReceived().find("*RST"), std::string::npos);

    listener.SetRefusingInput(false);
    Limits::Set(60000);
    wxString answer;
    EXPECT_EQ(device.Query("*IDN?", answer), 0);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");
}
