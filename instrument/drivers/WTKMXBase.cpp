/*
 * Picks the driver class for a model and supplies the binary queries the drivers are built on.
 * QueryInt, QueryFloat and QueryByte go through QueryFixed, which accepts one answer of an exact
 * size, and then turn its bytes into a value. QueryBlock instead takes an answer of open length as
 * text, and Write sends bytes without reading anything.
 */
#include "instrument/drivers/WTKMXBase.h"

#include "core/WTXmlValue.h"

#include "instrument/io/KMXLinkLimits.h"
#include "instrument/drivers/WTKMX2.h"
#include "instrument/drivers/WTKMX6.h"
#include "instrument/drivers/WTKMX8.h"

#include <cstring>

namespace ovk {

WTKMXBase::WTKMXBase(const DeviceData& description) : KMXConfigDevice(description) {}

WTKMXBase::~WTKMXBase() = default;

std::unique_ptr<WTKMXBase> WTKMXBase::Create(const DeviceData& description)
{
    const wxString& model = description.GetModel();
    if (model == "KMX2")
        return std::make_unique<WTKMX2>(description);
    if (model == "KMX6")
        return std::make_unique<WTKMX6>(description);
    if (model == "KMX8")
        return std::make_unique<WTKMX8>(description);
    return nullptr; // the connection handling refuses the instrument with its own warning
}

bool WTKMXBase::Write(const wxString& text, int length)
{
    KMXIOBase* io = GetIO();
    if (!IsOpen() || !io)
        return false;
    std::string bytes = ToLatin1(text);
    if (length >= 0 && static_cast<size_t>(length) < bytes.size())
        bytes.resize(static_cast<size_t>(length));
    // Nothing to send counts as success, but not on a closed connection, which was refused above.
    if (bytes.empty())
        return true;
    // A partial write is a failure too: the count sent has to match the whole text.
    return io->Writev(bytes.data(), bytes.size(), KMXLinkLimits::Get().writeMs) ==
           static_cast<int>(bytes.size());
}

int WTKMXBase::QueryFixed(const wxString& command, unsigned char* out, size_t size)
{
    if (!IsOpen())
        return -1;
    if (KMXDevice::Write(command) < 0)
        return -1;
    std::vector<unsigned char> bytes;
    // The returned count and the buffer size must both match before out is touched, which is why
    // the callers' values survive a failed query.
    if (ReadBlock(bytes, size) != static_cast<int>(size) || bytes.size() != size)
        return -1;
    std::memcpy(out, bytes.data(), size);
    return 0;
}

int WTKMXBase::QueryInt(const wxString& command, int& value)
{
    unsigned char b[4];
    if (QueryFixed(command, b, 4) != 0)
        return -1;
    // The low byte comes first: 10 27 00 00 in hex is 10000. Shifting unsigned values makes this
    // independent of the host's byte order and keeps a set top bit out of signed overflow.
    const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    value = static_cast<int32_t>(u);
    return 0;
}

int WTKMXBase::QueryFloat(const wxString& command, float& value)
{
    unsigned char b[4];
    if (QueryFixed(command, b, 4) != 0)
        return -1;
    const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    // Copies the bit pattern instead of converting the number: the bytes 00 00 80 3F give 1.0, not
    // 1065353216.
    std::memcpy(&value, &u, sizeof value);
    return 0;
}

int WTKMXBase::QueryByte(const wxString& command, char& value)
{
    unsigned char b = 0;
    if (QueryFixed(command, &b, 1) != 0)
        return -1;
    value = static_cast<char>(b);
    return 0;
}

bool WTKMXBase::QueryBlock(const wxString& command, wxString& answer)
{
    KMXIOBase* io = GetIO();
    if (!IsOpen() || !io)
        return false;
    if (BeginQuestion(command) != 0)
        return false;
    std::string bytes = ToLatin1(command);
    // A command that already ends in a line feed must not get a second one.
    if (bytes.empty() || bytes.back() != '\n')
        bytes.push_back('\n');
    if (io->Writev(bytes.data(), bytes.size(), KMXLinkLimits::Get().writeMs) != static_cast<int>(bytes.size()))
        return false;
    std::vector<unsigned char> data;
    if (ReadBlock(data, 0) < 0)
        return false;
    // Assigned last, so the caller's text stays as it was after any failure.
    answer = FromLatin1(std::string(data.begin(), data.end()));
    return true;
}

bool WTKMXBase::QueryMode(KMXMeasuringMode& mode)
{
    int value = 0;
    if (QueryInt("MODE?", value) != 0)
        return false;
    mode = KMXMeasuringMode(value);
    return true;
}

} // namespace ovk
