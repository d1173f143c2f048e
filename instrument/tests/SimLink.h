#pragma once

// Shared by the link tests: a simulator on a real pseudo-terminal, generous link time limits,
// and a tiny catalogue file standing in for dist/kmxcommands.db.
#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXDevice.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXSerialPort.h"
#include "instrument/search/DeviceSearch.h"
#include "tests/support/WTTestDirs.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace wttest {


// A catalogue with one measured value (three channels, a list form) and one setting.
inline std::string MakeFixtureCatalogue()
{
    std::string path = TempDir() + "/fixture-kmxcommands-" + std::to_string(::getpid()) + ".db";
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const char* sql =
        "CREATE TABLE KMX8 (shortname TEXT, scpiname TEXT, scriptname TEXT, type TEXT, suffix INTEGER,"
        " groups INTEGER, list TEXT, modes TEXT, unit TEXT, datatype TEXT, abstract TEXT, abstract_de TEXT,"
        " scriptsyntax TEXT, minfirmware REAL);"
        "INSERT INTO KMX8 VALUES ('UTRMS', ':MEAS:VOLT:TRMS', 'utrms', 'm', 3, 0, '(0:3999)', '0;1', 'V',"
        " 'float', 'voltage', 'Spannung', '', 0);"
        "INSERT INTO KMX8 VALUES ('AVER', ':SENS:AVER', 'aver', 'rw', 0, 0, '', '0;1;2;3;4', '', 'long',"
        " 'averaging', 'Mittelung', '', 0);"
        "CREATE TABLE KMX8_init (groupid INTEGER, commandlist TEXT);";
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

inline ovk::KMXSimFault Fault(ovk::KMXSimFault::Kind kind)
{
    ovk::KMXSimFault f;
    f.kind = kind;
    return f;
}

// For a case that runs out a limit on purpose (silence, a late answer): it costs the case
// its time. A case that expects its answers never runs with these: on a loaded machine the
// simulator's answer may take longer.
inline ovk::KMXLinkLimits ShortLimits()
{
    ovk::KMXLinkLimits l;
    l.writeMs = 500;
    l.answerMs = 400;
    l.opcMs = 400;
    l.blockReadMs = 300;
    l.serialSettleMs = 0;
    l.flushMs = 50;
    l.settleMs = 30;
    return l;
}

// For cases that expect their answers: a limit only a broken link runs out (a minute, as
// under sanitizers on a loaded machine), and no settling a simulator does not need. The
// quiet times stay short: they are waited for on every discard.
inline ovk::KMXLinkLimits GenerousLimits()
{
    ovk::KMXLinkLimits l = ShortLimits();
    l.writeMs = l.answerMs = l.opcMs = l.blockReadMs = l.lateAnswerMs = 60000;
    return l;
}

// A search's waits for simulators on pseudo-terminals, which answer at once and need no
// settling after a baud rate.
inline ovk::DeviceSearchTimes ShortSearchTimes()
{
    ovk::DeviceSearchTimes t;
    t.settleMs = 0;
    t.quietMs = 10;
    t.writeMs = 300;
    t.answerMs = 300;
    t.goLocalMs = 50;
    t.drainQuietMs = 20;
    t.pollMs = 5;
    return t;
}

// For a search whose instruments all answer at the first probe value tried: a limit only a
// broken link runs out. A probe value nobody answers would cost the whole limit: a case that
// is meant to find nothing keeps ShortSearchTimes.
inline ovk::DeviceSearchTimes GenerousSearchTimes()
{
    ovk::DeviceSearchTimes t = ShortSearchTimes();
    t.writeMs = t.answerMs = 60000;
    t.tries = 1;
    return t;
}

// For a search that passes a baud rate nobody answers before it meets its instrument: each
// such rate costs the whole answer limit, so it is a few seconds (far above a simulator's
// answer on a loaded machine) and asked once.
inline ovk::DeviceSearchTimes RateWalkSearchTimes()
{
    ovk::DeviceSearchTimes t = GenerousSearchTimes();
    t.answerMs = 3000;
    return t;
}

// A search that meets the simulators only: no GPIB library, none of the machine's own serial
// ports (a test names the simulators' links itself).
inline void SearchSimulatorsOnly()
{
    ovk::GPIBLibrary::Instance().SetLibraryPath("/nonexistent/libgpib.so.0");
    ::setenv(ovk::KMXSerialPort::kPortsVariable, "", 1);
}

// The simulator's input without the marks that SentBytesArrived puts into it.
inline std::string WithoutMarks(const std::string& received)
{
    std::string out;
    for (size_t at = 0; at < received.size();) {
        size_t end = received.find('\n', at);
        end = end == std::string::npos ? received.size() : end + 1;
        const std::string line = received.substr(at, end - at);
        const bool mark = line.size() > 1 && line.back() == '\n' && line.find_first_not_of(' ') == line.size() - 1;
        if (!mark)
            out += line;
        at = end;
    }
    return out;
}

// Waits until the simulator has taken every byte sent on the link so far. A line of spaces
// (the simulator ignores it), one space longer or shorter than the last one, goes after them;
// bytes arrive in order, so once the simulator's input ends with it all before it are there.
// It waits for that state, not for a time: a loaded machine only makes it slower.
inline void SentBytesArrived(ovk::KMXIOBase& io, ovk::KMXSimCore& core)
{
    static std::atomic<int> count{0};
    const std::string mark = std::string(static_cast<size_t>(1 + count++ % 2), ' ') + "\n";
    ASSERT_EQ(io.Writev(mark.data(), mark.size(), 2000), static_cast<int>(mark.size()));
    const std::string tail = "\n" + mark;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::string r = core.GetReceived();
        if (r == mark || (r.size() >= tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0))
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the simulator never took the bytes sent";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Then reads off the line everything the simulator has sent so far: a marker queued behind
// its output now comes last.
inline void AnswersTaken(ovk::KMXIOBase& io, ovk::KMXSimCore& core)
{
    const std::string marker = "\x02settled\x03";
    core.InjectOutput(marker);
    std::string tail;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tail.size() < marker.size() || tail.compare(tail.size() - marker.size(), marker.size(), marker) != 0) {
        char c = 0;
        const int n = io.Readv(&c, 1, 100);
        if (n < 0 || std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the simulator's output did not arrive";
            return;
        }
        if (n == 1) {
            tail.push_back(c);
            if (tail.size() > marker.size())
                tail.erase(0, tail.size() - marker.size());
        }
    }
}

// Both: nothing is in flight on the link in either direction.
inline void Settle(ovk::KMXDevice& device, ovk::KMXSimCore& core)
{
    ovk::KMXIOBase* io = device.GetIO();
    ASSERT_NE(io, nullptr);
    SentBytesArrived(*io, core);
    AnswersTaken(*io, core);
}

// How long the calling thread has waited for a processor so far, from the kernel's scheduler
// statistics (0 where the kernel keeps none). A loaded machine adds this to every wait the
// link makes; taken off the time a wait took, what is left is the link's own waiting, which
// its limits bound however busy the machine is.
inline std::chrono::nanoseconds TimeQueuedForCpu()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (f == nullptr)
        return std::chrono::nanoseconds(0);
    unsigned long long onCpu = 0, queued = 0;
    const bool read = std::fscanf(f, "%llu %llu", &onCpu, &queued) == 2;
    std::fclose(f);
    return std::chrono::nanoseconds(read ? queued : 0);
}

