#pragma once

#include "dialogdesc/KMXDCommand.h"
#include "dialogdesc/KMXDHSizable.h"

#include <wx/string.h>

// A text input. DATE and TIME differ from it only in their kind, which decides how the
// typed value is written into the command.
class KMXDHInput : public KMXDHSizable
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("INPUT") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHInput(parent); }
    };

    explicit KMXDHInput(KMXDHandler* parent) : KMXDHInput(KMXD_INPUT, parent) {}

    const char* Parse(const char* pos) override { return ParseParameters(pos); }
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    const wxString& GetValue() const { return m_value; }
    bool IsMultiline() const { return m_multiline; }
    const wxString& GetIface() const { return m_iface; }

protected:
    KMXDHInput(int kind, KMXDHandler* parent) : KMXDHSizable(kind, parent) {}

private:
    wxString m_value;
    bool m_multiline = false;
    wxString m_iface;
};

class KMXDHDate : public KMXDHInput
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("DATE") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHDate(parent); }
    };

    explicit KMXDHDate(KMXDHandler* parent) : KMXDHInput(KMXD_DATE, parent) {}

    // The order of year, month and day as the page shows its date (VALUE).
    KMXDDateOrder GetOrder() const { return KMXDReadDateOrder(GetValue()); }
};

class KMXDHTime : public KMXDHInput
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("TIME") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHTime(parent); }
    };

    explicit KMXDHTime(KMXDHandler* parent) : KMXDHInput(KMXD_TIME, parent) {}
};
