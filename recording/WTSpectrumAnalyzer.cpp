/*
 * Turns the current and voltage columns of a sampled recording into amplitudes, phases, powers and
 * a frequency axis, one value per spectral line. The constructor checks the settings and sizes the
 * transform; if that fails, Compute just hands back the stored reason. Otherwise Compute goes
 * through TransformChannel, which fills an empty channel slot by ReadColumn, Transform and
 * CopyLines and leaves a filled one alone, and the powers combine two such slots. Columns take
 * turns in one sample buffer, so reading and transforming a column belong together. The order of
 * Compute calls matters for phases, because the first phase series fixes the reference for later
 * ones.
 */
#include "recording/WTSpectrumAnalyzer.h"

#include "core/WTRecordFile.h"
#include "core/WTWaveRecordHeader.h"

#include <wx/translation.h>

#include "recording/FFTError.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace ovk {

namespace {

// The resampler reads this many samples beyond the span of the transform grid (half before
// the grid, half after); the sampling dialog adds them to every capture.
constexpr unsigned kMargin = 20;
// Channel slots grow on demand up to this channel number.
constexpr int kMaxChannel = 4096;

} // namespace

// Counts up from 0, so n of 0 or 1 gives order 0 and 1000 gives 10 (1024 points). The stop at 31
// keeps the shift within a 32-bit unsigned; an n above 2^31 therefore also gets 31.
int WTSpectrumAnalyzer::OrderFor(unsigned n)
{
    int order = 0;
    while (order < 31 && (1u << order) < n)
        ++order;
    return order;
}

// Each failed check stores its reason and returns with m_ok still false, so the object exists but
// refuses to compute. The checks run before the values are used: f0 before the division for the
// step, the counts before they are cast to unsigned types.
WTSpectrumAnalyzer::WTSpectrumAnalyzer(unsigned sampleCount, WTRecordFile* record)
    : m_record(record)
{
    const auto* header = record ? dynamic_cast<const WTWaveRecordHeader*>(record->GetHeader()) : nullptr;
    const WTWaveformParams* params = header ? &header->GetWaveformParams() : nullptr;
    if (!params)
    {
        m_setupError = _("The recording is not a sampled-waveform recording.");
        return;
    }
    m_rate = params->recordrate;
    const int k = params->numberofinterharmonics;
    const int maxh = params->maximumharmonic;
    const float f0 = params->fundamentalfrequency;
    if (sampleCount == 0)
    {
        m_setupError = _("The sampled recording holds no samples.");
        return;
    }
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too; isfinite then catches infinity.
    if (!(f0 > 0.0f) || !std::isfinite(f0))
    {
        m_setupError = wxString::Format(_("The fundamental frequency of the sampled recording (%s Hz) is not a positive number."),
                                        wxString::FromCDouble(f0));
        return;
    }
    if (!(m_rate > 0.0f) || !std::isfinite(m_rate))
    {
        m_setupError = wxString::Format(_("The sampling rate of the sampled recording (%s Hz) is not a positive number."),
                                        wxString::FromCDouble(m_rate));
        return;
    }
    if (k < 0 || maxh < 0)
    {
        m_setupError = _("The sampled recording asks for a negative number of harmonics or interharmonics.");
        return;
    }
    m_df = f0 / static_cast<float>(k + 1);
    m_fundamentalLine = static_cast<unsigned>(k) + 1;
    m_requests = params->spectrumrequests;

    Init(OrderFor(sampleCount));
    const unsigned long long lines = (static_cast<unsigned long long>(maxh) + 1) * (static_cast<unsigned long long>(k) + 1);
    const unsigned available = static_cast<unsigned>(GetSize() / 2 + 1);
    if (lines > available)
    {
        m_setupError = wxString::Format(_("The analysis asks for %llu spectral lines, but %u samples give only %u. Please reduce the number of harmonics or interharmonics."),
                                        lines, sampleCount, available);
        return;
    }
    m_lines = static_cast<unsigned>(lines);

    // Slots are indexed by the channel number itself, hence the + 1 in the sizes below. Starting
    // at 1 gives slots 0 and 1 even without requests, and the cap stops a huge channel number in
    // the recording's settings from driving the allocation.
    int maxch = 1;
    for (const WTHarmRequest& r : params->spectrumrequests)
        maxch = std::max(maxch, std::min(static_cast<int>(r.channel), kMaxChannel));
    m_current.resize(static_cast<std::size_t>(maxch) + 1);
    m_voltage.resize(static_cast<std::size_t>(maxch) + 1);
    m_power.resize(static_cast<std::size_t>(maxch) + 1);
    // The size of this buffer also serves as the number of rows ReadColumn demands from the
    // recording.
    m_samples = fft::layer::Floats(sampleCount);
    m_ok = true;
}

