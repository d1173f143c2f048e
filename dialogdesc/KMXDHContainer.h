#pragma once

#include "dialogdesc/KMXDHSizable.h"

#include <memory>
#include <vector>

// An element followed by CHILDREN child elements in the text (depth first).
class KMXDHContainer : public KMXDHSizable
{
public:
    ~KMXDHContainer() override;

    unsigned GetChildrenCount() const { return m_childrenCount; }
    std::size_t GetChildCount() const { return m_children.size(); }
    KMXDHandler* GetChild(std::size_t i) const { return m_children[i].get(); }

    // The container's line and its children; returns the position behind the last child.
    const char* ParseChildren(const char* pos);

protected:
    KMXDHContainer(int kind, KMXDHandler* parent) : KMXDHSizable(kind, parent) {}

    bool HandleContainerParameter(const std::string& name, const std::string& value);

private:
    unsigned m_childrenCount = 0;
    std::vector<std::unique_ptr<KMXDHandler>> m_children;
};
