#include "SimLink.h"

#include "instrument/io/KMXOwedAnswer.h"
#include "instrument/io/KMXSerialPort.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using wttest::Fault;
using wttest::SimLink;
using ovk::KMXSimFault;

// Where an owed answer ends: the byte count it takes, of lines the instrument sends.
TEST(OwedAnswer, EndsAtItsOwnLineEnd)
{
    struct Case
    {
        bool block;
        const char* bytes;
        size_t ends; // bytes taken up to and with the end; 0: not ended
    } cases[] = {
        {false, "OVK,KMX8\nnext\n", 9},
        {false, "\"a\nb\"\nnext\n", 6},
        {true, "#13abc\nnext\n", 7},
        {true, "#13a\nc#12xy\nnext\n", 12},
        {true, "-113,\"Undefined header\"\nnext\n", 24},
        // Not a block after all, and it opens with a quote: the line feed inside is data.
        {true, "\"x\ny\"\nnext\n", 6},
        {true, "#2\"a\nb\"\nnext\n", 8},
        {false, "no end", 0},
    };
    for (const Case& c : cases) {
        ovk::KMXOwedAnswer owed =
            c.block ? ovk::KMXOwedAnswer::Block("Q?", 100) : ovk::KMXOwedAnswer::Text("Q?", 100, false);
        size_t taken = 0;
        const std::string bytes = c.bytes;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (owed.Feed(bytes[i])) {
                taken = i + 1;
                break;
            }
        EXPECT_EQ(taken, c.ends) << c.bytes;
    }
}

TEST_F(SimLink, IdentifiesAndWritesLineEnds)
{
    EXPECT_EQ(device->GetModel(), "KMX8");
    EXPECT_EQ(device->GetSerial(), "12345");
    EXPECT_EQ(device->GetFirmware(), "4.066");
    Quiet();
    EXPECT_EQ(device->Write("*CLS"), 5);
    EXPECT_EQ(device->Write("*CLS\n"), 5);
    EXPECT_EQ(device->Write(""), 1);
    EXPECT_EQ(Received(), "*CLS\n*CLS\n\n");
}

TEST_F(SimLink, TextAnswerKeepsLineFeedInsideQuotes)
{
    core->InjectOutput("\"a\nb\"\n");
    wxString answer;
    EXPECT_EQ(device->ReadLine(answer), 5);
    EXPECT_EQ(answer, "\"a\nb\"");
}

TEST_F(SimLink, FailedQueryReadsErrorListAndClearsStatus)
{
    Quiet();
    wxString answer;
    // The instrument answers no unknown question: the answer limit runs out.
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    EXPECT_EQ(device->Query("NOSUCH?", answer), -1);
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    EXPECT_EQ(answer, "-113,\"Undefined header\"");
    // The question gave up: the line is brought in step before the error list is asked.
    EXPECT_EQ(Received(), std::string("NOSUCH?\n") + ovk::KMXIOBase::kInStepQuestion + ":syst:err:all?\n*CLS\n");
    EXPECT_EQ(device->Query("*IDN?", answer), 0);

    // In the short command set the error list is asked with its short form.
    ASSERT_EQ(device->SetLanguage(1), 15);
    Quiet();
    core->PushError(-222, "Data out of range");
    EXPECT_EQ(device->ReadErrorQueue(answer), 0);
    EXPECT_EQ(answer, "-222,\"Data out of range\"");
    EXPECT_EQ(Received(), "ERRALL?\n*CLS\n");
    EXPECT_EQ(device->ReadErrorQueue(answer), 0);
    EXPECT_EQ(answer, "0,\"No error\"");
}

TEST_F(SimLink, SendWithOpcWaitsForCompletion)
{
    ASSERT_EQ(device->SetLanguage(1), 15);
    wxString errors;
    Quiet();
    EXPECT_EQ(device->SendWithOpc("MODE 1", errors), 0);
    // A command that already ends in a line feed still gets its completion query.
    EXPECT_EQ(device->SendWithOpc("MODE 2\n", errors), 0);
    EXPECT_EQ(Received(), "MODE 1;*opc?\n*CLS\nMODE 2;*opc?\n*CLS\n");

    core->SetFault("*OPC?", Fault(KMXSimFault::SILENCE));
    Quiet();
    core->PushError(-222, "Data out of range");
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(device->SendWithOpc("MODE 9", errors), -1);
    // Ended by the short limit, not by the shipped one (a loaded machine adds its own delay).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ovk::KMXLinkLimits::kOpcMs));
    EXPECT_EQ(errors, "-222,\"Data out of range\",-222,\"Data out of range\"");
}