// A non-null result can still be not OK: settings that cannot be analysed do not throw, so callers
// have to check IsOk as well. The error text is written only when null is returned.
std::unique_ptr<WTSpectrumAnalyzer> WTSpectrumAnalyzer::Create(unsigned sampleCount, WTRecordFile* record,
                                                               wxString& error)
{
    try
    {
        return std::make_unique<WTSpectrumAnalyzer>(sampleCount, record);
    }
    catch (const fft::FFTError& e)
    {
        error = wxString::Format(_("The harmonic analysis cannot be prepared: %s"), wxString::FromUTF8(e.what()));
    }
    catch (const std::bad_alloc&)
    {
        error = _("The harmonic analysis cannot be prepared: not enough memory.");
    }
    return nullptr;
}

WTSpectrumAnalyzer::~WTSpectrumAnalyzer()
{
    Release();
}

// The position in the recording's request list is the column number handed to ReadRows. The first
// match wins, and the letter is compared exactly, so it has to be given in lower case.
int WTSpectrumAnalyzer::FindColumn(char letter, int channel) const
{
    const wxString name(letter);
    const auto& requests = m_record->GetRequests();
    for (std::size_t c = 0; c < requests.size(); ++c)
        if (requests[c].GetValue() == name && requests[c].GetChannel() == channel)
            return static_cast<int>(c);
    return -1;
}

// Whether the recording's requests will also transform the other column of this channel
// (letter is the one being read), so that one pass over the file serves both.
bool WTSpectrumAnalyzer::WantsPartner(char letter, int channel) const
{
    // The partner is worth reading only if its slot exists and is still empty, as a filled slot is
    // not read again. P, Q and S count as wanting it because they need both columns: reading 'i'
    // of channel 2 with a P request on channel 2 brings 'u' along.
    const char other = letter == 'i' ? 'U' : 'I';
    const std::size_t ch = static_cast<std::size_t>(channel);
    if ((other == 'I' ? m_current : m_voltage).size() <= ch || !(other == 'I' ? m_current : m_voltage)[ch].empty())
        return false;
    for (const WTHarmRequest& r : m_requests)
        if (r.channel == channel && (r.quantity == other || r.quantity == 'P' || r.quantity == 'Q' || r.quantity == 'S'))
            return true;
    return false;
}

