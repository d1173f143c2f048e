/*
 * Describes a notebook as a container of pages with one of them active; the plug creates it for
 * the keyword NOTEBOOK.
 */
#pragma once

#include "dialogdesc/KMXDHContainer.h"

class KMXDHNotebook : public KMXDHContainer
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("NOTEBOOK") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHNotebook(parent); }
    };

    explicit KMXDHNotebook(KMXDHandler* parent) : KMXDHContainer(KMXD_NOTEBOOK, parent) {}

    const char* Parse(const char* pos) override;
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    // The page selected at creation; a parsed notebook always has 0 <= ACTIVE < pages.
    int GetActive() const { return m_active; }

private:
    // -1 fails the range check in Parse, so the description must give ACTIVE.
    int m_active = -1;
};