TEST_F(SimLink, TimeLimitsEndWithFailure)
{
    // Silence: the answer limit ends the query, and the error list is read in its place.
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    core->SetFault(":SYST:MODE?", Fault(KMXSimFault::SILENCE));
    wxString answer;
    const auto t0 = std::chrono::steady_clock::now();
    const auto queued0 = wttest::TimeQueuedForCpu();
    EXPECT_EQ(device->Query(":SYST:MODE?", answer), -1);
    EXPECT_EQ(answer, "0,\"No error\"");
    EXPECT_EQ(device->ReadLine(answer), -2);
    // The answer owed never comes: the line is brought back in step past it.
    core->ClearFaults();
    EXPECT_EQ(device->FlushInput(), 0);
    EXPECT_FALSE(device->OwesAnswer());
    // Ended by the short limits, not by the shipped ones: every wait has a deadline fixed
    // when it starts, none restarts for a byte or a wake-up. What a loaded machine keeps the
    // thread from running is not the link's: it is left out.
    EXPECT_LT(wttest::LinkTimeSince(t0, queued0), std::chrono::milliseconds(ovk::KMXLinkLimits::kAnswerMs));

    // A delay beyond the limit is a failure too; one within it is an answer. Within means
    // well within: a loaded machine adds its own delay to the simulator's.
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    KMXSimFault delay = Fault(KMXSimFault::DELAY);
    delay.delayMs = 100;
    core->SetFault("*IDN?", delay);
    EXPECT_EQ(device->Query("*IDN?", answer), 0);
    EXPECT_EQ(answer, "OVK,KMX8,12345,4.066");
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    // Far past the limit: a test thread held up on a loaded machine still finds no answer.
    delay.delayMs = 1000;
    core->SetFault("*IDN?", delay);
    EXPECT_EQ(device->Query("*IDN?", answer), -1);
}

TEST_F(SimLink, ReadsDefiniteLengthBlocks)
{
    ShortBinary();
    std::vector<unsigned char> bytes;
    core->SetValue("MODE?", 0);
    ASSERT_GT(device->SendCommand("MODE 3"), 0);
    ASSERT_GT(device->Write("MODE?"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 4), 4);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 3);

    // "#516000": 4000 floats in one block.
    bytes.clear();
    ASSERT_GT(device->Write("UTRMS1? (0:3999)"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 16000), 16000);

    // Two blocks on one line, then the line end (expected count 0).
    bytes.clear();
    ASSERT_GT(device->Write("MODE?;MODE?"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 0), 8);
}

TEST_F(SimLink, MalformedBlocksHaveTheirOwnCodes)
{
    ShortBinary();
    // On a loaded machine the simulator's answer may take longer than a short read limit: a
    // case whose code comes from the bytes reads with a limit only a broken link runs out. A
    // case that ends at a time-out (the rest of its answer never comes) waits until what does
    // come is on the line, so that the short limit it runs out is the one after it.
    const ovk::KMXLinkLimits generous = wttest::GenerousLimits();
    const auto read = [&](bool timesOut, bool answered, std::vector<unsigned char>& bytes, size_t expected) {
        if (timesOut && answered) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (core->GetSent().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(device->GetIO()->WaitForBytes(60000), 0) << "the answer never came";
        }
        ovk::KMXLinkLimits::Set(timesOut ? wttest::ShortLimits() : generous);
        const int code = device->ReadBlock(bytes, expected);
        // What a case that ran out its limit still owes is never coming: it is given up
        // on at the short late-answer limit.
        if (timesOut)
            device->FlushInput();
        ovk::KMXLinkLimits::Set(generous);
        return code;
    };
    struct Case
    {
        KMXSimFault::Kind kind;
        size_t expected;
        int code;
        bool timesOut;
    };
    const Case cases[] = {
        {KMXSimFault::NO_HASH, 4, ovk::KMX_BLOCK_NO_HASH, false},
        {KMXSimFault::DIGIT_ZERO, 4, ovk::KMX_BLOCK_BAD_DIGIT, false},
        {KMXSimFault::BAD_LENGTH, 4, ovk::KMX_BLOCK_BAD_LENGTH, false},
        {KMXSimFault::SHORT_DATA, 4, ovk::KMX_BLOCK_SHORT, true},
        {KMXSimFault::LONG_DATA, 4, ovk::KMX_BLOCK_NO_LINE_END, false},
        {KMXSimFault::NO_LINE_END, 4, ovk::KMX_BLOCK_TIMEOUT, true},
        {KMXSimFault::SILENCE, 4, ovk::KMX_BLOCK_TIMEOUT, true},
    };
    for (const Case& c : cases) {
        // What a refused answer left on the line (a late rest) is gone before the next case.
        Quiet();
        core->SetFault("MODE?", Fault(c.kind));
        std::vector<unsigned char> bytes;
        ASSERT_GT(device->Write("MODE?"), 0);
        EXPECT_EQ(read(c.timesOut, c.kind != KMXSimFault::SILENCE, bytes, c.expected), c.code) << c.kind;
    }
    core->ClearFaults();

    // A length beyond what the caller expects is refused before anything is allocated.
    Quiet();
    std::vector<unsigned char> bytes;
    ASSERT_GT(device->Write("UTRMS1? (0:3999)"), 0);
    EXPECT_EQ(read(false, true, bytes, 4), ovk::KMX_BLOCK_TOO_LONG);
    EXPECT_TRUE(bytes.empty());

    struct Raw
    {
        const char* bytes;
        size_t expected;
        int code;
        size_t data;
        bool timesOut; // the code, or the dropping of the refused rest, ends at a time-out
    };
    const Raw raws[] = {
        {"#14abcd\n", 0, 4, 4, false},     {"#14abcd#12ef\n", 0, 6, 6, false}, {"\n", 0, 0, 0, false},
        {"#14abcdX", 4, -5, 4, false},     {"#04", 4, -3, 0, false},           {"#1x", 4, -4, 0, false},
        {"X", 4, -2, 0, false},            {"#9999999999", 0, -6, 0, true},
    };
    for (const Raw& r : raws) {
        Quiet();
        core->InjectOutput(r.bytes);
        bytes.clear();
        EXPECT_EQ(read(r.timesOut, true, bytes, r.expected), r.code) << r.bytes;
        EXPECT_EQ(bytes.size(), r.data) << r.bytes;
    }
}