int WTSpectrumAnalyzer::ReadColumn(char quantity, int channel)
{
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(quantity)));
    // The column was parked by an earlier pass over the file. Swapping hands it over without a
    // copy, the old samples are then freed, and clearing the letter and channel makes sure the
    // parked data is used once.
    if (letter == m_pendingLetter && channel == m_pendingChannel)
    {
        m_samples.swap(m_pending);
        m_pending.Reset();
        m_pendingLetter = 0;
        m_pendingChannel = -1;
        return 0;
    }
    const int column = FindColumn(letter, channel);
    if (column < 0)
    {
        m_error = wxString::Format(letter == 'i' ? _("The sampled recording has no current column for channel %i.")
                                                 : _("The sampled recording has no voltage column for channel %i."),
                                   channel);
        return kMissingColumn;
    }
    // Extra rows are allowed and ignored; fewer rows than the analysis was set up for are an
    // error.
    const unsigned rows = static_cast<unsigned>(std::max(0, m_record->GetRowCount()));
    if (rows < m_samples.size())
    {
        m_error = wxString::Format(_("The sampled recording is cut short: it holds %u of %u samples."),
                                   rows, static_cast<unsigned>(m_samples.size()));
        return kNotAnalysable;
    }
    const char otherLetter = letter == 'i' ? 'u' : 'i';
    // A wanted partner without a column is no error here: the pass falls back to one column, and
    // the missing one is reported when its own transform asks for it.
    const int partner = WantsPartner(letter, channel) ? FindColumn(otherLetter, channel) : -1;
    const int columns[2] = {column, partner};
    const std::size_t width = partner >= 0 ? 2 : 1;
    if (partner >= 0)
        m_pending = fft::layer::Floats(m_samples.size());
    // Through the bulk path in pieces, so that a long capture needs no second full copy; a
    // single column goes straight into the samples.
    constexpr int kPiece = 1 << 16;
    // Two columns arrive interleaved, own value first, so the piece holds two floats per row and
    // is split afterwards. With one column it stays empty, because ReadRows writes into the
    // samples directly.
    fft::layer::Floats piece(width == 2 ? std::min<std::size_t>(kPiece, m_samples.size()) * 2 : 0);
    const int total = static_cast<int>(m_samples.size());
    for (int first = 0; first < total; first += kPiece)
    {
        // The last piece may be shorter: 150000 samples are read as 65536, 65536 and 18928 rows.
        const int n = std::min(kPiece, total - first);
        float* own = m_samples.data() + first;
        float* into = width == 2 ? piece.data() : own;
        if (m_record->ReadRows(first, n, std::span<const int>(columns, width), into) != n)
        {
            m_pending.Reset();
            m_error = _("The sampled recording cannot be read.");
            return kNotAnalysable;
        }
        if (width == 2)
        {
            float* other = m_pending.data() + first;
            for (int j = 0; j < n; ++j)
            {
                own[j] = piece.data()[2 * static_cast<std::size_t>(j)];
                other[j] = piece.data()[2 * static_cast<std::size_t>(j) + 1];
            }
        }
    }
    if (partner >= 0)
    {
        m_pendingLetter = otherLetter;
        m_pendingChannel = channel;
    }
    return 0;
}

int WTSpectrumAnalyzer::TransformChannel(Spectrum& slot, char quantity, int channel)
{
    // A filled slot is a finished result. m_lines is at least 1, so an empty slot can only mean
    // that the channel has not been transformed yet.
    if (!slot.empty())
        return 0;
    int r = ReadColumn(quantity, channel);
    if (r != 0)
        return r;
    // The transform is told of 20 samples fewer than the buffer holds, which leaves the resampler
    // its margin. The test before the subtraction keeps a buffer shorter than the margin from
    // wrapping round to a huge unsigned count.
    const unsigned count = static_cast<unsigned>(m_samples.size()) >= kMargin
                               ? static_cast<unsigned>(m_samples.size()) - kMargin : 0;
    if (count == 0 || Transform(m_samples.data(), static_cast<int>(count), m_rate, nullptr, m_df) != 0)
    {
        // One period of the step plus the margin: at 10000 samples per second and a 10 Hz step
        // that is 1000 + 20 = 1020 samples.
        const double needed = std::ceil(static_cast<double>(m_rate) / m_df) + kMargin;
        m_error = wxString::Format(_("The sampled recording is too short for the analysis: one period of %s Hz needs %s samples, it holds %u."),
                                   wxString::FromCDouble(m_df), wxString::FromCDouble(needed),
                                   static_cast<unsigned>(m_samples.size()));
        return kNotAnalysable;
    }
    // Filled apart and moved into the slot only on success, so a failure leaves the slot empty and
    // not half filled. The cast relies on std::complex<float> being laid out as real part, then
    // imaginary part.
    Spectrum lines(m_lines);
    if (CopyLines(0, static_cast<int>(m_lines), reinterpret_cast<float*>(lines.data())) != 0)
    {
        m_error = wxString::Format(_("The analysis asks for %u spectral lines, but the spectrum has only %i."),
                                   m_lines, GetSize() / 2 + 1);
        return kTooManyLines;
    }
    slot = std::move(lines);
    return 0;
}

