/*
 * Builds small recordings of known content through WTRecordFile, one function for each kind. Each
 * function creates a header from the requests, describes it with the same date, device and
 * comment, creates the file, appends the data and saves. Failures to create or save throw, so a
 * test stops at its fixture instead of comparing against a broken recording. The header text and
 * start time are repeated literally in the expected output of the export tests, so both must
 * change together.
 */
#include "RecordFixtures.h"

#include "core/WTRecordFile.h"
#include "core/WTSpectrumRecordHeader.h"
#include "core/WTWaveRecordHeader.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace wttest {

namespace {

void Describe(ovk::WTRecordHeaderBase* header)
{
    header->SetDate(kStartSeconds);
    header->SetDeviceIdn("KMX,KMX8,12345,1.20");
    header->SetComment("test run");
}

void Finish(ovk::WTRecordFile& file, const std::string& path)
{
    if (!file.Save())
        throw std::runtime_error("cannot save the fixture " + path);
}

} // namespace

void UseUtc()
{
    // tzset makes the C library take up the new TZ value; call this before any local time is
    // formatted.
    setenv("TZ", "UTC", 1);
    tzset();
}

std::string MakeValuesRecording(const std::string& path, int rows, std::int64_t firstStampMs)
{
    using ovk::WTRequest;
    const ovk::KMXModeSet all = ovk::KMXModeSet::FromMask(ovk::KMXModeSet::AllModes);
    std::vector<WTRequest> requests(4);
    requests[0].Set("DATE_MS", "*TST? 20", all, 6, "", -1, -1, -1);
    requests[1].Set("TIME_MS", "*TST? 21", all, 7, "", -1, -1, -1);
    requests[2].Set("U", "UTRMS?", all, 2, "V", 1, -1, -1);
    // The last two arguments span indexes 0 to 1, so this one request yields two columns and four
    // requests give five.
    requests[3].Set("I", "ILIST?", all, 2, "A", -1, 0, 1);
    auto* header = ovk::WTRecordFile::CreateHeader(requests);
    Describe(header);
    ovk::WTRecordFile file(ovk::WTRecordFile::TypeValues, header);
    if (!file.Create(path))
        throw std::runtime_error("cannot create the fixture " + path);
    // Zero stands for the default start, so a recording cannot be asked to begin at stamp 0.
    const std::int64_t start = firstStampMs ? firstStampMs : kStartSeconds * 1000;
    for (int i = 0; i < rows; ++i)
    {
        const std::int64_t stamp = start + 100 * i;
        std::int32_t seconds = 0, ms = 0;
        // The date and time columns come from the row's own stamp, so they rise together with it.
        ovk::WTRecordFile::ComputeTimeColumns(stamp, seconds, ms);
        // One value per column, in request order: row 2 holds 232.456789, 3.5 and 1.5 after its
        // two time columns.
        file.AppendRow(stamp, {double(seconds), double(ms), 230.456789 + i, 1.5 + i, -0.5 + i});
    }
    Finish(file, path);
    return path;
}

std::string MakeWaveRecording(const std::string& path, const ovk::WTWaveformParams& params,
                              const std::vector<ovk::WTWaveRequest>& requests,
                              const std::vector<std::vector<float>>& columns)
{
    auto* header = static_cast<ovk::WTWaveRecordHeader*>(ovk::WTRecordFile::CreateWaveHeader(requests));
    Describe(header);
    header->SetWaveformParams(params);
    ovk::WTRecordFile file(ovk::WTRecordFile::TypeWaveform, header);
    // Empty columns skip the append and leave a recording without rows, which the tests of empty
    // exports rely on. The start is passed in microseconds here, whereas values rows take
    // milliseconds.
    if (!file.Create(path) || (!columns.empty() && !file.AppendSamples(kStartSeconds * 1000000, columns)))
        throw std::runtime_error("cannot create the fixture " + path);
    Finish(file, path);
    return path;
}

std::string MakeSpectrumRecording(const std::string& path,
                                  const std::vector<ovk::WTHarmRequest>& requests,
                                  const std::vector<std::vector<float>>& columns)
{
    auto* header = static_cast<ovk::WTSpectrumRecordHeader*>(ovk::WTRecordFile::CreateSpectrumHeader(requests));
    Describe(header);
    ovk::WTRecordFile file(ovk::WTRecordFile::TypeSpectrum, header);
    // As for waveforms, empty columns give a saved recording with no lines.
    if (!file.Create(path) || (!columns.empty() && !file.AppendSamples(kStartSeconds * 1000000, columns)))
        throw std::runtime_error("cannot create the fixture " + path);
    Finish(file, path);
    return path;
}

} // namespace wttest
