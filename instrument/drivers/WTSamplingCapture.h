#pragma once

#include "core/WTWaveRequest.h"
#include "core/WTWaveformParams.h"

#include <wx/string.h>

#include <vector>

namespace ovk {

class WTKMXBase;
class WTRecordFile;

// What the capture shows while the instrument records and while the values come over: a
// progress window that can be aborted and the question whether to abort. The controller
// gives it a progress dialog; without one nothing is shown and nothing aborts.
class WTSamplingProgress
{
public:
    virtual ~WTSamplingProgress() = default;
    virtual void Start(const wxString& title, const wxString& message, int maximum, bool hideAtEnd) = 0;
    // False when the user asked to abort since the last update.
    virtual bool Update(int value) = 0;
    // True when the user confirms the abort; false resumes the progress.
    virtual bool ConfirmAbort(const wxString& question, const wxString& title) = 0;
    virtual void Close() = 0;
};

// Waits of the capture in milliseconds; tests install shorter ones.
struct WTSamplingLimits
{
    // The instrument needs this long after its memory was restarted before the pointers
    // mean anything.
    static constexpr int kRestartSettleMs = 1000;
    // Between two looks at the memory pointers while the instrument records.
    static constexpr int kPollMs = 50;
    int restartSettleMs = kRestartSettleMs;
    int pollMs = kPollMs;

    static WTSamplingLimits Get();
    static void Set(const WTSamplingLimits& limits);
    static void Restore();
};

// The controller's side of the instrument's sampling memory: reads the sampling settings,
// lets the instrument record a number of values and transfers them channel by channel, part
// by part, into a sampled-waveform recording.
class WTSamplingCapture
{
public:
    // Results of Record and Transfer besides 0.
    static constexpr int kFailed = -1;
    static constexpr int kAborted = -2;
    // More memory positions in one query than the instrument answers (and a buffer holds).
    static constexpr int kMaxValuesPerQuery = 100000;

    // The driver is not owned; progress may be null.
    WTSamplingCapture(WTKMXBase* driver, WTSamplingProgress* progress);

    const std::vector<WTWaveRequest>& GetSelection() const { return m_selection; }
    void SetSelection(const std::vector<WTWaveRequest>& requests) { m_selection = requests; }
    const WTWaveformParams& GetWaveformParams() const { return m_settings; }
    WTWaveformParams& GetWaveformParams() { return m_settings; }
    WTKMXBase* GetDriver() const { return m_driver; }

    // 0, or -1 at the first query that failed (the settings read before keep their values).
    int ReadSettings();
    // Latches and reads the memory pointers; false when a query failed (the failed one and
    // those after it keep their old values).
    bool ReadMemoryPointers();
    // Lets the instrument record at least count values and freezes its memory. -1 when the
    // user confirmed the abort, the memory restarted too often, or the instrument stopped
    // answering.
    int Record(long count);
    // Transfers memory positions first..last of every request of the selection, per query
    // values at a time, each query tried 1 + retries times; every part is appended to the
    // file when one is given. 0, -1 (empty selection, a part that failed, a file that could
    // not be written) or -2 (aborted by the user); the parts appended so far stay.
    int Transfer(int first, int last, int perQuery, int retries, WTRecordFile* file);
    // True when the request is a power whose current and voltage of the same channel are in
    // the selection (their positions given back): its values are their product.
    bool FindChannelPair(const WTWaveRequest& request, int& current, int& voltage) const;
    // Why the last ReadSettings, Record or Transfer failed (translated), or empty.
    const wxString& GetLastError() const { return m_error; }

private:
    bool IsKMX8() const;
    int Fail(const wxString& why);
    bool FetchPart(const wxString& query, int count, int retries, std::vector<float>& out);

    WTKMXBase* m_driver;
    WTSamplingProgress* m_progress;
    std::vector<WTWaveRequest> m_selection;
    WTWaveformParams m_settings;
    wxString m_error;
};

} // namespace ovk