// The block read limit is for each read, not for the whole block: a long block over a slow
// line takes longer than one limit while its bytes keep coming.
TEST_F(SimLink, BlockThatKeepsComingOutlastsOneReadLimit)
{
    // The pieces come well within one limit of each other (a loaded machine may hold the
    // sender), the whole block takes longer than one.
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.blockReadMs = 1500;
    ovk::KMXLinkLimits::Set(limits);
    Quiet();
    std::thread sender([this] {
        core->InjectOutput("#220abcd");
        for (const char* piece : {"ef", "gh", "ij", "kl", "mn", "op", "qr", "st\n"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            core->InjectOutput(piece);
        }
    });
    std::vector<unsigned char> bytes;
    EXPECT_EQ(device->ReadBlock(bytes, 20), 20);
    sender.join();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefghijklmnopqrst");
}

TEST_F(SimLink, FlushEndsWhileTheInstrumentKeepsSending)
{
    ShortBinary();
    core->SetCyclePeriodMs(1);
    ASSERT_GT(device->Write("ACTN;*TST? 20;*TST? 21"), 0);
    ASSERT_GT(device->Write("CONT ON"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(device->FlushInput(), 0);
    // A flush that waited for the stream to end would not have returned.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_GT(device->SendCommand("CONT OFF"), 0);
}

TEST_F(SimLink, SecondOpenOfThePortFailsCleanly)
{
    ovk::KMXDevice second(ovk::DeviceData(ovk::KMX_IF_SERIAL, link, 38400));
    EXPECT_EQ(second.Open(), -1);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(second.GetLastError().Contains("in use")) << second.GetLastError();
    // The first connection still works, and after it closes the port opens again.
    wxString answer;
    EXPECT_EQ(device->Query("*IDN?", answer), 0);
    device->Close();
    EXPECT_EQ(second.Open(), 0);
}

TEST_F(SimLink, OpenRefusesBadDescriptions)
{
    device->Close();
    ovk::KMXDevice none(ovk::DeviceData(ovk::KMX_IF_NONE, link, 38400));
    EXPECT_EQ(none.Open(), -5);
    EXPECT_FALSE(none.IsOpen());
    ovk::KMXDevice baud(ovk::DeviceData(ovk::KMX_IF_SERIAL, link, 1000));
    EXPECT_EQ(baud.Open(), -2);
    EXPECT_FALSE(baud.IsOpen());
    ovk::KMXDevice missing(ovk::DeviceData(ovk::KMX_IF_SERIAL, link + "-none", 38400));
    EXPECT_EQ(missing.Open(), -1);
    EXPECT_FALSE(missing.GetLastError().empty());
    wxString answer;
    EXPECT_EQ(missing.Query("*IDN?", answer), -1);
    EXPECT_EQ(missing.GetModel(), "invalid");
    // The simulator only hears the rate it was started with.
    ovk::KMXLinkLimits::Set(wttest::ShortLimits());
    ovk::KMXDevice wrongRate(ovk::DeviceData(ovk::KMX_IF_SERIAL, link, 115200));
    ASSERT_EQ(wrongRate.Open(), 0);
    EXPECT_EQ(wrongRate.GetModel(), "invalid");
}

TEST_F(SimLink, DescriptionAndDateTime)
{
    device->SetDeviceData(ovk::DeviceData("M,KMX8,777,4.066", link, 38400, ovk::KMX_IF_SERIAL));
    EXPECT_EQ(device->GetDescription(), wxString::Format("KMX8, Serial 777 at %s with 38400 baud", link));
    core->SetClock([] { return int64_t(1765792800) * 1000000; }); // 2025-12-15 10:00:00
    EXPECT_FALSE(device->GetDate().empty());
    EXPECT_FALSE(device->GetTime().empty());
    EXPECT_NE(device->GetTime(), "10,00,00"); // formatted, not the raw answer
}

TEST_F(SimLink, ExternalIOIsIdentifiedButNeverClosed)
{
    device->Close();
    ovk::KMXSerialPort port;
    ASSERT_EQ(port.Open(link), 0);
    ASSERT_EQ(port.SetBaudRate(38400), 0);
    ovk::KMXDevice external(ovk::DeviceData(ovk::KMX_IF_EXTERNAL, wxString(), -1));
    external.SetExternalIO(&port);
    EXPECT_EQ(external.Open(), 0);
    EXPECT_TRUE(external.GetDeviceData().IsValid());
    EXPECT_EQ(external.GetDeviceData().GetInterfaceType(), ovk::KMX_IF_EXTERNAL);
    EXPECT_EQ(external.GetModel(), "KMX8");
    EXPECT_EQ(external.Close(), 1);
    EXPECT_TRUE(port.IsOpen());
}

TEST(KMXSerialPort, ListsExtraPortsOnce)
{
    auto ports = ovk::KMXSerialPort::ListPorts({"/tmp/ttyKMX0", "/tmp/ttyKMX0", ""});
    EXPECT_EQ(std::count(ports.begin(), ports.end(), wxString("/tmp/ttyKMX0")), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), wxString()), 0);
}

TEST(KMXSerialPort, TheEnvironmentNamesTheMachinesPorts)
{
    const struct Case
    {
        const char* given;
        std::vector<wxString> expected;
    } cases[] = {
        {"", {"/tmp/extra"}},
        {"/dev/ttyA,,/dev/ttyB,/dev/ttyA", {"/dev/ttyA", "/dev/ttyB", "/tmp/extra"}},
        {"/tmp/extra", {"/tmp/extra"}},
    };
    for (const Case& c : cases) {
        setenv(ovk::KMXSerialPort::kPortsVariable, c.given, 1);
        EXPECT_EQ(ovk::KMXSerialPort::ListPorts({"/tmp/extra"}), c.expected) << c.given;
    }
    unsetenv(ovk::KMXSerialPort::kPortsVariable);
}

// Link threads read the limits while a test (or the settings) installs others: every read
// gets one whole set, never a mixture of the old and the new.
TEST(KMXLinkLimits, ReadWhileAnotherThreadSetsGivesWholeSets)
{
    ovk::KMXLinkLimits a, b;
    b.writeMs = b.answerMs = b.opcMs = b.blockReadMs = 1;
    b.serialSettleMs = b.flushMs = b.settleMs = b.idlePauseMs = 1;
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (bool flip = false; !stop; flip = !flip)
            ovk::KMXLinkLimits::Set(flip ? a : b);
    });
    int mixed = 0;
    for (int i = 0; i < 200000; ++i) {
        const ovk::KMXLinkLimits l = ovk::KMXLinkLimits::Get();
        const int ones = (l.writeMs == 1) + (l.answerMs == 1) + (l.opcMs == 1) + (l.blockReadMs == 1) +
                         (l.serialSettleMs == 1) + (l.flushMs == 1) + (l.settleMs == 1) + (l.idlePauseMs == 1);
        mixed += ones != 0 && ones != 8;
    }
    stop = true;
    setter.join();
    ovk::KMXLinkLimits::Restore();
    EXPECT_EQ(mixed, 0);
}

