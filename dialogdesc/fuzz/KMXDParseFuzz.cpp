// libFuzzer target for the description parser (built with clang; see dialogdesc/CMakeLists.txt).
#include "dialogdesc/fuzz/KMXDFuzzInput.h"

#include <wx/init.h>
#include <wx/log.h>

namespace {

// Descriptions that fail log several lines each; the fuzzer only cares about crashes.
class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    delete wxLog::SetActiveTarget(new SilentLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KMXDFuzzInput(data, size);
    return 0;
}
