#pragma once

#include "core/WTHarmRequest.h"
#include "core/WTWaveformParams.h"
#include "recording/RealFFT.h"

#include <wx/string.h>

#include <complex>
#include <memory>
#include <vector>

namespace ovk {

class WTRecordFile;

// Harmonic and interharmonic results of a finished sampled-waveform recording: each needed
// current or voltage column is read once, resampled so that the transform spans exactly one
// period of the frequency step df, transformed, and kept; amplitudes, phases, powers and the
// frequency axis are derived per line (line m lies at m x df, harmonic h at line
// h x (interharmonics + 1)).
class WTSpectrumAnalyzer : public fft::RealFFT
{
public:
    // Results of Compute besides 0.
    static constexpr int kUnsupported = -1;    // a combination the analysis does not compute
    static constexpr int kNotAnalysable = -2;  // the recording or its settings (GetError)
    static constexpr int kMissingColumn = -3;  // no column for the current or voltage asked
    static constexpr int kTooManyLines = -4;   // more lines than the transform gives

    // sampleCount: the rows of the sampled recording to analyse. Throws fft::FFTError or
    // std::bad_alloc when the transform cannot be set up. Settings that cannot be analysed
    // (no samples, a fundamental frequency or rate that is not a positive number, negative
    // harmonic counts) leave the analyser not OK; every Compute then says why.
    WTSpectrumAnalyzer(unsigned sampleCount, WTRecordFile* record);
    ~WTSpectrumAnalyzer() override;

    // The constructor for callers that must not see an exception (the controller's sampling
    // command): null with the reason when the transform cannot be set up.
    static std::unique_ptr<WTSpectrumAnalyzer> Create(unsigned sampleCount, WTRecordFile* record,
                                                      wxString& error);

    unsigned GetNumberOfLines() const { return m_lines; }
    // Writes GetNumberOfLines() values into out (resized to that length when shorter);
    // returns 0 or one of the negative results above, with out left as it was.
    int Compute(const WTHarmRequest& request, std::vector<float>& out);

    bool IsOk() const { return m_ok; }
    // Why the last Compute failed, or why the analyser is not OK (translated).
    const wxString& GetError() const { return m_error; }

    float GetRate() const { return m_rate; }
    float GetFrequencyStep() const { return m_df; }

    // The transform order for n samples: the smallest order with 2^order >= n.
    static int OrderFor(unsigned n);

protected:
    using Spectrum = std::vector<std::complex<float>>;

    // Reads the column of type letter ('i', 'u') and channel into the sample buffer.
    int ReadColumn(char quantity, int channel);
    int TransformChannel(Spectrum& slot, char quantity, int channel);
    int ComputeActivePower(int channel);
    int ComputeReactivePower(int channel);
    int ComputeApparentPower(int channel);
    void BuildFrequencyAxis();
    // Turns every line by the angle its frequency turns in the time the reference (the
    // fundamental's phase + 90) stands for: line m by m / (k + 1) times the reference.
    void NormalizePhases(float reference, std::vector<float>& phases) const;

private:
    int PowerSpectra(int channel, const Spectrum*& current, const Spectrum*& voltage);

    int FindColumn(char letter, int channel) const;
    bool WantsPartner(char letter, int channel) const;

    WTRecordFile* m_record;
    std::vector<WTHarmRequest> m_requests;
    fft::layer::Floats m_samples;
    // The other column of a channel (current beside voltage), read in the same pass over the
    // file when the requests need both, and kept until its transform asks for it.
    char m_pendingLetter = 0;
    int m_pendingChannel = -1;
    fft::layer::Floats m_pending;
    float m_rate = 0;
    float m_df = 0;
    unsigned m_lines = 0;
    // The fundamental's line, the phase reference: line k + 1 with k interharmonics, as the
    // lines between two harmonics are the interharmonics (line 1 is then one of them, often
    // empty, and its phase is noise).
    unsigned m_fundamentalLine = 1;
    bool m_hasPhaseReference = false;
    float m_phaseReference = 0;
    std::vector<float> m_axis;
    std::vector<Spectrum> m_current;
    std::vector<Spectrum> m_voltage;
    std::vector<std::vector<float>> m_power;
    bool m_ok = false;
    wxString m_setupError;
    wxString m_error;
};

} // namespace ovk