// The short limits an end-to-end test gives the real program: the named ones are set, the
// rest kept; a text with an unknown name or no number sets nothing.
TEST(KMXLinkLimits, TheTestTextSetsTheNamedLimitsOrNothing)
{
    struct Case
    {
        const char* text;
        bool taken;
        int answerMs, blockReadMs, lateAnswerMs;
    } cases[] = {
        {"answer=300,block=200", true, 300, 200, -1},
        {"instep=50", true, ovk::KMXLinkLimits::kAnswerMs, ovk::KMXLinkLimits::kBlockReadMs, 50},
        {"", true, ovk::KMXLinkLimits::kAnswerMs, ovk::KMXLinkLimits::kBlockReadMs, -1},
        {"answer=300,bogus=1", false, ovk::KMXLinkLimits::kAnswerMs, ovk::KMXLinkLimits::kBlockReadMs, -1},
        {"answer=-3", false, ovk::KMXLinkLimits::kAnswerMs, ovk::KMXLinkLimits::kBlockReadMs, -1},
        {"answer=", false, ovk::KMXLinkLimits::kAnswerMs, ovk::KMXLinkLimits::kBlockReadMs, -1},
        {"answer=99999999999", false, ovk::KMXLinkLimits::kAnswerMs, ovk::KMXLinkLimits::kBlockReadMs, -1},
    };
    for (const Case& c : cases) {
        ovk::KMXLinkLimits::Restore();
        EXPECT_EQ(ovk::KMXLinkLimits::SetFromText(c.text), c.taken) << c.text;
        const ovk::KMXLinkLimits l = ovk::KMXLinkLimits::Get();
        EXPECT_EQ(l.answerMs, c.answerMs) << c.text;
        EXPECT_EQ(l.blockReadMs, c.blockReadMs) << c.text;
        EXPECT_EQ(l.lateAnswerMs, c.lateAnswerMs) << c.text;
    }
    ovk::KMXLinkLimits::Restore();
}

