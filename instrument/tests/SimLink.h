#pragma once

// Shared by the link tests: a simulator on a real pseudo-terminal, short link time limits,
// and a tiny catalogue file standing in for dist/kmxcommands.db.
#include "instrument/KMXDevice.h"
#include "instrument/KMXLinkLimits.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <unistd.h>

namespace linktest {

inline std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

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

// One simulated KMX8 on a pseudo-terminal and a connection to it.
class SimLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ovk::KMXLinkLimits::Set(ShortLimits());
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
    // Lets bytes still in flight on the terminal arrive, then starts a fresh transcript.
    void Quiet()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        device->FlushInput();
        core->ClearTranscript();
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

} // namespace linktest
