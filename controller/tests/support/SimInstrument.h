#pragma once

// A simulated instrument on a real pseudo-terminal for the controller's tests, with the real
// catalogue of the application directory.
#include "instrument/tests/SimLink.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace ctrltest {

using linktest::TempDir;

inline std::string AppDir()
{
    const char* d = std::getenv("WT_APP_DIR");
    return d && *d ? d : ".";
}

struct SimInstrument
{
    SimInstrument(const std::string& model, const std::string& name, long baud = 38400,
                  const std::string& serial = "12345", const std::string& firmware = "4.066")
    {
        ovk::KMXSimCore::Options o;
        o.model = model;
        o.serial = serial;
        o.firmware = firmware;
        o.cycleMs = 20;
        core = std::make_unique<ovk::KMXSimCore>(o);
        std::string error;
        EXPECT_TRUE(core->LoadCatalogue(AppDir() + "/dist/kmxcommands.db", &error)) << error;
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = TempDir() + "/tty" + name;
        EXPECT_TRUE(pty->Open(link, baud, &error)) << error;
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
};

} // namespace ctrltest
