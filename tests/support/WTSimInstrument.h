#pragma once

// The instrument simulator inside the test process on a pseudo-terminal, with the real
// catalogue, for end-to-end tests that also look at what the simulator received and made.
#include "tests/support/WTProgramRun.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wttest {

struct SimInstrument
{
    // A KMX8 answering on "<TMPDIR>/tty<name>", one cycle every cycleMs while streaming.
    explicit SimInstrument(const std::string& name, int cycleMs = 20)
    {
        ovk::KMXSimCore::Options o;
        o.cycleMs = cycleMs;
        core = std::make_unique<ovk::KMXSimCore>(o);
        EXPECT_TRUE(core->LoadCatalogue((Env("WT_APP_DIR") + "/dist/kmxcommands.db").utf8_string()));
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        const wxString tmp = Env("TMPDIR").empty() ? wxString("/tmp") : Env("TMPDIR");
        link = (tmp + "/tty" + wxString::FromUTF8(name)).utf8_string();
        std::string error;
        EXPECT_TRUE(pty->Open(link, 38400, &error)) << error;
    }

    // The controller's configuration that finds this instrument at start-up.
    wxString Config() const
    {
        return "[device/params]\nidn=OVK,KMX8,12345,4.066\ntype=0\nport=" + wxString::FromUTF8(link) +
               "\nbaud=38400\n";
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::string link;
};

} // namespace wttest