// A question that gave up leaves its answer owed: the late answer is read away before the
// next question is sent, whichever way the question was asked, and the next question gets
// its own answer. The instrument holds back what follows a late answer, as a real one does.
// A block cut off inside its header: its rest, holding a line feed, is read away before the
// next question's answer is taken.
TEST_F(SimLink, TheRestOfABlockCutInItsHeaderIsNotTheNextAnswer)
{
    for (const char* head : {"#", "#2", "#20"}) {
        ovk::KMXLinkLimits limits = wttest::GenerousLimits();
        limits.blockReadMs = 50;
        ovk::KMXLinkLimits::Set(limits);
        Quiet();
        core->InjectOutput(head);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(device->ReadBlock(bytes, 5), ovk::KMX_BLOCK_TIMEOUT) << head;
        EXPECT_TRUE(device->OwesAnswer()) << head;
        core->InjectOutput(std::string("#205a\nbcd\n").substr(std::string(head).size()));
        ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
        wxString answer;
        ASSERT_GT(device->Write("*OPC?"), 0);
        EXPECT_EQ(device->ReadAnswer(answer, 60000), 1) << head;
        EXPECT_EQ(answer, "1") << head;
    }
}

TEST_F(SimLink, ALateAnswerIsNeverTakenForTheNextOne)
{
    // The question gives up long before the simulator answers (so long that a test thread
    // held up on a loaded machine still finds no answer there); the late answer is waited
    // for as long as a broken link would take.
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = 50;
    KMXSimFault late = Fault(KMXSimFault::DELAY);
    late.delayMs = 1000;
    late.times = 1;
    wxString answer;

    // Written and read on its own, then the next question.
    Quiet();
    core->SetFault("*IDN?", late);
    ovk::KMXLinkLimits::Set(limits);
    ASSERT_GT(device->Write("*IDN?"), 0);
    EXPECT_EQ(device->ReadAnswer(answer, 50), -1);
    EXPECT_TRUE(device->OwesAnswer());
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    ASSERT_GT(device->Write("*OPC?"), 0);
    EXPECT_FALSE(device->OwesAnswer());
    EXPECT_EQ(device->ReadAnswer(answer, 60000), 1);
    EXPECT_EQ(answer, "1");

    // A failed query reads the error list next: the late answer is not taken for it.
    Quiet();
    core->SetFault("*IDN?", late);
    ovk::KMXLinkLimits::Set(limits);
    EXPECT_EQ(device->Query("*IDN?", answer), -1);
    // The error list, or nothing when that too came after the short limit.
    EXPECT_TRUE(answer.empty() || answer == "0,\"No error\"") << answer;
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    EXPECT_EQ(device->Query("*OPC?", answer), 0);
    EXPECT_EQ(answer, "1");

    // A late binary block (its data may hold line feeds) before a block of another length.
    ShortBinary();
    ASSERT_GT(device->SendCommand("MODE 3"), 0);
    Quiet();
    core->SetFault("UTRMS1?", late);
    ovk::KMXLinkLimits::Set(limits);
    std::vector<unsigned char> bytes;
    ASSERT_GT(device->Write("UTRMS1? (0:99)"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 400), ovk::KMX_BLOCK_TIMEOUT);
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    ASSERT_GT(device->Write("MODE?"), 0);
    bytes.clear();
    EXPECT_EQ(device->ReadBlock(bytes, 4), 4);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 3);

    // An answer that never comes costs the late-answer limit once, and nothing is owed after.
    limits.lateAnswerMs = 50;
    ovk::KMXLinkLimits::Set(limits);
    core->SetFault("MODE?", Fault(KMXSimFault::SILENCE));
    ASSERT_GT(device->Write("MODE?"), 0);
    EXPECT_EQ(device->ReadBlock(bytes, 4), ovk::KMX_BLOCK_TIMEOUT);
    core->ClearFaults();
    EXPECT_EQ(device->FlushInput(), 0);
    EXPECT_FALSE(device->OwesAnswer());
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    ASSERT_GT(device->Write("MODE?"), 0);
    bytes.clear();
    EXPECT_EQ(device->ReadBlock(bytes, 4), 4);
}

