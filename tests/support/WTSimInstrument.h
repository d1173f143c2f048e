#pragma once

// The instrument simulator inside the test process on a real pseudo-terminal, with the real
// catalogue of the application directory, for the tests that also look at what the simulator
// received and made.
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTTestDirs.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace wttest {

struct SimInstrument
{
    // A KMX8 answering on "<TMPDIR>/tty<name>", one cycle every cycleMs while streaming.
    explicit SimInstrument(const std::string& name, int cycleMs = 20)
    {
        ovk::KMXSimCore::Options o;
        o.cycleMs = cycleMs;
        Start(o, name, 38400);
    }

    // That model with that identity on "<TMPDIR>/tty<name>" at that speed.
    SimInstrument(const std::string& model, const std::string& name, long baud,
                  const std::string& serial = "12345", const std::string& firmware = "4.066")
    {
        ovk::KMXSimCore::Options o;
        o.model = model;
        o.serial = serial;
        o.firmware = firmware;
        o.cycleMs = 20;
        Start(o, name, baud);
    }
    SimInstrument(const std::string& model, const std::string& name) : SimInstrument(model, name, 38400) {}

    // The controller's configuration that finds this instrument at start-up.
    wxString Config() const
    {
        return "[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + wxString::FromUTF8(link) +
               "\nbaud=38400\n";
    }

    // Lets bytes in flight arrive, then starts a fresh transcript.
    void Quiet()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        core->ClearTranscript();
    }

    // What the instrument received, once it is `expected` or a second has passed (writes that
    // ask for no answer may still be on their way).
    std::string Received(const std::string& expected = std::string()) const
    {
        for (int i = 0; i < 100 && core->GetReceived() != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return core->GetReceived();
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::string link;

private:
    void Start(const ovk::KMXSimCore::Options& options, const std::string& name, long baud)
    {
        core = std::make_unique<ovk::KMXSimCore>(options);
        std::string error;
        EXPECT_TRUE(core->LoadCatalogue(AppDir() + "/dist/kmxcommands.db", &error)) << error;
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = TempDir() + "/tty" + name;
        EXPECT_TRUE(pty->Open(link, baud, &error)) << error;
    }
};

} // namespace wttest
