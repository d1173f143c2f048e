/*
 * Describes a button as a leaf element: the plug creates it for the keyword BUTTON, and Parse
 * reads parameters only, never children.
 */
#pragma once

#include "dialogdesc/KMXDHSizable.h"

#include <wx/string.h>

class KMXDHButton : public KMXDHSizable
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("BUTTON") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHButton(parent); }
    };

    explicit KMXDHButton(KMXDHandler* parent) : KMXDHSizable(KMXD_BUTTON, parent) {}

    const char* Parse(const char* pos) override { return ParseParameters(pos); }
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    const wxString& GetLabel() const { return m_label; }
    const wxString& GetIface() const { return m_iface; }

private:
    /* Both texts stay empty when the description does not give them. */
    wxString m_label;
    wxString m_iface;
};
