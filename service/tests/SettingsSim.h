#pragma once

// Shared by the settings tests: a simulated KMX8 on a real pseudo-terminal, a configuration
// device on it, a small catalogue file with five settings, and a window stand-in that keeps
// the events a transfer or a worker posts.
#include "instrument/drivers/KMXConfigDevice.h"
#include "instrument/OVKEvent.h"
#include "instrument/tests/SimLink.h"

#include <wx/app.h>
#include <wx/event.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace settingstest {

// KMX8 with the settings *IDN (read-only), DATE, TIME, AVER (a whole number) and UNIT (a
// text), transferred in that order, plus a measured value and a read-only-by-"r" row that
// are no settings, and SYNC, which the instrument answers but no list of settings takes ("r").
inline std::string MakeSettingsCatalogue(const std::string& name)
{
    const std::string path = wttest::TempDir() + "/" + name + "-" + std::to_string(::getpid()) + ".db";
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const char* sql =
        "CREATE TABLE KMX8 (shortname TEXT, scpiname TEXT, scriptname TEXT, type TEXT, suffix INTEGER,"
        " groups INTEGER, list TEXT, modes TEXT, unit TEXT, datatype TEXT, abstract TEXT, abstract_de TEXT,"
        " scriptsyntax TEXT, minfirmware REAL);"
        "INSERT INTO KMX8 VALUES ('UTRMS', ':MEAS:VOLT:TRMS', 'utrms', 'm', 3, 0, '(0:3999)', '0;1', 'V', 'float', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('AVER', ':SENS:AVER', 'aver', 'rw', 0, 0, '', '0;1;2;3;4', '', 'long', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('SYNC', ':SENS:SYNC', 'sync', 'r', 0, 0, '', '0;1;2;3;4', '', 'long', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('UNIT', ':SENS:UNIT', 'unit', 'wr', 0, 0, '', '0;2', '', 'string', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('TIME', ':SYST:TIME', 'time', 'rw', 0, 0, '', '0;1;2;3;4', '', 'time', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('*IDN', '*IDN', 'idn', 'c', 0, 0, '', '0;1;2;3;4', '', 'string', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('FLTR', ':SENS:FLTR', 'fltr', 'r', 0, 0, '', '0', '', 'long', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('SHEAD', ':SYST:SHEAD', 'shead', 'r', 0, 0, '', '0;1;2;3;4', '', 'string', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('IDNI', ':SYST:IDNI', 'idni', 'r', 8, 0, '', '0;1;2;3;4', '', 'string', '', '', '', 0);"
        "INSERT INTO KMX8 VALUES ('IDNU', ':SYST:IDNU', 'idnu', 'r', 8, 0, '', '0;1;2;3;4', '', 'string', '', '', '', 0);"
        "CREATE TABLE KMX8_init (groupid INTEGER, commandlist TEXT);"
        "INSERT INTO KMX8_init VALUES (0, '*IDN');"
        "INSERT INTO KMX8_init VALUES (1, 'TIME');"
        "INSERT INTO KMX8_init VALUES (2, 'AVER');";
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// Keeps every posted progress, message and end event, in order.
class EventLog : public wxEvtHandler
{
public:
    struct Entry
    {
        wxEventType type;
        int code;
        std::string text;
    };
    EventLog()
    {
        const auto keep = [this](ovk::OVKEvent& e) {
            entries.push_back({e.GetEventType(), e.GetCode(), e.GetMessage().utf8_string()});
        };
        Bind(OVKEVT_PROGRESS, keep);
        Bind(OVKEVT_MESSAGE, keep);
        Bind(OVKEVT_THREAD_END, keep);
        Bind(OVKEVT_THREAD_START, keep);
    }
    std::vector<Entry> Take()
    {
        // No event loop runs: the application object hands out what was queued.
        wxAppConsole* app = wxAppConsole::GetInstance();
        while (app && app->HasPendingEvents())
            app->ProcessPendingEvents();
        std::vector<Entry> out;
        out.swap(entries);
        return out;
    }
    static std::vector<Entry> Only(const std::vector<Entry>& all, wxEventType type)
    {
        std::vector<Entry> out;
        for (const Entry& e : all)
            if (e.type == type)
                out.push_back(e);
        return out;
    }
    std::vector<Entry> entries;
};

// A KMX8 simulator with the settings catalogue and a configuration device on it.
class SettingsSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A case that runs out a limit on purpose sets the short limits itself.
        ovk::KMXLinkLimits::Set(wttest::GenerousLimits());
        ovk::KMXSimCore::Options o;
        o.cycleMs = 5;
        core = std::make_unique<ovk::KMXSimCore>(o);
        catalogue = MakeSettingsCatalogue("settings-kmxcommands");
        ASSERT_TRUE(core->LoadCatalogue(catalogue));
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = wttest::TempDir() + "/ttySettings" + std::to_string(::getpid());
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        device = std::make_unique<ovk::KMXConfigDevice>(
            ovk::DeviceData("OVK,KMX8,12345,4.066", wxString::FromUTF8(link), 38400, ovk::KMX_IF_SERIAL));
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
    void Quiet()
    {
        wttest::Settle(*device, *core);
        core->ClearTranscript();
    }
    std::string Received()
    {
        wttest::SentBytesArrived(*device->GetIO(), *core);
        return wttest::WithoutMarks(core->GetReceived());
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::unique_ptr<ovk::KMXConfigDevice> device;
    std::string link;
    std::string catalogue;
    EventLog events;
};

} // namespace settingstest
