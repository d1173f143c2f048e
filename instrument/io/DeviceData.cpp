#include "instrument/io/DeviceData.h"

#include "instrument/TextUtil.h"

#include <wx/intl.h>

namespace ovk {

namespace {
// The whole text must be a number in the C locale; a blank or any other trailing byte fails.
bool IsWholeNumber(const wxString& text)
{
    double v = 0;
    return !text.empty() && text.ToCDouble(&v);
}
} // namespace

DeviceData::DeviceData(const wxString& idn)
{
    ParseIdn(idn);
}

DeviceData::DeviceData(const wxString& idn, const wxString& port, long parameter, int interfaceType)
    : m_port(port), m_parameter(parameter), m_interfaceType(interfaceType)
{
    ParseIdn(idn);
}

DeviceData::DeviceData(int interfaceType, const wxString& port, long parameter)
    : m_port(port), m_parameter(parameter), m_interfaceType(interfaceType)
{
}

int DeviceData::ParseIdn(const wxString& answer)
{
    std::vector<wxString> tokens = SplitString(answer, ",");
    // A comma at the very end adds no token.
    if (!tokens.empty() && tokens.back().empty() && answer.EndsWith(","))
        tokens.pop_back();
    if (tokens.size() != 4) {
        m_valid = false;
        return -1;
    }
    m_manufacturer = tokens[0];
    m_model = tokens[1];
    m_serial = tokens[2];
    m_firmware = tokens[3];
    m_valid = IsWholeNumber(m_serial) && IsWholeNumber(m_firmware);
    return m_valid ? 0 : -1;
}

wxString DeviceData::GetIdnString() const
{
    return m_manufacturer + "," + m_model + "," + m_serial + "," + m_firmware;
}

wxString DeviceData::ToString() const
{
    // A person reads this (the found-device message, the script editor's status line): the
    // interface type's number means nothing there, the port and its setting do.
    const wxString idn = m_manufacturer + ", " + m_model + ", " + m_serial + ", " + m_firmware;
    switch (m_interfaceType) {
    case KMX_IF_SERIAL: return idn + " " + wxString::Format(_("at %s, %ld baud"), m_port, m_parameter);
    case KMX_IF_GPIB:
    case KMX_IF_GPIB_BUFFERED:
        return idn + " " + wxString::Format(_("at %s, primary address %ld"), m_port, m_parameter);
    default: return m_port.empty() ? idn : idn + " " + m_port;
    }
}

long DeviceData::GetBaudRate() const
{
    return m_interfaceType == KMX_IF_SERIAL ? m_parameter : -1;
}

long DeviceData::GetPrimaryAddress() const
{
    return (m_interfaceType == KMX_IF_GPIB || m_interfaceType == KMX_IF_GPIB_BUFFERED) ? m_parameter : -1;
}

int DeviceData::SetParameter(long value)
{
    m_parameter = value;
    return 0;
}

int DeviceData::SetInterface(int interfaceType, const wxString& port, long parameter)
{
    m_interfaceType = interfaceType;
    m_port = port;
    m_parameter = parameter;
    return 0;
}

bool DeviceData::IsSupportedModel(const wxString& model)
{
    return model == "KMX2" || model == "KMX6" || model == "KMX8";
}

bool DeviceData::operator==(const DeviceData& o) const
{
    return m_valid == o.m_valid && m_manufacturer == o.m_manufacturer && m_model == o.m_model &&
           m_serial == o.m_serial && m_firmware == o.m_firmware && m_port == o.m_port &&
           m_parameter == o.m_parameter && m_interfaceType == o.m_interfaceType;
}

} // namespace ovk
