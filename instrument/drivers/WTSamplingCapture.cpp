/*
 * Runs the sampling memory of an instrument from the controller's side in three steps:
 * ReadSettings fills the waveform parameters, Record restarts the memory and polls its pointers
 * until enough values are in, and Transfer fetches a range for the selected requests. Transfer
 * works part by part: it fetches a buffer per request, fills in powers as products of current and
 * voltage, and appends the part to the file. Failures leave their reason in m_error. The waits
 * come from process-wide limits guarded by a mutex.
 */
#include "instrument/drivers/WTSamplingCapture.h"

#include "core/WTRecordFile.h"
#include "instrument/drivers/WTKMXBase.h"

#include <wx/intl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace ovk {

namespace {

// Guards g_limits. Get hands out a copy, so a recording keeps the waits it started with even if
// they are replaced meanwhile.
std::mutex g_limitsMutex;
WTSamplingLimits g_limits;

void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t NowStampMicros()
{
    // Seconds since 1970 as the stamp of a part: the rows of one part count on from it.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Cut to whole seconds before scaling: 5.9 seconds become 5000000.
    return int64_t(std::chrono::duration_cast<std::chrono::seconds>(now).count()) * 1000000;
}

// Closes the progress window on every way out of a transfer or recording.
class ProgressScope
{
public:
    ProgressScope(WTSamplingProgress* p, const wxString& title, const wxString& message, int maximum,
                  bool hideAtEnd)
        : m_progress(p)
    {
        if (m_progress)
            m_progress->Start(title, message, maximum, hideAtEnd);
    }
    ~ProgressScope()
    {
        if (m_progress)
            m_progress->Close();
    }
    // False when the user confirmed an abort.
    bool Continue(int value, const wxString& question, const wxString& title)
    {
        // A refused update does not end the work yet: the user is asked, and declining the abort
        // continues. Without a progress window this is always true.
        if (!m_progress || m_progress->Update(value))
            return true;
        return !m_progress->ConfirmAbort(question, title);
    }

private:
    WTSamplingProgress* m_progress;
};

} // namespace

WTSamplingLimits WTSamplingLimits::Get()
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

