// How a connection gets over a line that went away or an answer it refused: the failure is
// reported at once without burning CPU, and the next query sees only its own answer.
#include "SimLink.h"

#include "instrument/drivers/KMXConfigDevice.h"
#include "instrument/io/KMXSerialPort.h"

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>

using wttest::Fault;
using wttest::SimLink;
using ovk::KMXSimFault;

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds()
{
    struct rusage u;
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Wall and CPU time of one call on this thread.
struct Cost
{
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Cost Measure(F&& f)
{
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    f();
    return {Seconds(Clock::now() - t0), ThreadCpuSeconds() - cpu0};
}


} // namespace

// The simulator's pseudo-terminal closes its master side, as when a USB adapter is pulled:
// reads return nothing and poll reports a hang-up. That must end every read as an error.
TEST_F(SimLink, HungUpLineIsAReadErrorAndNothingSpins)
{
    // Limits of a minute: a read that waited for one instead of seeing the hang-up shows.
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    pty->Close();
    ovk::KMXIOBase* io = device->GetIO();
    ASSERT_NE(io, nullptr);

    wxString answer;
    int line = 0, block = 0, raw = 0;
    std::vector<unsigned char> bytes;
    const Cost cost = Measure([&] {
        line = device->ReadLine(answer);
        block = device->ReadBlock(bytes, 4);
        char buffer[64];
        raw = io->Read(buffer, sizeof buffer);
    });
    EXPECT_EQ(line, -1);
    EXPECT_LT(block, 0);
    EXPECT_LT(raw, 0);
    EXPECT_TRUE(io->GetLastError().Contains("hung up")) << io->GetLastError();
    EXPECT_EQ(device->GetLastError(), io->GetLastError());
    // Reported long before a time limit (a loaded machine adds its own delay), and without
    // spinning meanwhile.
    EXPECT_LT(cost.wall, 20.0);
    EXPECT_LT(cost.cpu, 0.05 + 0.25 * cost.wall) << "wall " << cost.wall << " s";

    // A query on the dead line fails too, without waiting for its limit.
    const Cost query = Measure([&] { EXPECT_EQ(device->Query("*IDN?", answer), -1); });
    EXPECT_LT(query.wall, 20.0);
}

// A wait that cannot block (an interface whose readiness test returns at once with nothing
// to read) must not turn a read with a time limit into a busy loop.
TEST(KMXIOBase, WaitThatCannotBlockDoesNotSpin)
{
    class NeverReady : public ovk::KMXIOBase
    {
    public:
        int Close() override { return 0; }
        bool IsOpen() const override { return true; }
        std::atomic<long> reads{0};

    protected:
        int RawRead(char*, size_t) override
        {
            ++reads;
            return 0;
        }
        int RawWrite(const char*, size_t length, int) override { return static_cast<int>(length); }
        int WaitReadable(int) override { return 1; }
    } io;

    std::string text;
    char buffer[8];
    const Cost cost = Measure([&] {
        EXPECT_EQ(io.ReadUntilEOS(text, "\n", 300, '"'), 0);
        EXPECT_EQ(io.Readv(buffer, sizeof buffer, 300), 0);
    });
    EXPECT_GE(cost.wall, 0.55);
    EXPECT_LT(cost.cpu, 0.25 * cost.wall) << io.reads << " reads";
    EXPECT_LT(io.reads.load(), 2000);
}

// A reader held up past its whole limit (a loaded machine does not run it) while its answer
// came still takes that answer: the time is up only after a look at the line.
TEST(KMXIOBase, AnAnswerThatCameWhileTheReaderWasHeldUpIsTaken)
{
    class HeldUpIO : public ovk::KMXIOBase
    {
    public:
        int Close() override { return 0; }
        bool IsOpen() const override { return true; }
        std::string line;

    protected:
        int RawRead(char* buffer, size_t length) override
        {
            const size_t n = std::min(length, line.size());
            line.copy(buffer, n);
            line.erase(0, n);
            return static_cast<int>(n);
        }
        int RawWrite(const char*, size_t length, int) override { return static_cast<int>(length); }
        // The wait outlasts the limit, and the answer arrives meanwhile.
        int WaitReadable(int timeoutMs) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs + 20));
            line = "OVK,KMX8,12345,4.066\n";
            return 1;
        }
    } io;

    std::string answer;
    EXPECT_EQ(io.ReadUntilEOS(answer, "\n", 30, '"'), 1);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");
}