// Only an identification twice, joined by ";", is the answer that brings a line in step.
TEST(InStep, OnlyTheDoubledIdentificationIsTheInStepAnswer)
{
    const struct Case
    {
        const char* line;
        bool inStep;
    } cases[] = {
        {"OVK,KMX8,12345,4.066;OVK,KMX8,12345,4.066\n", true},
        {"OVK,KMX8,12345,4.066;OVK,KMX8,12345,4.066", true},
        {"OVK,KMX8,12345,4.066;OVK,KMX8,12345,4.066\r\n", true},
        {"OVK,KMX8,12345,4.066\n", false}, // the identification asked on its own
        {"OVK,KMX8,12345,4.066;OVK,KMX8,54321,4.066\n", false},
        {"1;1\n", false},
        {"-113,\"Undefined header\";-113,\"Undefined header\"\n", false},
        {"a,b;a,b;a,b\n", false},
        {";\n", false},
        {"\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ovk::KMXIOBase::IsInStepAnswer(c.line), c.inStep) << c.line;
}

// However late an answer comes, it is never taken for a later question's: the next question
// first brings the line back in step. Text (the identification itself among them) and a
// block with line feeds in its data, 1, 2 and 10 times their limit late; the instrument
// holds back what follows a late answer, as a real one does. The limits are the shipped
// rule's, only shorter: bringing the line in step waits as long as an answer, so a very late
// answer fails the questions after it until it has come (and a loaded machine may fail one
// more), but none of them ever gets an answer that is not its own.
TEST_F(SimLink, AnAnswerLateByAnyMultipleOfItsLimitIsNeverTheNextOnes)
{
    constexpr int kLimitMs = 150;
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = kLimitMs;
    limits.lateAnswerMs = -1;
    ASSERT_EQ(device->SetLanguage(1), 15);
    ASSERT_GT(device->SendCommand("MODE 3"), 0);
    const auto inTime = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(60); };
    struct Case
    {
        const char* fault;
        const char* next;
        const char* expected; // the next question's answer
    } texts[] = {
        {"*IDN?", "MODE?", "3"},
        {"MODE?", "*IDN?", "OVK,KMX8,12345,4.066"},
    };
    for (int times : {1, 2, 10}) {
        KMXSimFault late = Fault(KMXSimFault::DELAY);
        late.delayMs = times * kLimitMs;
        late.times = 1;
        for (const Case& c : texts) {
            Quiet();
            core->SetFault(c.fault, late);
            ovk::KMXLinkLimits::Set(limits);
            wxString answer;
            ASSERT_GT(device->Write(c.fault), 0);
            // At one limit late the answer may still be taken in time.
            const int first = device->ReadAnswer(answer, kLimitMs);
            if (times > 1) {
                EXPECT_EQ(first, -1) << c.fault << " " << times;
            }
            int failed = 0;
            for (const auto until = inTime(); device->Query(c.next, answer) != 0; ++failed)
                ASSERT_LT(std::chrono::steady_clock::now(), until) << c.fault << " " << times;
            EXPECT_EQ(answer, c.expected) << c.fault << " " << times << ", after " << failed << " failed";
        }
    }
    ShortBinary();
    for (int times : {1, 2, 10}) {
        KMXSimFault late = Fault(KMXSimFault::DELAY);
        late.delayMs = times * kLimitMs;
        late.times = 1;
        Quiet();
        core->SetFault("UTRMS1?", late);
        ovk::KMXLinkLimits::Set(limits);
        std::vector<unsigned char> bytes;
        ASSERT_GT(device->Write("UTRMS1? (0:999)"), 0);
        const int first = device->ReadBlock(bytes, 4000);
        if (times > 1) {
            EXPECT_EQ(first, ovk::KMX_BLOCK_TIMEOUT) << times;
        }
        for (const auto until = inTime();;) {
            bytes.clear();
            if (device->Write("MODE?") > 0 && device->ReadBlock(bytes, 4) == 4)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), until) << times;
        }
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 3) << times;
    }
    // Nothing was late: a question goes out as it is, and nothing else with it.
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    Quiet();
    wxString answer;
    EXPECT_EQ(device->Query("*OPC?", answer), 0);
    EXPECT_EQ(Received(), "*OPC?\n");
}

