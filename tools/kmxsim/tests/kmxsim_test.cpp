/*
 * Drives the simulator core in process with raw command bytes and checks what comes back, then
 * runs the simulator program as a child process. Bytes go in through Receive and come out through
 * TakeOutput; Send does both for commands answered at once, while TakeStream waits for what the
 * stream thread makes in its own time. A core keeps its language, mode and error list from line to
 * line, so the order of lines within a test matters, and short names such as "ERRALL?" need
 * ":SYST:LANG OVK" first. No core is shared between tests.
 */
#include "tools/kmxsim/KMXSimCore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ovk::KMXSimCore;

namespace {

// The answer to bytes received in process: it is queued while they are taken, so it is all
// there at once (a command without an answer gives nothing).
std::string Send(KMXSimCore& core, const std::string& bytes)
{
    // Not for use while a stream runs: the loop below would take stream bytes along with the
    // answer.
    core.Receive(bytes.data(), bytes.size());
    std::string out;
    char buf[4096];
    for (size_t n; (n = core.TakeOutput(buf, sizeof buf, 0)) > 0;)
        out.append(buf, n);
    return out;
}

// Streamed output up to at least `size` bytes. The stream thread may be held up on a loaded
// machine: only a stream that stopped runs out the minute.
void TakeStream(KMXSimCore& core, std::string& out, size_t size)
{
    // size is the total wanted in out, including what it held before the call. A wait that brings
    // nothing appends nothing, and the deadline is looked at again.
    char buf[256];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out.size() < size && std::chrono::steady_clock::now() < deadline)
        out.append(buf, core.TakeOutput(buf, sizeof buf, 100));
    // A fatal failure here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their test as well.
    ASSERT_GE(out.size(), size) << "the stream stopped";
}

std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

} // namespace

TEST(KMXSim, LineGrammar)
{
    KMXSimCore core;
    struct Case
    {
        const char* in;
        const char* out;
    };
    // One core takes these lines in order, and reading the error list empties it: the refused
    // "ERRALL?" is reported as -113 by the next line, and "errall?" after the language change
    // finds no error. "BOGUS 1;*OPC?" shows that an unknown command does not stop the rest of its
    // line; the error it leaves is cleared by "*CLS".
    const Case cases[] = {
        {"*IDN?\n", "OVK,KMX8,12345,4.066\n"},
        {"*idn?;*opc?\n", "OVK,KMX8,12345,4.066;1\n"},
        {"*I\0DN?\n", "OVK,KMX8,12345,4.066\n"},        // NUL bytes are ignored
        {":SYST:ERR:ALL?\n", "0,\"No error\"\n"},
        {"ERRALL?\n", ""},                               // short forms only after LANG OVK
        {":syst:err:all?\n", "-113,\"Undefined header\"\n"},
        {":SYST:LANG OVK\n", ""},
        {"errall?\n", "0,\"No error\"\n"},
        {"MODE 2;MODE?\n", "2\n"},
        {"MODE 7\n", ""},
        {"ERRALL?\n", "-222,\"Data out of range\"\n"},
        {"*TST? 20;*TST? 21\n", "0;1000001\n"},
        {"BOGUS 1;*OPC?\n", "1\n"},
        {"*CLS;ERRALL?\n", "0,\"No error\"\n"},
        {"DATE 2026,12,24;DATE?\n", "2026-12-24\n"},
    };
    // "*TST? 20" and "*TST? 21" answer the upper and lower 32 bits of the clock: 1000001 is below
    // 2^32, hence "0;1000001".
    core.SetClock([] { return int64_t(1000001); });
    for (const Case& c : cases) {
        std::string in(c.in, std::char_traits<char>::length(c.in));
        if (std::string(c.in).rfind("*I", 0) == 0 && std::string(c.in).size() < 8)
            in = std::string("*I\0DN?\n", 7);
        EXPECT_EQ(Send(core, in), c.out) << c.in;
    }
    // Quotes protect ";" from the split.
    EXPECT_EQ(Send(core, "MODE \"a;b\";*OPC?\n"), "1\n");
}