void WTSamplingLimits::Set(const WTSamplingLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

void WTSamplingLimits::Restore()
{
    // Goes through Set and takes no lock of its own, because std::mutex must not be locked twice
    // by one thread.
    Set(WTSamplingLimits());
}

WTSamplingCapture::WTSamplingCapture(WTKMXBase* driver, WTSamplingProgress* progress)
    : m_driver(driver)
    , m_progress(progress)
{
}

bool WTSamplingCapture::IsKMX8() const
{
    return m_driver && m_driver->GetDeviceData().GetModel() == "KMX8";
}

// Stores the reason and returns the failure code, so a caller can leave with a single return
// statement.
int WTSamplingCapture::Fail(const wxString& why)
{
    m_error = why;
    return kFailed;
}

// Stores each value as soon as it is read, so after a failure the settings can mix new and old
// ones. The channel lists are requested under "FRMT 0"; "FRMT 1" has to be sent before the first
// QueryInt or QueryFloat, since these expect binary answers.
int WTSamplingCapture::ReadSettings()
{
    m_error.clear();
    if (!m_driver)
        return Fail(_("No instrument is connected."));
    m_driver->SetLanguage(1);
    m_driver->SendCommand("FRMT 0");
    m_settings.physicalchannels.clear();
    m_settings.linkedchannels.clear();
    for (int c : m_driver->GetPowerChannels())
        m_settings.physicalchannels.push_back(uint32_t(c));
    for (int c : m_driver->GetCalculatedChannels())
        m_settings.linkedchannels.push_back(uint32_t(c));
    m_driver->SendCommand("FRMT 1");
    auto failed = [this](const wxString& query) {
        return Fail(wxString::Format(_("The instrument did not answer \"%s\"."), query));
    };
    int memory = 0;
    if (m_driver->QueryInt("GMEM?", memory) != 0)
        return failed("GMEM?");
    m_settings.memorysize = memory;
    m_driver->SendCommand("INIM");
    m_settings.basefrequencies.clear();
    for (uint32_t c : m_settings.physicalchannels) {
        float f = 0;
        const wxString q = wxString::Format("FREQ%i?", int(c));
        if (m_driver->QueryFloat(q, f) != 0)
            return failed(q);
        // Kept in step with physicalchannels: entry k is the frequency of channel entry k.
        m_settings.basefrequencies.push_back(f);
    }
    m_settings.groupfilters.clear();
    const unsigned groups = m_driver->GetFilterGroupCount();
    if (groups > 0) {
        for (unsigned j = 0; j < groups; ++j) {
            int filter = 0;
            const wxString q = wxString::Format("FILT? %i", int(j));
            if (m_driver->QueryInt(q, filter) != 0)
                return failed(q);
            m_settings.groupfilters.push_back(filter);
        }
    }
    if (!ReadMemoryPointers())
        return Fail(_("The instrument did not report its memory pointers."));
    if (IsKMX8()) {
        int sync = 0;
        if (m_driver->QueryInt("SYNC?", sync) != 0)
            return failed("SYNC?");
        // Integer division folds two neighbouring answers into one: 2 and 3 both give 1.
        m_settings.syncchannel = sync / 2;
    } else {
        m_settings.syncchannel = 1;
    }
    float rate = 0;
    if (m_driver->QueryFloat("GFRQ?", rate) != 0)
        return failed("GFRQ?");
    m_settings.recordrate = rate;
    // The time base is read with a different command per model, and the error text names the one
    // that was sent.
    const wxString base = IsKMX8() ? "GBAS?" : "GMUL?";
    float timebase = 0;
    if (m_driver->QueryFloat(base, timebase) != 0)
        return failed(base);
    m_settings.timebase = timebase;
    return 0;
}

// "SACT" has to come first: it latches the pointers, so that the three queries after it describe
// the same moment although the instrument may still be recording.
bool WTSamplingCapture::ReadMemoryPointers()
{
    if (!m_driver || m_driver->SendCommand("SACT") < 0)
        return false;
    int first = 0, last = 0, trigger = 0;
    if (m_driver->QueryInt("SBTR?", first) != 0)
        return false;
    // The KMX8 answers how many values lie before its trigger point.
    m_settings.memorystart = IsKMX8() ? -first : first;
    if (m_driver->QueryInt("SATR?", last) != 0)
        return false;
    m_settings.memorystop = last;
    if (m_driver->QueryInt("SCTT?", trigger) != 0)
        return false;
    m_settings.triggertime = trigger;
    return true;
}

// Restarts the memory, waits for it to settle, then polls until the count is reached and freezes
// the result. A memory found frozen is accepted whatever count was asked for. A confirmed abort
// returns kFailed here, unlike in Transfer.
int WTSamplingCapture::Record(long count)
{
    m_error.clear();
    if (!m_driver)
        return Fail(_("No instrument is connected."));
    int frozen = 0;
    if (m_driver->QueryInt("FRZ?", frozen) != 0)
        return Fail(_("The instrument did not answer \"FRZ?\"."));
    if (frozen == 1) {
        // The memory already holds a frozen recording: take it as it is.
        if (!ReadMemoryPointers())
            return Fail(_("The instrument did not report its memory pointers."));
        return 0;
    }
    if (m_driver->SendCommand("FRZ ON") < 0 || m_driver->SendCommand("FRZ OFF") < 0)
        return Fail(_("The instrument did not take \"FRZ\"."));
    const WTSamplingLimits limits = WTSamplingLimits::Get();
    // Without this wait the first look could count values from before the restart and end the loop
    // too early.
    Pause(limits.restartSettleMs);

    const int maximum = int(std::clamp<long>(count, 0, INT32_MAX));
    ProgressScope progress(m_progress, _("Recording sampling values..."),
                           _("Number of recorded values in KMX memory:"), maximum, true);
    uint32_t recorded = 0;
    int falls = 0;
    const uint32_t wanted = uint32_t(std::max<long>(0, std::min<long>(count, UINT32_MAX)));
    bool first = true;
    // A count of zero or less skips the loop and freezes the memory straight away.
    while (recorded < wanted) {
        if (!first)
            Pause(limits.pollMs);
        first = false;
        // The count can overshoot the request between two looks, so it is capped to the range of
        // the progress window.
        if (!progress.Continue(int(std::min<uint32_t>(recorded, uint32_t(maximum))),
                               _("Do you really want to abort the recording of sampling values?"),
                               _("Abort recording?")))
            return Fail(_("The recording of sampling values was aborted."));
        // A vanished instrument would otherwise keep this loop waiting for ever.
        if (!ReadMemoryPointers())
            return Fail(_("The instrument did not report its memory pointers."));
        // Both ends are included: a start of -500 and a stop of 1499 make 2000 values. Unsigned
        // arithmetic gives the right count for a negative start without signed overflow.
        const uint32_t now = uint32_t(m_settings.memorystop) - uint32_t(m_settings.memorystart) + 1u;
        // A shrinking count means that the memory started over. Falls add up over the whole
        // recording: five are tolerated, the sixth ends it.
        if (now < recorded && ++falls > 5)
            return Fail(_("The instrument restarted its sampling memory too often."));
        recorded = now;
    }
    if (m_progress)
        m_progress->Update(maximum);
    m_driver->SendCommand("FRZ ON");
    // Values may have arrived between the last look and the freeze, so the pointers are read again
    // to match the frozen memory.
    if (!ReadMemoryPointers())
        return Fail(_("The instrument did not report its memory pointers."));
    return 0;
}

// Any type letter except i and u, in either case, is treated as a product. If the selection holds
// the same current or voltage twice for the channel, the later position wins. The outputs are
// written only when both are found.
bool WTSamplingCapture::FindChannelPair(const WTWaveRequest& request, int& current, int& voltage) const
{
    const char kind = char(std::tolower(static_cast<unsigned char>(request.type)));
    if (kind == 'i' || kind == 'u')
        return false;
    int c = -1, v = -1;
    for (size_t k = 0; k < m_selection.size(); ++k) {
        const WTWaveRequest& r = m_selection[k];
        if (r.channel != request.channel)
            continue;
        const char t = char(std::tolower(static_cast<unsigned char>(r.type)));
        if (t == 'i')
            c = int(k);
        else if (t == 'u')
            v = int(k);
    }
    if (c < 0 || v < 0)
        return false;
    current = c;
    voltage = v;
    return true;
}

// Makes up to 1 + retries attempts, and a failed write uses one up as well. The output is not
// touched until a complete block has arrived.
bool WTSamplingCapture::FetchPart(const wxString& query, int count, int retries, std::vector<float>& out)
{
    const size_t bytes = size_t(count) * 4;
    std::vector<unsigned char> data;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (m_driver->Write(query) < 0)
            continue;
        data.clear();
        // Only a block of exactly the values asked for counts: a short one is a failure of
        // its own, never a part with fewer rows.
        if (m_driver->ReadBlock(data, bytes) == int(bytes) && data.size() == bytes) {
            out.resize(size_t(count));
            for (int k = 0; k < count; ++k) {
                const unsigned char* p = data.data() + size_t(k) * 4;
                // Four bytes, low byte first, are joined and copied as a bit pattern, just as
                // QueryFloat does for a single value.
                const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[3]) << 24;
                std::memcpy(&out[size_t(k)], &u, 4);
            }
            return true;
        }
    }
    return false;
}

