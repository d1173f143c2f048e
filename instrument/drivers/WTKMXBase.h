#pragma once

#include "core/KMXModeSet.h"
#include "core/WTWaveRequest.h"
#include "instrument/drivers/KMXConfigDevice.h"

#include <memory>
#include <vector>

namespace ovk {

// The model driver: the connection to the instrument once its model is known. It adds plain
// binary queries, a write that reads nothing (the only call allowed while the acquisition
// thread reads the continuous output), and the per-model knowledge of filters, sample rates
// and sampling memory.
class WTKMXBase : public KMXConfigDevice
{
public:
    explicit WTKMXBase(const DeviceData& description);
    ~WTKMXBase() override;

    // The driver for an exact model text ("KMX2", "KMX6", "KMX8"); null for any other.
    static std::unique_ptr<WTKMXBase> Create(const DeviceData& description);

    virtual unsigned GetFilterGroupCount() const = 0;
    virtual double GetGroupFilterCutoff(int group) = 0;
    virtual double GetGroupSampleRate(int group) = 0;
    virtual double FilterCutoff(int index) const = 0;
    virtual double FilterSampleRate(int index) const = 0;
    virtual int FilterIndexForFrequency(float frequency) const = 0;
    virtual int ChannelFilterGroup(int channel) = 0;
    virtual bool IsSampleRateSupported(float rate) = 0;
    virtual bool HasMemoryFor(long samples, const std::vector<WTWaveRequest>& waves) = 0;
    virtual bool SetSampledValues(const std::vector<WTWaveRequest>& waves) = 0;
    virtual double MaxSampleRate() = 0;
    virtual bool SetupSampling(float rate, float duration) = 0;
    virtual bool SetSamplingActive(bool on) = 0;
    virtual int GetSamplingState() = 0;

    // Exactly these bytes (length < 0: the whole text), no input flush, no line end added.
    bool Write(const wxString& text, int length);
    using KMXDevice::Write;
    // Binary-format queries ("FRMT 1"): 0 and the value when one 4-byte block came, else -1
    // with the value unchanged.
    int QueryInt(const wxString& command, int& value);
    int QueryFloat(const wxString& command, float& value);
    // 0 and the byte when one 1-byte block came, else -1.
    int QueryByte(const wxString& command, char& value);
    // Every block up to the line end, as text.
    bool QueryBlock(const wxString& command, wxString& answer);
    bool QueryMode(KMXMeasuringMode& mode);

protected:
    // "Send": the command with its line end, after pending input is discarded.
    bool Send(const wxString& command) { return SendCommand(command) >= 0; }

private:
    int QueryFixed(const wxString& command, unsigned char* out, size_t size);
};

} // namespace ovk