TEST(KMXSim, BinaryFormatAndStreaming)
{
    KMXSimCore core;
    core.SetClock([] { return (int64_t(2) << 32) | 7; });
    core.SetCyclePeriodMs(2);
    Send(core, ":SYST:LANG OVK\nFRMT 1\n");
    // A binary value is "#", the number of length digits (1), the length (4) and four bytes,
    // lowest first. Two blocks of 7 bytes follow each other without ";", and the line feed makes
    // 15. The length is given to std::string because the bytes contain NULs.
    EXPECT_EQ(Send(core, "*TST? 20;*TST? 21\n"), std::string("#14\x02\0\0\0#14\x07\0\0\0\n", 15));
    // Identification, completion and the error list stay text.
    EXPECT_EQ(Send(core, "*IDN?;*OPC?;ERRALL?\n"), "OVK,KMX8,12345,4.066;1;0,\"No error\"\n");

    Send(core, "ACTN;*TST? 20;*TST? 21\n");
    // "ACTN" stores the rest of its line as the list that "CONT ON" repeats; it is not counted
    // itself.
    EXPECT_EQ(core.GetActionList().size(), 2u);
    core.Receive("CONT ON\n", 8);
    std::string out;
    ASSERT_NO_FATAL_FAILURE(TakeStream(core, out, 15 * 5));
    core.Receive("CONT OFF\n", 9);
    // The clock stands still, so the records are identical, and the first two must be whole from
    // the very first byte.
    EXPECT_EQ(out.substr(0, 30), std::string("#14\x02\0\0\0#14\x07\0\0\0\n#14\x02\0\0\0#14\x07\0\0\0\n", 30));
    EXPECT_FALSE(core.IsStreaming());
    // The transcript holds both directions in order.
    auto t = core.GetTranscript();
    ASSERT_GE(t.size(), 2u);
    EXPECT_FALSE(t.front().sent);
    EXPECT_EQ(core.GetReceived().substr(0, 15), ":SYST:LANG OVK\n");
}

// A long stream with nothing received in between keeps only the transcript's latest bytes.
TEST(KMXSim, TranscriptOfALongStreamKeepsItsTail)
{
    KMXSimCore core;
    core.SetCyclePeriodMs(1);
    core.SetTranscriptLimit(1000);
    Send(core, ":SYST:LANG OVK\nFRMT 1\nACTN;*TST? 20;*TST? 21\n");
    core.Receive("CONT ON\n", 8);
    std::string out;
    ASSERT_NO_FATAL_FAILURE(TakeStream(core, out, 5000));
    size_t kept = 0;
    for (const auto& e : core.GetTranscript())
        kept += e.bytes.size();
    EXPECT_LE(kept, 1000u);
    const std::string sent = core.GetSent();
    ASSERT_GE(sent.size(), 100u);
    // The oldest kept bytes are looked up, as the stream is still running and its newest bytes may
    // not have reached out yet.
    EXPECT_EQ(out.find(sent.substr(0, 100)) != std::string::npos, true) << "the kept bytes are the stream's own";
    core.Receive("CONT OFF\n", 9);
}

// While streaming, the transcript keeps every command and its answer but only the stream's
// latest bytes; what it left out is counted where it was.
TEST(KMXSim, TranscriptKeepsCommandsAndBoundsTheStream)
{
    KMXSimCore core;
    core.SetCyclePeriodMs(1);
    core.SetTranscriptLimit(1000);
    const std::string setup = ":SYST:LANG OVK\nFRMT 1\nACTN;*TST? 20;*TST? 21\nCONT ON\n";
    core.Receive(setup.data(), setup.size());
    std::string out;
    auto take = [&](size_t atLeast) { TakeStream(core, out, atLeast); };
    ASSERT_NO_FATAL_FAILURE(take(5000));
    core.Receive("*IDN?\n", 6);
    const std::string idn = "OVK,KMX8,12345,4.066\n";
    // The answer arrives among the stream's records, so output is taken until it turns up; the
    // size bound ends the loop if it never does.
    while (out.find(idn) == std::string::npos && out.size() < 200000)
        ASSERT_NO_FATAL_FAILURE(take(out.size() + 1));
    // Pushes the answer well behind the stream's latest 1000 bytes, so it survives only if the
    // limit leaves command answers alone.
    ASSERT_NO_FATAL_FAILURE(take(out.size() + 5000));
    core.Receive("CONT OFF\n", 9);

    size_t streamedKept = 0, omitted = 0, answers = 0;
    for (const auto& e : core.GetTranscript()) {
        if (e.streamed)
            streamedKept += e.bytes.size();
        else if (e.sent)
            answers += e.bytes.size();
        omitted += e.omitted;
    }
    EXPECT_LE(streamedKept, 1000u);
    EXPECT_GT(omitted, 0u);
    // With 12021 bytes taken, 21 of them the answer and 1000 streamed bytes kept, omitted has to
    // come to 11000.
    EXPECT_EQ(streamedKept + omitted + answers, out.size()) << "every byte sent is kept or counted";
    EXPECT_EQ(core.GetReceived(), setup + "*IDN?\n" + "CONT OFF\n");
    EXPECT_NE(core.GetSent().find(idn), std::string::npos) << "the command's answer is kept";
}

