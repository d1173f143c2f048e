#pragma once

#include "core/WTWaveRequest.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace ovk {

class WTKMXBase;
class WTRecordFile;
class WTSamplingCapture;
class WTSamplingProgress;

// What the sampling dialog gave on OK.
struct WTSamplingAnswer
{
    std::vector<WTWaveRequest> waves;
    int measuringMode = 0; // 3 harmonics, 4 transients, 0 other
    int samples = 0;
};

// What the sampling run needs of the controller frame (GUI thread only). The frame answers
// with its windows; the tests with scripted answers.
class WTSamplingRunOwner
{
public:
    virtual ~WTSamplingRunOwner() = default;
    virtual WTKMXBase* GetDriver() = 0;
    // A busy window with the text; an empty text closes it.
    virtual void SetBusy(const wxString& text) = 0;
    virtual void WarningBox(const wxString& text) = 0;
    virtual void ErrorBox(const wxString& text) = 0;
    virtual void LogError(const wxString& text) = 0;
    virtual void LogMessage(const wxString& text) = 0;
    // The sampling dialog for the capture (its settings read): true on OK.
    virtual bool ShowSamplingDialog(WTSamplingCapture& capture, WTSamplingAnswer& answer) = 0;
    // The ".wts" to write; empty when none was chosen.
    virtual wxString AskSamplingFile() = 0;
    // The progress window the capture shows; may be null.
    virtual WTSamplingProgress* GetProgress() = 0;
    // The file becomes the controller's current recording (owned from now on).
    virtual void SetCurrentRecording(WTRecordFile* file) = 0;
    // Mode 4 with exactly these flags, then the plug-ins are stopped: the run control
    // finishes the file and offers it once every plug-in has acknowledged.
    virtual void EnterSamplingMode(int32_t flags) = 0;
};

// The sampling run of the "Sampling values" command: the instrument records its sampled
// waveforms, they come over into a ".wts" recording and, with a harmonic analysis chosen,
// their spectra go into a ".wth" beside it.
class WTSamplingRun
{
public:
    static constexpr int kValuesPerQuery = 4000;
    static constexpr int kRetries = 3;
    // The flags the controller keeps after a run that set a current recording.
    static constexpr int32_t kFlagsAfterRun = 0x10;

    explicit WTSamplingRun(WTSamplingRunOwner& owner);

    // 0 when a new current recording was set, -1 when nothing was (cancelled or failed).
    int Run();

    // The harmonics recording computed from a finished sampled one, at its path with the
    // extension "wth"; null with the reason when the analysis cannot be made (no file of
    // zeros is left standing for it).
    static WTRecordFile* CreateSpectrumRecording(WTRecordFile* sampled, wxString& error);

    // The memory positions to transfer for `samples` samples ending at the last recorded
    // position: the samples and the two before them, never before the first recorded one.
    static void TransferRange(int memoryStart, int memoryStop, int samples, int& first, int& last);

private:
    // The instrument back as it was before the run (memory released, measuring mode), then
    // the message.
    int Fail(const wxString& message, bool box);

    WTSamplingRunOwner& m_owner;
    WTKMXBase* m_driver = nullptr;
    bool m_recorded = false;
    int m_previousMode = -1;
};

} // namespace ovk