// Dropping a refused answer waits out the block limit for data announced but never sent: that
// limit is short, the answers expected after it are not.
namespace {
ovk::KMXLinkLimits RefusalLimits()
{
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.blockReadMs = wttest::ShortLimits().blockReadMs;
    return limits;
}
} // namespace

// A block longer than the caller takes is refused before its data is read; the data keeps
// arriving (here slowly, in small pieces) and must not become the next query's answer.
TEST_F(SimLink, RefusedBlockDoesNotLeakIntoTheNextAnswer)
{
    ovk::KMXLinkLimits::Set(RefusalLimits());
    ShortBinary();
    core->SetFragmentedOutput(true, 7);
    std::vector<unsigned char> bytes;
    ASSERT_GT(device->Write("UTRMS1? (0:399)"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 4), ovk::KMX_BLOCK_TOO_LONG);
    EXPECT_TRUE(bytes.empty());
    wxString answer;
    EXPECT_EQ(device->Query("*IDN?", answer), 0);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");

    // A length field that lies far beyond the data: refused, and the line is clean again
    // once it has been quiet for the settle time.
    core->SetFault("UTRMS1?", Fault(KMXSimFault::HUGE_LENGTH));
    ASSERT_GT(device->Write("UTRMS1? (0:399)"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 0), ovk::KMX_BLOCK_TOO_LONG);
    EXPECT_EQ(device->Query("*IDN?", answer), 0);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");

    // A malformed block is taken off the line as well.
    core->SetFault("UTRMS1?", Fault(KMXSimFault::NO_HASH));
    ASSERT_GT(device->Write("UTRMS1? (0:399)"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 1600), ovk::KMX_BLOCK_NO_HASH);
    EXPECT_EQ(device->Query("*IDN?", answer), 0);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");
}

// The same for the instrument's command list: a header above its cap is refused, and its
// lines do not answer the next query.
TEST_F(SimLink, RefusedSetupHeaderDoesNotLeakIntoTheNextAnswer)
{
    // The instrument's full command table, which has the setup header.
    const char* app = std::getenv("WT_APP_DIR");
    std::string error;
    ASSERT_TRUE(core->LoadCatalogue(std::string(app ? app : "build/app") + "/dist/kmxcommands.db", &error)) << error;
    device.reset();
    auto config = std::make_unique<ovk::KMXConfigDevice>(ovk::DeviceData(ovk::KMX_IF_SERIAL, link, 38400));
    ASSERT_EQ(config->Open(), 0);
    ASSERT_EQ(config->SetLanguage(1), 15);
    wxArrayString commands;
    ASSERT_EQ(config->ReadSetupHeader(commands), ovk::KMX_SHEAD_OK);
    ASSERT_FALSE(commands.IsEmpty());

    core->SetFragmentedOutput(true, 3);
    core->SetFault("SHEAD?", Fault(KMXSimFault::HUGE_LENGTH));
    ovk::KMXLinkLimits::Set(RefusalLimits());
    EXPECT_EQ(config->ReadSetupHeader(commands), ovk::KMX_SHEAD_BAD_LENGTH);
    wxString answer;
    EXPECT_EQ(config->Query("*IDN?", answer), 0);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");
}

// The reading thread and a writing thread both leave their failure in the last-error text;
// a third thread reads it. Each must see a whole text.
TEST_F(SimLink, LastErrorIsSafeAcrossThreads)
{
    pty->Close();
    ovk::KMXIOBase* io = device->GetIO();
    ASSERT_NE(io, nullptr);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[16];
        while (!stop)
            io->Read(buffer, sizeof buffer);
    });
    std::thread writer([&] {
        while (!stop)
            io->Write("*IDN?\n", 6);
    });
    long seen = 0;
    for (auto end = Clock::now() + std::chrono::milliseconds(300); Clock::now() < end;) {
        const wxString text = io->GetLastError();
        if (!text.empty()) {
            ++seen;
            EXPECT_TRUE(text.Contains("hung up")) << text;
        }
    }
    stop = true;
    reader.join();
    writer.join();
    EXPECT_GT(seen, 0);
}
