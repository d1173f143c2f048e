#pragma once

#include "dialogdesc/KMXDHContainer.h"

class KMXDHOption;

class KMXDHChoice : public KMXDHContainer
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("CHOICE") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHChoice(parent); }
    };

    explicit KMXDHChoice(KMXDHandler* parent) : KMXDHContainer(KMXD_CHOICE, parent) {}

    const char* Parse(const char* pos) override;
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    // -1: no item selected.
    int GetActive() const { return m_active; }
    // The OPTION at index i (every child of a parsed CHOICE is one), or none out of range.
    KMXDHOption* GetOption(int i) const;

private:
    int m_active = -1;
};