TEST(KMXSim, CommandsComeFromTheCatalogue)
{
    // The process id keeps test runs going on at the same time from sharing a file.
    std::string path = TempDir() + "/sim-cat-" + std::to_string(::getpid()) + ".db";
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE KMX6 (shortname TEXT, scpiname TEXT, type TEXT, suffix INTEGER, groups INTEGER,"
                 " list TEXT, modes TEXT, datatype TEXT);"
                 "INSERT INTO KMX6 VALUES ('IRMS', ':MEAS:CURR:RMS', 'm', 2, 0, '', '0', 'float');"
                 "INSERT INTO KMX6 VALUES ('AVER', ':SENS:AVER', 'rw', 0, 0, '', '0', 'long');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    KMXSimCore core;
    // The model names the table that LoadCatalogue reads, so it is set first.
    core.SetModel("KMX6");
    std::string error;
    ASSERT_TRUE(core.LoadCatalogue(path, &error)) << error;
    // The value is stored under the numbered short query, and the long SCPI name below reads the
    // same one. The suffix 2 in the table allows IRMS1 and IRMS2, so IRMS3 is an undefined header.
    core.SetValue("IRMS2?", 2.5);
    Send(core, ":SYST:LANG OVK\n");
    EXPECT_EQ(Send(core, "IRMS2?;AVER 16;AVER?\n"), "2.5;16\n");
    EXPECT_EQ(Send(core, ":MEAS:CURR:RMS2?\n"), "2.5\n");
    EXPECT_EQ(Send(core, "IRMS3?\n"), ""); // beyond the numbered forms
    EXPECT_EQ(Send(core, "ERRALL?\n"), "-113,\"Undefined header\"\n");

    KMXSimCore other;
    other.SetModel("KMX2"); // no such table in the file
    EXPECT_FALSE(other.LoadCatalogue(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Send(other, "*IDN?\n"), "OVK,KMX2,12345,4.066\n"); // the built-in table still serves
    ::unlink(path.c_str());
}

TEST(KMXSim, FaultsPerCommand)
{
    KMXSimCore core;
    ovk::KMXSimFault f;
    f.kind = ovk::KMXSimFault::PARTIAL;
    f.keepBytes = 3;
    f.times = 1;
    core.SetFault("*IDN?", f);
    // The three bytes kept are the start of the answer; its line feed is lost with the rest.
    EXPECT_EQ(Send(core, "*IDN?\n"), "OVK");
    EXPECT_EQ(Send(core, "*IDN?\n"), "OVK,KMX8,12345,4.066\n"); // once only
    f.kind = ovk::KMXSimFault::STRAY_BYTE;
    f.strayByte = '!';
    f.times = -1;
    core.SetFault("*OPC?", f);
    EXPECT_EQ(Send(core, "*OPC?\n"), "!1\n");
    core.ClearFaults();
    core.PushError(-350, "Queue overflow");
    EXPECT_EQ(Send(core, ":SYST:ERR:ALL?\n"), "-350,\"Queue overflow\"\n");
    core.SetFragmentedOutput(true, 5);
    core.Receive("*IDN?\n", 6);
    char buf[64];
    // A single take, as Send would join the pieces again: one piece holds 1 to 7 of the answer's
    // 21 bytes.
    size_t n = core.TakeOutput(buf, sizeof buf, 100);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 7u);
}

TEST(KMXSim, ProgramPublishesItsLinkAndEndsWithItsInput)
{
    std::string program = std::string(std::getenv("WT_APP_DIR") ? std::getenv("WT_APP_DIR") : "app") + "/kmxsim";
    std::string link = TempDir() + "/ttyKMXprog" + std::to_string(::getpid());
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        ::execl(program.c_str(), "kmxsim", "--model", "KMX2", "--link", link.c_str(), "--cycle-ms", "50",
                "--catalogue", "/nonexistent.db", static_cast<char*>(nullptr));
        // Reached only if the program could not be started. _exit keeps the child from running on
        // as a second copy of the tests, and 127 differs from the exit codes expected below.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string first;
    char c;
    // Ends at a line feed or at end of file, which comes only because the parent closed its own
    // copy of the write end above.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        first += c;
    // A catalogue asked for by name that does not exist ends it with an error.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    ::close(in[1]);
    ::close(out[0]);

    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    pid = ::fork();
    // The child has to close its copy of in[1]: while it held a write end itself, its input would
    // never end and the wait below would hang.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        ::execl(program.c_str(), "kmxsim", "--model", "KMX2", "--link", link.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    first.clear();
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        first += c;
    EXPECT_EQ(first, link);
    EXPECT_NE(first.find("tty"), std::string::npos);
    EXPECT_EQ(::access(link.c_str(), F_OK), 0);
    ::close(in[1]); // closing its input ends it
    ::waitpid(pid, &status, 0);
    // out[0] is still open here, because a last write to a pipe without a reader would kill the
    // child by SIGPIPE and WIFEXITED would be false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(::access(link.c_str(), F_OK), 0); // the link is gone
    ::close(out[0]);
}
