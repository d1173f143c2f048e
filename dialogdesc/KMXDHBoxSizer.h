/*
 * Describes a box sizer as a container with a direction; its plug links the keyword BOXSIZER to
 * the class, so the container parser can create the element without knowing its type.
 */
#pragma once

#include "dialogdesc/KMXDHContainer.h"

class KMXDHBoxSizer : public KMXDHContainer
{
public:
    class plug : public KMXDHandler::plug
    {
    public:
        plug() : KMXDHandler::plug("BOXSIZER") {}
        KMXDHandler* Create(KMXDHandler* parent) const override { return new KMXDHBoxSizer(parent); }
    };

    explicit KMXDHBoxSizer(KMXDHandler* parent) : KMXDHContainer(KMXD_BOXSIZER, parent) {}

    const char* Parse(const char* pos) override;
    wxObject* Create() override;
    bool HandleParameter(const std::string& name, const std::string& value) override;

    // 0 horizontal, anything else vertical.
    int GetOrient() const { return m_orient; }
    bool IsVertical() const { return m_orient != 0; }

private:
    int m_orient = 0;
};
