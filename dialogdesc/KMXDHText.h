/*
 * Holds the label of one TEXT element: Parse() fills it through HandleParameter(), and Create()
 * later passes the element to the factory.
 */
#pragma once

#include "dialogdesc/KMXDHSizable.h"

#include <wx/string.h>

class KMXDHText : public KMXDHSizable
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("TEXT") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHText(parent); }
    };

    explicit KMXDHText(KMXDHandler* parent) : KMXDHSizable(KMXD_TEXT, parent) {}

    const char* Parse(const char* pos) override { return ParseParameters(pos); }
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    const wxString& GetLabel() const { return m_label; }

private:
    /* Stays empty when the line has no LABEL. */
    wxString m_label;
};
