#pragma once

#include "core/WTRequest.h"

#include <wx/string.h>

class TiXmlElement;

namespace ovk {

// One sampled waveform to read from the instrument's sample memory: current, voltage or
// power of one channel over an inclusive range of sample indices.
class WTWaveRequest
{
public:
    WTWaveRequest() = default;
    WTWaveRequest(char type, int channel, int startidx, int endidx)
        : type(type)
        , channel(channel)
        , startidx(startidx)
        , endidx(endidx)
    {
    }

    // The instrument's sample-type code: 'i' 4, 'u' 5, 'p' 6, else -1.
    int GetTypeCode() const;
    // Type letter and channel ("u2"); empty for an unknown type.
    wxString GetName() const;
    wxString GetUnit() const;
    int GetValueCount() const { return 1; }
    bool operator==(const WTWaveRequest& other) const { return GetName() == other.GetName(); }
    WTRequest ToRequest() const;

    // The query for chunk k of `chunkSize` samples; empty (count untouched) past the end.
    wxString GetChunkQuery(int chunk, int chunkSize, int& count) const;

    void WriteXml(TiXmlElement* element) const;
    bool ReadXml(const TiXmlElement* element);

    char type = '?'; // 'i', 'u', 'p'
    int32_t channel = -1;
    int32_t startidx = -1;
    int32_t endidx = -1;
};

} // namespace ovk