int WTSamplingCapture::Transfer(int first, int last, int perQuery, int retries, WTRecordFile* file)
{
    m_error.clear();
    if (m_selection.empty())
        return Fail(_("No sampling values were selected."));
    if (!m_driver)
        return Fail(_("No instrument is connected."));
    if (perQuery <= 0 || perQuery > kMaxValuesPerQuery || last < first)
        return Fail(_("The range of sampling values to transfer is empty."));
    // Counted in 64 bits, since the distance between two int positions can exceed an int.
    const int64_t values = int64_t(last) - int64_t(first) + 1;
    // Rounds up so that a remainder gets its own part: 250 values at 100 per query make 3 parts.
    const int64_t parts64 = (values + perQuery - 1) / perQuery;
    const int parts = int(std::min<int64_t>(parts64, INT32_MAX));

    ProgressScope progress(m_progress, _("Fetching sampling values..."), _("transferring"), parts, false);
    m_driver->SetLanguage(1);
    m_driver->SendCommand("FRMT 1");
    // Writes the range into the stored selection, so GetSelection shows it afterwards too.
    for (WTWaveRequest& r : m_selection) {
        r.startidx = first;
        r.endidx = last;
    }
    std::vector<std::vector<float>> buffers(m_selection.size());
    for (int p = 0; p < parts; ++p) {
        // Fetches all measured requests of the part before any product is formed, because a power
        // may stand in the selection ahead of its current or voltage.
        for (size_t k = 0; k < m_selection.size(); ++k) {
            const WTWaveRequest& r = m_selection[k];
            buffers[k].clear();
            int n = 0;
            const wxString query = r.GetChunkQuery(p, perQuery, n);
            int c = 0, v = 0;
            // A power with both partners selected is not queried. A power lacking one is fetched
            // like any other request, and an empty query leaves its buffer empty without counting
            // as a failure.
            if (!FindChannelPair(r, c, v) && !query.empty() && !FetchPart(query, n, retries, buffers[k]))
                return Fail(wxString::Format(_("The instrument did not answer \"%s\"."), query));
            // Asked after each request, not once per part, so an abort takes effect sooner. It
            // returns before the append below, which keeps the unfinished part out of the file.
            if (!progress.Continue(p, _("Do you really want to abort the transfer of sampling values?"),
                                   _("Abort transfer?"))) {
                m_error = _("The transfer of sampling values was aborted.");
                return kAborted;
            }
        }
        for (size_t k = 0; k < m_selection.size(); ++k) {
            int c = 0, v = 0;
            if (!FindChannelPair(m_selection[k], c, v))
                continue;
            const std::vector<float>& i = buffers[size_t(c)];
            const std::vector<float>& u = buffers[size_t(v)];
            // The shorter partner sets the length, so an empty current or voltage buffer gives an
            // empty product instead of a read past its end.
            buffers[k].resize(std::min(i.size(), u.size()));
            for (size_t s = 0; s < buffers[k].size(); ++s)
                buffers[k][s] = i[s] * u[s];
        }
        // Reached once every buffer of the part is filled, so the file grows by complete parts.
        // Without a file the values are fetched and then dropped.
        if (file && !file->AppendSamples(NowStampMicros(), buffers))
            return Fail(wxString::Format(_("The sampling values could not be written to '%s': %s"),
                                         file->GetPath(), file->GetLastError()));
    }
    return 0;
}

} // namespace ovk