// Current goes first, so a voltage column parked by that read is picked up at once by the second
// call. The pointers are set even on failure, so callers have to test the result before using the
// lines.
int WTSpectrumAnalyzer::PowerSpectra(int channel, const Spectrum*& current, const Spectrum*& voltage)
{
    int r = TransformChannel(m_current[channel], 'I', channel);
    if (r == 0)
        r = TransformChannel(m_voltage[channel], 'U', channel);
    current = &m_current[channel];
    voltage = &m_voltage[channel];
    return r;
}

int WTSpectrumAnalyzer::ComputeActivePower(int channel)
{
    const Spectrum* I = nullptr;
    const Spectrum* U = nullptr;
    if (int r = PowerSpectra(channel, I, U))
        return r;
    // P, Q and S share this slot and overwrite each other, so it is computed anew for each request
    // and has to be copied out before the next one. Only the spectra are kept.
    std::vector<float>& p = m_power[channel];
    p.resize(m_lines);
    for (unsigned m = 0; m < m_lines; ++m)
    {
        const float v = (*I)[m].real() * (*U)[m].real() + (*I)[m].imag() * (*U)[m].imag();
        p[m] = m > 0 ? 2.0f * v : v;
    }
    return 0;
}

// Uses the size of the cross term, so the sign that tells leading from lagging current is lost. I
// = 3 + 4i and U = 2 give |4 x 2 - 3 x 0| = 8, doubled to 16.
int WTSpectrumAnalyzer::ComputeReactivePower(int channel)
{
    const Spectrum* I = nullptr;
    const Spectrum* U = nullptr;
    if (int r = PowerSpectra(channel, I, U))
        return r;
    std::vector<float>& q = m_power[channel];
    q.resize(m_lines);
    for (unsigned m = 0; m < m_lines; ++m)
    {
        const float v = std::fabs((*I)[m].imag() * (*U)[m].real() - (*I)[m].real() * (*U)[m].imag());
        q[m] = m > 0 ? 2.0f * v : v;
    }
    return 0;
}

int WTSpectrumAnalyzer::ComputeApparentPower(int channel)
{
    const Spectrum* I = nullptr;
    const Spectrum* U = nullptr;
    if (int r = PowerSpectra(channel, I, U))
        return r;
    std::vector<float> ai(m_lines), au(m_lines);
    fft::Magnitudes(reinterpret_cast<const float*>(I->data()), 0, static_cast<int>(m_lines), ai.data());
    fft::Magnitudes(reinterpret_cast<const float*>(U->data()), 0, static_cast<int>(m_lines), au.data());
    std::vector<float>& s = m_power[channel];
    s.resize(m_lines);
    for (unsigned m = 0; m < m_lines; ++m)
        s[m] = ai[m] * au[m];
    // Line 0 holds the means: doubling undoes the two divisions by sqrt(2), like P[0].
    s[0] *= 2.0f;
    return 0;
}

// Built once, as step and line count stay fixed after construction. Multiplying for each line
// avoids the rounding error that repeated adding would pile up.
void WTSpectrumAnalyzer::BuildFrequencyAxis()
{
    if (!m_axis.empty())
        return;
    m_axis.resize(m_lines);
    for (unsigned m = 0; m < m_lines; ++m)
        m_axis[m] = m_df * static_cast<float>(m);
}

void WTSpectrumAnalyzer::NormalizePhases(float reference, std::vector<float>& phases) const
{
    for (std::size_t m = 1; m < phases.size(); ++m)
    {
        float p = phases[m] + 90.0f - static_cast<float>(m) * reference / static_cast<float>(m_fundamentalLine);
        if (std::isfinite(p))
        {
            // The same result as subtracting (adding) 360 until the phase lies within
            // +-180: those float steps are exact for every phase below 2^27 degrees.
            double v = p;
            // Takes off all the full turns in one step: 500 needs ceil(320 / 360) = 1 turn and
            // becomes 140. Exactly 180 and -180 stay as they are.
            if (v > 180.0)
                v -= 360.0 * std::ceil((v - 180.0) / 360.0);
            else if (v < -180.0)
                v += 360.0 * std::ceil((-180.0 - v) / 360.0);
            // Catches a value that rounding in the quotient left just outside the range.
            while (v > 180.0)
                v -= 360.0;
            while (v < -180.0)
                v += 360.0;
            p = static_cast<float>(v);
        }
        phases[m] = p;
    }
}

