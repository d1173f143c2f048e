/*
 * Takes sampled waveforms from the instrument into a recording and, when harmonic requests were
 * chosen, derives a second recording from it. Run drives the sequence through the owner: settings,
 * dialog, file name, recording in the instrument, transfer, then the optional spectrum. The
 * members m_previousMode and m_recorded note what has been changed on the instrument, and Fail
 * reads them to undo just that much, so they must be kept in step with the commands sent.
 * Ownership of the finished file passes to the owner before the sampling mode is entered.
 */
#include "controller/core/WTSamplingRun.h"

#include "core/WTFileExtension.h"
#include "core/WTRecordFile.h"
#include "core/WTSpectrumRecordHeader.h"
#include "core/WTWaveRecordHeader.h"
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/drivers/WTSamplingCapture.h"
#include "recording/WTSpectrumAnalyzer.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <unistd.h>

namespace ovk {

namespace {

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

WTSamplingRun::WTSamplingRun(WTSamplingRunOwner& owner)
    : m_owner(owner)
{
}

// Both ends are inclusive. With memory 0 to 9999 and 4000 samples, first is 5998 and last 9999,
// which is 4002 positions. With memory 0 to 2999 the wanted start is -1002, so first becomes 0.
// The subtraction is done in 64 bits so that it cannot overflow an int.
void WTSamplingRun::TransferRange(int memoryStart, int memoryStop, int samples, int& first, int& last)
{
    // N + 2 positions up to the last one, as far as the memory holds them: Record only
    // promises N recorded values, and a position before the first one was never recorded.
    last = memoryStop;
    const int64_t wanted = int64_t(memoryStop) - int64_t(samples) - 1;
    first = int(std::max<int64_t>(wanted, memoryStart));
}

// Returns -1 in every case, so that Run can leave with its result directly. An empty message ends
// the run quietly, as after a cancelled dialog; otherwise `box` chooses between an error box and
// the log. The instrument is put back before the message goes out.
int WTSamplingRun::Fail(const wxString& message, bool box)
{
    if (m_driver) {
        if (m_recorded)
            m_driver->SendCommand("FRZ OFF");
        // -1 means that the earlier mode is not known, and then no mode command is sent.
        if (m_previousMode >= 0)
            m_driver->SendCommand(wxString::Format("MODE %i", m_previousMode));
    }
    if (!message.empty()) {
        if (box)
            m_owner.ErrorBox(message);
        else
            m_owner.LogError(message);
    }
    return -1;
}

int WTSamplingRun::Run()
{
    m_driver = m_owner.GetDriver();
    m_recorded = false;
    m_previousMode = -1;
    if (!m_driver)
        return -1;
    WTSamplingCapture capture(m_driver, m_owner.GetProgress());
    m_owner.SetBusy(_("Updating KMX status..."));
    const int settings = capture.ReadSettings();
    // The mode the instrument measured in, to put back when the run goes no further.
    KMXMeasuringMode mode;
    // Must come before MODE 0 below, which overwrites the mode. When the settings could not be
    // read, the mode is not queried and stays at -1, so Fail sends the instrument nothing.
    if (settings == 0 && m_driver->QueryMode(mode) && mode.IsValid())
        m_previousMode = mode.GetNumber();
    m_owner.SetBusy(wxString());
    if (settings != 0)
        return Fail(capture.GetLastError(), true);
    m_driver->SendCommand("MODE 0");

    const wxString model = m_driver->GetDeviceData().GetModel();
    for (int c : m_driver->GetPowerChannels()) {
        int currentAuto = 0, voltageAuto = 0;
        if (m_driver->QueryInt(wxString::Format("IAM%i?", c), currentAuto) != 0 ||
            m_driver->QueryInt(wxString::Format("UAM%i?", c), voltageAuto) != 0)
            return Fail(wxString(), false);
        // One channel with either auto-range on is enough; the loop ends after it, so the warning
        // comes at most once.
        if (currentAuto != 1 && voltageAuto != 1)
            continue;
        m_driver->SendCommand("LEN");
        m_owner.WarningBox(_("You have auto-range enabled for some channels.\nIt is strongly recommended to turn "
                             "auto-range off for the recording of sampling values,\nbecause every change of the range "
                             "will clear the sampling value memory."));
        break;
    }

    WTSamplingAnswer answer;
    // OK with no waveform selected counts as a cancel.
    if (!m_owner.ShowSamplingDialog(capture, answer) || answer.waves.empty())
        return Fail(wxString(), false);
    capture.SetSelection(answer.waves);
    // Only answer 4 changes the mode again, and not on a KMX8; in the other cases the instrument
    // stays in mode 0.
    if (answer.measuringMode == 4 && model != "KMX8")
        m_driver->SendCommand("MODE 4");

    // A bare name would be written as a plain recording and read back as measured values.
    const wxString path = WTWithDefaultExtension(m_owner.AskSamplingFile(), "wts");
    if (path.empty())
        return Fail(wxString(), false);

    m_recorded = true; // from here the memory may be frozen
    if (capture.Record(answer.samples) < 0)
        return Fail(_("Could not record enough sampling values. Transfer aborted."), true);

    int first = 0, last = 0;
    const WTWaveformParams& params = capture.GetWaveformParams();
    TransferRange(params.memorystart, params.memorystop, answer.samples, first, last);
    // The header names the positions the columns hold, not the dialog's open range.
    std::vector<WTWaveRequest> selection = capture.GetSelection();
    for (WTWaveRequest& r : selection) {
        r.startidx = first;
        r.endidx = last;
    }
    capture.SetSelection(selection);
    auto* header = static_cast<WTWaveRecordHeader*>(WTRecordFile::CreateWaveHeader(selection));
    header->SetDeviceIdn(m_driver->GetDeviceData().GetIdnString());
    header->SetWaveformParams(capture.GetWaveformParams());
    auto sampled = std::make_unique<WTRecordFile>(WTRecordFile::TypeWaveform, header);
    if (!sampled->Create(path))
        return Fail(wxString::Format(_("Failed to start record mode. File '%s' could not be used for writing!"), path),
                    false);
    header->SetDate(NowSeconds());

    // The memory is released before the result is looked at, so success and failure both unfreeze
    // it. Clearing m_recorded keeps Fail from sending FRZ OFF a second time.
    const int transferred = capture.Transfer(first, last, kValuesPerQuery, kRetries, sampled.get());
    m_driver->SendCommand("FRZ OFF");
    m_recorded = false;
    if (transferred != 0) {
        if (!capture.GetLastError().empty())
            m_owner.LogError(capture.GetLastError());
        return Fail(_("Error while transferring sampling values."), true);
    }
    m_owner.LogMessage(_("Transfer of sampling values successfully completed."));

    WTRecordFile* current = nullptr;
    // The samples are saved here only when a spectrum follows, because their object is dropped
    // once the spectrum replaces it as the current recording. A failed save is logged and the
    // analysis still runs on the object.
    if (!params.spectrumrequests.empty()) {
        if (!sampled->Save())
            m_owner.LogError(wxString::Format(_("An error occured while saving the record to '%s'"), path));
        else
            m_owner.LogMessage(wxString::Format(_("Your record was saved to '%s'"), path));
        m_owner.SetBusy(_("Computing spectrum for harmonic or frequency analysis..."));
        wxString error;
        current = CreateSpectrumRecording(sampled.get(), error);
        m_owner.SetBusy(wxString());
        if (current) {
            sampled.reset();
        } else {
            // The samples are still worth viewing: they stay the current recording.
            m_owner.LogError(error);
            current = sampled.release();
        }
    } else {
        current = sampled.release();
    }
    // `current` is never null here. The measuring mode from before the run is not restored on this
    // path; only Fail does that.
    m_owner.SetCurrentRecording(current);
    m_owner.EnterSamplingMode(kFlagsAfterRun);
    return 0;
}

WTRecordFile* WTSamplingRun::CreateSpectrumRecording(WTRecordFile* sampled, wxString& error)
{
    auto* wave = sampled ? dynamic_cast<WTWaveRecordHeader*>(sampled->GetHeader()) : nullptr;
    if (!wave) {
        error = _("The recording holds no sampled values to analyse.");
        return nullptr;
    }
    const WTWaveformParams& params = wave->GetWaveformParams();
    const std::vector<WTHarmRequest>& requests = params.spectrumrequests;
    wxFileName name(sampled->GetPath());
    name.SetExt("wth");
    const wxString path = name.GetFullPath();
    try {
        // A negative row count is raised to 0 first, since the conversion to unsigned would turn
        // -1 into a huge count.
        std::unique_ptr<WTSpectrumAnalyzer> analyzer =
            WTSpectrumAnalyzer::Create(unsigned(std::max(0, sampled->GetRowCount())), sampled, error);
        if (!analyzer)
            return nullptr;
        if (!analyzer->IsOk()) {
            // The analyser tells why through the result of a computation.
            std::vector<float> probe;
            analyzer->Compute(WTHarmRequest('F', 'F', 0), probe);
            error = analyzer->GetError();
            if (error.empty())
                error = _("The sampled recording cannot be analysed.");
            return nullptr;
        }
        const unsigned lines = analyzer->GetNumberOfLines();
        // One column per request, each `lines` long and filled with zeros beforehand, which is
        // what an unsupported request leaves in the file.
        std::vector<std::vector<float>> columns(requests.size(), std::vector<float>(lines, 0.0f));
        for (size_t k = 0; k < requests.size(); ++k) {
            const int rc = analyzer->Compute(requests[k], columns[k]);
            // A combination the analysis has no result for stays a column of zeros, as the
            // caller asked for it; anything else means the recording cannot give results.
            if (rc != 0 && rc != WTSpectrumAnalyzer::kUnsupported) {
                error = analyzer->GetError();
                return nullptr;
            }
        }
        // The file is created only after every column has been computed, so a failed analysis
        // leaves no new file behind.
        auto* header = static_cast<WTSpectrumRecordHeader*>(WTRecordFile::CreateSpectrumHeader(requests));
        header->SetDeviceIdn(wave->GetDeviceIdn());
        // The header keeps the date of the sampled recording, while the row below carries the time
        // of the analysis.
        header->SetDate(wave->GetDate());
        header->SetComment(wave->GetComment());
        header->SetWaveformParams(params);
        auto spectrum = std::make_unique<WTRecordFile>(WTRecordFile::TypeSpectrum, header);
        if (!spectrum->Create(path)) {
            error = wxString::Format(_("Failed to start record mode. File '%s' could not be used for writing!"), path);
            return nullptr;
        }
        // The row time is in microseconds but only to the whole second: 1700000000 s becomes
        // 1700000000000000, which needs the 64-bit type.
        if (!spectrum->AppendSamples(NowSeconds() * 1000000, columns) || !spectrum->Flush()) {
            error = wxString::Format(_("An error occured while saving the record to '%s'"), path);
            // The object goes first, so that its destructor cannot touch the file after it has
            // been removed.
            spectrum.reset();
            ::unlink(path.fn_str());
            return nullptr;
        }
        // The caller owns the returned recording.
        return spectrum.release();
    } catch (const std::bad_alloc&) {
        // Must stand before the handler for std::exception, the base class of bad_alloc, which
        // would otherwise catch it first.
        error = _("Not enough memory for the harmonic analysis.");
    } catch (const std::exception& e) {
        error = wxString::Format(_("The harmonic analysis failed: %s"), wxString::FromUTF8(e.what()));
    }
    return nullptr;
}

} // namespace ovk