// The time since `start` that the link itself spent, without what the machine kept the
// calling thread waiting for a processor since `queuedAtStart`.
inline std::chrono::nanoseconds LinkTimeSince(std::chrono::steady_clock::time_point start,
                                              std::chrono::nanoseconds queuedAtStart)
{
    return std::chrono::steady_clock::now() - start - (TimeQueuedForCpu() - queuedAtStart);
}

// One simulated KMX8 on a pseudo-terminal and a connection to it.
class SimLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ovk::KMXLinkLimits::Set(GenerousLimits());
        ovk::KMXSimCore::Options o;
        o.cycleMs = 5;
        core = std::make_unique<ovk::KMXSimCore>(o);
        catalogue = MakeFixtureCatalogue();
        ASSERT_TRUE(core->LoadCatalogue(catalogue));
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = TempDir() + "/ttyKMX" + std::to_string(::getpid());
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        device = std::make_unique<ovk::KMXDevice>(ovk::DeviceData(ovk::KMX_IF_SERIAL, link, 38400));
        ASSERT_EQ(device->Open(), 0) << device->GetLastError();
    }
    void TearDown() override
    {
        device.reset();
        pty.reset();
        core.reset();
        ::unlink(catalogue.c_str());
        ovk::KMXLinkLimits::Restore();
    }
    // Waits until nothing is in flight on the terminal, then starts a fresh transcript.
    void Quiet()
    {
        Settle(*device, *core);
        core->ClearTranscript();
    }
    // A 100 ms answer limit, and "MODE?" asked with its answer lost and the first in-step
    // question's answer lost too (an instrument that restarted): the line is left out of
    // step, and what was sent from here on is in the transcript.
    void LoseModeAndTheFirstInStepAnswer()
    {
        ovk::KMXLinkLimits limits = GenerousLimits();
        limits.answerMs = limits.lateAnswerMs = 100;
        ovk::KMXLinkLimits::Set(limits);
        ovk::KMXSimFault lost = Fault(ovk::KMXSimFault::SILENCE);
        lost.times = 1;
        core->SetFault("MODE?", lost);
        lost.times = 2; // both identifications of the first in-step question
        core->SetFault("*IDN?", lost);
        Quiet();
        wxString answer;
        ASSERT_NE(device->Query("MODE?", answer), 0);
    }
    // What the instrument received since the last Quiet, once it has all arrived.
    std::string Received()
    {
        SentBytesArrived(*device->GetIO(), *core);
        return WithoutMarks(core->GetReceived());
    }
    // Binary answers in the short command set, as the controller works.
    void ShortBinary()
    {
        ASSERT_EQ(device->SetLanguage(1), static_cast<int>(std::string(":SYST:LANG OVK\n").size()));
        ASSERT_GT(device->SendCommand("FRMT 1"), 0);
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::unique_ptr<ovk::KMXDevice> device;
    std::string link;
    std::string catalogue;
};

} // namespace wttest