// The wait for the in-step answer has a limit of its own: past it the line is out of step,
// the question is not sent and fails with a clear error, and no read takes what comes as an
// answer. The next question waits for the same in-step answer and the line is in step again.
TEST_F(SimLink, AnOutOfStepLineSendsNothingUntilItIsInStepAgain)
{
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = 100;
    limits.lateAnswerMs = 100;
    KMXSimFault late = Fault(KMXSimFault::DELAY);
    late.delayMs = 2000; // far past both limits, also on a loaded machine
    late.times = 1;
    ASSERT_EQ(device->SetLanguage(1), 15);
    Quiet();
    core->SetFault("MODE?", late);
    ovk::KMXLinkLimits::Set(limits);
    wxString answer;
    ASSERT_GT(device->Write("MODE?"), 0);
    EXPECT_EQ(device->ReadAnswer(answer, 100), -1);
    EXPECT_EQ(device->Query("*OPC?", answer), -1);
    EXPECT_TRUE(answer.empty()) << answer;
    EXPECT_TRUE(device->GetLastError().Contains("no longer match")) << device->GetLastError();
    EXPECT_EQ(device->ReadLine(answer), -1);
    std::vector<unsigned char> bytes;
    EXPECT_EQ(device->ReadBlock(bytes, 0), ovk::KMX_BLOCK_TIMEOUT);
    wxString errors;
    EXPECT_EQ(device->SendWithOpc("MODE 1", errors), -1);
    // Nothing but in-step questions went out after the mode: the first, and, once it had
    // been out for its limit (a loaded machine), the same asked again with more copies.
    auto inStepOnly = [](const std::string& sent, const std::string& last) {
        std::string rest = sent.substr(0, sent.size() - std::min(sent.size(), last.size()));
        if (sent.size() < last.size() || sent.compare(sent.size() - last.size(), last.size(), last) != 0 ||
            rest.rfind("MODE?\n", 0) != 0)
            return false;
        rest.erase(0, 6);
        for (int copies = 2; !rest.empty() && copies <= ovk::KMXIOBase::kMaxInStepCopies; ++copies) {
            const std::string question = ovk::KMXIOBase::InStepQuestion(copies);
            if (rest.rfind(question, 0) == 0)
                rest.erase(0, question.size());
        }
        return rest.empty() && sent.find(ovk::KMXIOBase::kInStepQuestion) == 6;
    };
    EXPECT_TRUE(inStepOnly(Received(), "")) << Received();

    ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
    EXPECT_EQ(device->Query("*OPC?", answer), 0);
    EXPECT_EQ(answer, "1");
    EXPECT_TRUE(device->GetLastError().empty()) << device->GetLastError();
    // Back in step, the link's set-up (the short command set) goes first.
    EXPECT_TRUE(inStepOnly(Received(), ":SYST:LANG OVK\n*OPC?\n")) << Received();
}

