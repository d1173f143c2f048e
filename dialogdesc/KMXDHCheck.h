/*
 * Describes a check box as a leaf element without children. The plug creates it for the keyword
 * CHECK, the parameters fill its fields, and Create hands the filled element to the factory.
 */
#pragma once

#include "dialogdesc/KMXDHSizable.h"

#include <wx/string.h>

class KMXDHCheck : public KMXDHSizable
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("CHECK") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHCheck(parent); }
    };

    explicit KMXDHCheck(KMXDHandler* parent) : KMXDHSizable(KMXD_CHECK, parent) {}

    const char* Parse(const char* pos) override { return ParseParameters(pos); }
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    const wxString& GetLabel() const { return m_label; }
    // The raw number as parsed; IsChecked gives the state.
    int GetValue() const { return m_value; }
    // Checked exactly when VALUE is 1.
    bool IsChecked() const { return m_value == 1; }
    const wxString& GetIface() const { return m_iface; }

private:
    wxString m_label;
    // 0, thus unchecked, when VALUE is not given.
    int m_value = 0;
    wxString m_iface;
};
