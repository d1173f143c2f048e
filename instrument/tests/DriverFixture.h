#pragma once

#include "instrument/drivers/WTKMXBase.h"
#include "instrument/tests/ScriptedIO.h"

#include <memory>

namespace wttest {

// A model driver on a scripted link, opened as an instrument that identified as `model`.
struct ScriptedDriver
{
    explicit ScriptedDriver(const char* model)
    {
        ovk::DeviceData d(wxString::Format("OVK,%s,1234,2.10", model), wxString(), -1, ovk::KMX_IF_EXTERNAL);
        driver = ovk::WTKMXBase::Create(d);
        if (driver) {
            driver->SetExternalIO(&io);
            driver->Open();
            driver->SetLanguage(1);
            io.ClearTranscript();
        }
    }
    ovk::WTKMXBase* operator->() { return driver.get(); }

    ScriptedIO io;
    std::unique_ptr<ovk::WTKMXBase> driver;
};

} // namespace wttest
