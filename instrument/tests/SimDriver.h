#pragma once

// A model driver on a simulated instrument of its model over a real pseudo-terminal, in the
// short command set with binary answers as the controller works; shared by the sampling
// tests of the capture, the set-up, the run and the dialog.
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/drivers/WTSamplingCapture.h"
#include "instrument/tests/SimLink.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace wttest {

inline std::string FullCataloguePath()
{
    const char* app = std::getenv("WT_APP_DIR");
    return std::string(app ? app : "build/app") + "/dist/kmxcommands.db";
}

struct SimDriver
{
    using Lines = std::vector<std::string>;

    ~SimDriver() { Stop(); }

    // A fresh instrument; its sampling memory runs on `clock` (seconds) and the capture's
    // waits are off.
    void Start(const std::string& model, const std::string& tag)
    {
        Stop();
        ovk::KMXLinkLimits::Set(GenerousLimits());
        ovk::WTSamplingLimits l;
        l.restartSettleMs = 0;
        l.pollMs = 0;
        ovk::WTSamplingLimits::Set(l);
        ovk::KMXSimCore::Options o;
        o.model = model;
        o.cycleMs = 5;
        core = std::make_unique<ovk::KMXSimCore>(o);
        std::string error;
        ASSERT_TRUE(core->LoadCatalogue(FullCataloguePath(), &error)) << error;
        core->SetSamplingClock([this] { return clock.load(); });
        pty = std::make_unique<ovk::KMXSimPty>(*core);
        link = TempDir() + "/ttyKMX" + tag + std::to_string(::getpid());
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
        driver = ovk::WTKMXBase::Create(
            ovk::DeviceData(wxString::Format("OVK,%s,12345,4.066", model), link, 38400, ovk::KMX_IF_SERIAL));
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->Open(), 0) << driver->GetLastError();
        ASSERT_GE(driver->SetLanguage(1), 0);
        ASSERT_GE(driver->SendCommand("FRMT 1"), 0);
        Quiet();
    }

    void Stop()
    {
        driver.reset();
        pty.reset();
        core.reset();
        ovk::KMXLinkLimits::Restore();
        ovk::WTSamplingLimits::Restore();
    }

    // Waits until nothing is in flight on the terminal, then starts a fresh transcript.
    void Quiet()
    {
        Settle(*driver, *core);
        core->ClearTranscript();
    }

    // What the instrument received since the last Quiet, one entry per line.
    Lines Received() const
    {
        SentBytesArrived(*driver->GetIO(), *core);
        Lines lines;
        std::string cur;
        for (char c : WithoutMarks(core->GetReceived())) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        return lines;
    }

    std::unique_ptr<ovk::KMXSimCore> core;
    std::unique_ptr<ovk::KMXSimPty> pty;
    std::unique_ptr<ovk::WTKMXBase> driver;
    std::atomic<double> clock{100.0};
    std::string link;
};

} // namespace wttest