// A link that closes while an answer is late (the script editor's, closed on a late script)
// leaves that answer to the next link opened on the line: its first question is answered
// with its own answer, never the late one; a line whose in-step answer got lost as well is
// asked again and comes back in step.
TEST_F(SimLink, ALateAnswerOfAClosedLinkIsNeverTheNextLinksAnswer)
{
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = 100;
    limits.lateAnswerMs = -1;
    ASSERT_EQ(device->SetLanguage(1), 15);
    ASSERT_GT(device->SendCommand("FRMT 0"), 0);
    for (bool lost : {false, true}) {
        KMXSimFault late = Fault(lost ? KMXSimFault::SILENCE : KMXSimFault::DELAY);
        late.delayMs = 300;
        late.times = 1;
        core->SetFault("FORM?", late);
        if (lost)
            core->SetFault("*IDN?", late); // the first in-step question's answer
        ovk::KMXLinkLimits::Set(limits);
        ovk::KMXDevice editor(device->GetDeviceData());
        device->Close();
        ASSERT_EQ(editor.Open(), 0);
        wxString answer;
        ASSERT_GT(editor.Write("FORM?"), 0);
        EXPECT_EQ(editor.ReadAnswer(answer, 100), -1) << lost;
        editor.Close();
        ASSERT_EQ(device->Open(), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (device->OwesAnswer() && std::chrono::steady_clock::now() < deadline)
            device->BringInStep(20);
        ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
        EXPECT_EQ(device->Query("*OPC?", answer), 0) << lost;
        EXPECT_EQ(answer, "1") << lost;
        core->ClearFaults();
    }
}

// An in-step question whose answer got lost is asked again with one identification more,
// never with the device search's three: a probe's late answer is never taken for it.
TEST_F(SimLink, AnInStepQuestionAskedAgainIsNeverTheSearchProbesQuestion)
{
    ASSERT_NO_FATAL_FAILURE(LoseModeAndTheFirstInStepAnswer());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (device->OwesAnswer() && std::chrono::steady_clock::now() < deadline)
        device->BringInStep(20);
    EXPECT_FALSE(device->OwesAnswer());
    // Asked again with four (and, should its answer be slow on a loaded machine, more).
    const std::string sent = Received();
    EXPECT_EQ(sent.rfind("MODE?\n*IDN?;*IDN?\n*IDN?;*IDN?;*IDN?;*IDN?\n", 0), 0u) << sent;
    EXPECT_EQ(sent.find("\n" + ovk::KMXIOBase::InStepQuestion(3)), std::string::npos) << sent;
}

// A link closed while its in-step question was out, and the instrument switched off and on
// before the next link opened (a Reconnect after a lost line): the new link does not wait for
// the answer that will never come, it asks again at once and its question gets its answer.
TEST_F(SimLink, ANewLinkAfterARestartAsksItsInStepQuestionAgainAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(LoseModeAndTheFirstInStepAnswer());
    wxString answer;
    ASSERT_EQ(device->BringInStep(0), -1);
    device->Close();
    core->ClearDevice(); // switched off and on
    core->ClearFaults();
    ovk::KMXLinkLimits::Set(wttest::GenerousLimits()); // the in-step wait a minute long
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device->Open(), 0);
    EXPECT_EQ(device->Query("*OPC?", answer), 0) << device->GetLastError();
    EXPECT_EQ(answer, "1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A link that takes over a line whose last link ended out of step, in text answers, sets the
// line up its own way again (its command set and binary answers) right after the line is back
// in step, before its first question: however late the last link's answer came, or when it
// never came, and whether its own set-up was kept from before it closed or refused just now.
TEST_F(SimLink, ALinkTakingOverALineOutOfStepSetsItUpBeforeItsFirstQuestion)
{
    constexpr int kLimitMs = 100;
    ovk::KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = limits.lateAnswerMs = kLimitMs;
    ShortBinary();
    ASSERT_GT(device->SendCommand("MODE 3"), 0);
    const struct
    {
        int late; // in limits; 0: the answer never comes
        bool setUpRefused;
    } rows[] = {{1, false}, {2, false}, {10, true}, {0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.late << " late, set-up refused: " << row.setUpRefused);
        KMXSimFault late = Fault(row.late > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE);
        late.delayMs = row.late * kLimitMs + kLimitMs / 2;
        late.times = 1;
        core->SetFault("FORM?", late);
        ovk::KMXLinkLimits::Set(limits);
        device->Close();
        {
            ovk::KMXDevice editor(device->GetDeviceData());
            ASSERT_EQ(editor.Open(), 0);
            ASSERT_GT(editor.SendCommand("FRMT 0"), 0);
            wxString answer;
            ASSERT_GT(editor.Write("FORM?"), 0);
            ASSERT_EQ(editor.ReadAnswer(answer, kLimitMs), -1);
        }
        ASSERT_EQ(core->GetFormat(), 0);
        core->ClearTranscript();
        ASSERT_EQ(device->Open(), 0);
        if (row.setUpRefused && device->OwesAnswer()) {
            EXPECT_LT(device->SendCommand("FRMT 1"), 0);
        }
        std::vector<unsigned char> bytes;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
            bytes.clear();
            if (device->Write("MODE?") > 0 && device->ReadBlock(bytes, 4) == 4)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), until) << device->GetLastError();
        }
        EXPECT_EQ(bytes[0], 3);
        const std::string sent = Received();
        const size_t inStep = sent.rfind("*IDN?;*IDN?");
        ASSERT_NE(inStep, std::string::npos) << sent;
        EXPECT_EQ(sent.compare(sent.find('\n', inStep) + 1, 22, ":SYST:LANG OVK\nFRMT 1\n"), 0) << sent;
        EXPECT_EQ(core->GetFormat(), 1);
        core->ClearFaults();
    }
}

// The set-up a link sends again is taken from its own commands, also within a line of several,
// in either command form and case; never from a script's quoted text, which may hold anything.
TEST_F(SimLink, TheLinksSetUpComesFromItsCommandsNeverFromQuotedText)
{
    const struct
    {
        const char* sent;
        int format;
        bool shortCommands;
    } rows[] = {
        {"*CLS;FRMT 1\n", 1, false},
        {":SYST:LANG OVK\nfrmt 0", 0, true},
        {"*CLS;SYST:LANG OVK;FRMT 1", 1, true},
        {"LANG OVK;FRMT 1;FRMT 0", 0, true},
        {"FORM \"FRMT 1;LANG OVK\nFRMT 0\"\n*TST? 5;*TST? 4", -1, false},
        {"FRMT 2", -1, false},
        {"FRMT 1?", -1, false},
        {"MODE 3;*OPC?", -1, false},
    };
    ovk::KMXIOBase* io = device->GetIO();
    ASSERT_NE(io, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sent);
        io->SetSetUp(ovk::KMXIOBase::SetUp());
        const std::string sent = row.sent;
        io->NoteSetUp(sent.data(), sent.size());
        EXPECT_EQ(io->GetSetUp().format, row.format);
        EXPECT_EQ(io->GetSetUp().shortCommands, row.shortCommands);
    }
}