int WTSpectrumAnalyzer::Compute(const WTHarmRequest& request, std::vector<float>& out)
{
    // Cleared first so that an old message does not outlive its request; kUnsupported is returned
    // without any text.
    m_error.clear();
    if (!m_ok)
    {
        m_error = m_setupError;
        return kNotAnalysable;
    }
    const char q = request.quantity;
    const int ch = request.channel;
    std::vector<float> result;
    const Spectrum* spectrum = nullptr;
    const std::vector<float>* power = nullptr;

    if (q == 'F')
    {
        if (request.kind != 'F')
            return kUnsupported;
    }
    else if (q == 'I' || q == 'U' || q == 'P' || q == 'Q' || q == 'S')
    {
        if (ch < 0 || ch > kMaxChannel)
        {
            m_error = wxString::Format(_("The sampled recording has no column for channel %i."), ch);
            return kMissingColumn;
        }
        // The three tables grow together, so one size check covers them. This has to happen before
        // the switch takes addresses of slots, because resizing would leave those pointers
        // dangling.
        if (static_cast<std::size_t>(ch) >= m_current.size())
        {
            m_current.resize(static_cast<std::size_t>(ch) + 1);
            m_voltage.resize(static_cast<std::size_t>(ch) + 1);
            m_power.resize(static_cast<std::size_t>(ch) + 1);
        }
        int r = 0;
        // Sets either spectrum or power, and the kinds below tell by the null pointer which one
        // they have. This runs before the kind is looked at, so even a frequency axis asked
        // through 'I' or 'U' fails if the column is missing.
        switch (q)
        {
        case 'I': r = TransformChannel(m_current[ch], 'I', ch); spectrum = &m_current[ch]; break;
        case 'U': r = TransformChannel(m_voltage[ch], 'U', ch); spectrum = &m_voltage[ch]; break;
        case 'P': r = ComputeActivePower(ch); power = &m_power[ch]; break;
        case 'Q': r = ComputeReactivePower(ch); power = &m_power[ch]; break;
        default: r = ComputeApparentPower(ch); power = &m_power[ch]; break;
        }
        if (r != 0)
            return r;
    }
    else
    {
        return kUnsupported;
    }

    const int n = static_cast<int>(m_lines);
    switch (request.kind)
    {
    case 'A':
        if (q == 'F')
            return kUnsupported;
        if (power)
        {
            result = *power;
        }
        else
        {
            result.resize(m_lines);
            fft::Magnitudes(reinterpret_cast<const float*>(spectrum->data()), 0, n, result.data());
        }
        break;
    case 'P':
        // A power has no complex lines to take a phase from.
        if (!spectrum)
            return kUnsupported;
        result.resize(m_lines);
        fft::Phases(reinterpret_cast<const float*>(spectrum->data()), 0, n, result.data(), 1);
        // The first phase series sets the reference once per analyser, so the fundamental of
        // that series becomes 0 and every later series is turned by the same angle.
        if (!m_hasPhaseReference && m_lines > m_fundamentalLine)
        {
            // The same 90 degrees are added again in NormalizePhases, so the fundamental of this
            // series cancels to 0.
            m_phaseReference = result[m_fundamentalLine] + 90.0f;
            m_hasPhaseReference = true;
        }
        // With a maximum harmonic of 0 the fundamental's line lies just past the last one, no
        // reference can be set, and the phases go out unturned.
        if (m_hasPhaseReference)
            NormalizePhases(m_phaseReference, result);
        break;
    case 'F':
        BuildFrequencyAxis();
        result = m_axis;
        break;
    default:
        return kUnsupported;
    }
    // The output only ever grows: a longer vector keeps its old values behind the copied lines, so
    // callers should go by GetNumberOfLines().
    if (out.size() < result.size())
        out.resize(result.size());
    std::copy(result.begin(), result.end(), out.begin());
    return 0;
}

} // namespace ovk
