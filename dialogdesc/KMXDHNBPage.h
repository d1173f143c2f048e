/*
 * Describes one page of a notebook: a labelled container that holds one sizer or nothing. Parse
 * enforces that limit, and GetSizer relies on it by returning the first child without looking at
 * its kind.
 */
#pragma once

#include "dialogdesc/KMXDHContainer.h"

#include <wx/string.h>

class KMXDHNBPage : public KMXDHContainer
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("NBPAGE") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHNBPage(parent); }
    };

    explicit KMXDHNBPage(KMXDHandler* parent) : KMXDHContainer(KMXD_NBPAGE, parent) {}

    const char* Parse(const char* pos) override;
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    const wxString& GetLabel() const { return m_label; }
    // The page's one sizer, or none for an empty page.
    KMXDHandler* GetSizer() const { return GetChildCount() ? GetChild(0) : nullptr; }

private:
    wxString m_label;
};
