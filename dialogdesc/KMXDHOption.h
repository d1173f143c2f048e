#pragma once

#include "dialogdesc/KMXDHandler.h"

#include <wx/string.h>

// One item of a CHOICE: its label and the command template sent when it is picked.
class KMXDHOption : public KMXDHandler
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("OPTION") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHOption(parent); }
    };

    explicit KMXDHOption(KMXDHandler* parent) : KMXDHandler(KMXD_OPTION, parent) {}

    const char* Parse(const char* pos) override;
    // An OPTION makes no window: its CHOICE takes GetLabel() as the item text.
    wxObject* Create() override { return nullptr; }
    bool HandleParameter(const std::string& name, const std::string& value) override;

    const wxString& GetLabel() const { return m_label; }
    const wxString& GetIface() const { return m_iface; }

private:
    wxString m_label;
    wxString m_iface;
};
