/*
 * Holds the number, bounds and iface text of one SPIN element. The nested plug makes the element,
 * Parse() feeds the pairs of its line to HandleParameter(), and the getters give out the result.
 */
#pragma once

#include "dialogdesc/KMXDHSizable.h"

#include <wx/string.h>

class KMXDHSpin : public KMXDHSizable
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("SPIN") {}
        // The caller owns the new handler; the plug keeps no pointer to it.
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHSpin(parent); }
    };

    explicit KMXDHSpin(KMXDHandler* parent) : KMXDHSizable(KMXD_SPIN, parent) {}

    const char* Parse(const char* pos) override { return ParseParameters(pos); }
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    // Shown as given, not clamped, until the value is sent.
    int GetValue() const { return m_value; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    const wxString& GetIface() const { return m_iface; }

private:
    int m_value = 0;
    int m_min = 0;
    int m_max = 100;
    wxString m_iface;
};
