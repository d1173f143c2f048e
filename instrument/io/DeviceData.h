#pragma once

#include <wx/string.h>

#include <vector>

namespace ovk {

// Interface types of a connection description. The numbers are stored in the configuration
// and in project files, so they never change.
enum KMXInterfaceType
{
    KMX_IF_NONE = -1,
    KMX_IF_SERIAL = 0,
    KMX_IF_GPIB = 1,
    KMX_IF_GPIB_BUFFERED = 2,
    KMX_IF_EXTERNAL = 3
};

// One instrument and the way to reach it: the four texts of its identification answer, the
// interface it sits on and the one number that interface needs (baud rate or GPIB address).
class DeviceData
{
public:
    DeviceData() = default;
    explicit DeviceData(const wxString& idn);
    DeviceData(const wxString& idn, const wxString& port, long parameter, int interfaceType);
    DeviceData(int interfaceType, const wxString& port, long parameter);
    DeviceData(const DeviceData&) = default;
    DeviceData& operator=(const DeviceData&) = default;
    virtual ~DeviceData() = default;

    // 0 and valid, or -1 and invalid; with a wrong field count the texts keep their old values.
    int ParseIdn(const wxString& answer);
    wxString GetIdnString() const;
    wxString ToString() const;

    const wxString& GetManufacturer() const { return m_manufacturer; }
    const wxString& GetModel() const { return m_model; }
    const wxString& GetSerialNumber() const { return m_serial; }
    const wxString& GetFirmware() const { return m_firmware; }
    const wxString& GetPort() const { return m_port; }
    bool IsValid() const { return m_valid; }
    void Invalidate() { m_valid = false; }
    int GetInterfaceType() const { return m_interfaceType; }
    long GetParameter() const { return m_parameter; }
    long GetBaudRate() const;
    long GetPrimaryAddress() const;
    int SetParameter(long value);
    int SetInterface(int interfaceType, const wxString& port, long parameter);

    // True for the three models the system drives (exact, case-sensitive).
    static bool IsSupportedModel(const wxString& model);
    bool IsSupportedModel() const { return IsSupportedModel(m_model); }

    bool operator==(const DeviceData& other) const;
    bool operator!=(const DeviceData& other) const { return !(*this == other); }

private:
    bool m_valid = false;
    wxString m_manufacturer;
    wxString m_model;
    wxString m_serial;
    wxString m_firmware;
    wxString m_port;
    long m_parameter = -1;
    int m_interfaceType = KMX_IF_NONE;
};

// Search results and other lists of descriptions; copying copies every description.
class DeviceDataArray : public std::vector<DeviceData>
{
public:
    size_t GetCount() const { return size(); }
    DeviceData& Item(size_t i) { return at(i); }
    const DeviceData& Item(size_t i) const { return at(i); }
    void Add(const DeviceData& d) { push_back(d); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
};

} // namespace ovk
