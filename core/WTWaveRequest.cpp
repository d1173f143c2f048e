#include "core/WTWaveRequest.h"

#include "core/WTXmlValue.h"

namespace ovk {

int WTWaveRequest::GetTypeCode() const
{
    switch (type) {
    case 'i':
        return 4;
    case 'u':
        return 5;
    case 'p':
        return 6;
    default:
        return -1;
    }
}

wxString WTWaveRequest::GetName() const
{
    if (GetTypeCode() < 0)
        return wxString();
    return wxString::Format("%c%i", type, int(channel));
}

wxString WTWaveRequest::GetUnit() const
{
    switch (type) {
    case 'i':
        return "A";
    case 'u':
        return "V";
    case 'p':
        return "W";
    default:
        return wxString();
    }
}

WTRequest WTWaveRequest::ToRequest() const
{
    WTRequest r;
    r.Set(wxString(wxUniChar(wxUint32(static_cast<unsigned char>(type)))),
          wxString::Format("WAVE%i? %i", int(channel), GetTypeCode()),
          KMXModeSet::FromMask(KMXModeSet::AllModes), 2, GetUnit(), channel, -1, -1);
    return r;
}

wxString WTWaveRequest::GetChunkQuery(int chunk, int chunkSize, int& count) const
{
    // A chunk size below one would never reach the end of the range for a caller that asks
    // for chunks until the text is empty.
    if (chunkSize <= 0)
        return wxString();
    // 64-bit arithmetic: a chunk number far past the end must not wrap back into the range.
    int64_t first = int64_t(startidx) + int64_t(chunk) * int64_t(chunkSize);
    if (first > endidx)
        return wxString();
    if (first < startidx)
        first = startidx;
    int64_t last = first + int64_t(chunkSize) - 1;
    if (last > endidx)
        last = endidx;
    count = int(last - first + 1);
    return wxString::Format("WAVE%i? %i,(%i:%i)", int(channel), GetTypeCode(), int(first),
                            int(last));
}

void WTWaveRequest::WriteXml(TiXmlElement* element) const
{
    XmlSetValue(element, "name", type);
    XmlSetValue(element, "channel", channel);
    XmlSetValue(element, "startidx", startidx);
    XmlSetValue(element, "endidx", endidx);
}

bool WTWaveRequest::ReadXml(const TiXmlElement* element)
{
    return XmlGetValue(element, "name", type) && XmlGetValue(element, "channel", channel) &&
           XmlGetValue(element, "startidx", startidx) && XmlGetValue(element, "endidx", endidx);
}

} // namespace ovk
