/*
 * Reads a container's own line and then, depth first, as many child elements as CHILDREN
 * announced. Each child is found by its keyword, created with this element as parent and parsed
 * through its virtual Parse, which comes back here for nested containers. The position one child
 * returns is where the next one starts, and a child's failure makes its container fail too.
 */
#include "dialogdesc/KMXDHContainer.h"

#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/KMXDRegistry.h"

#include <wx/log.h>

#include <limits>

KMXDHContainer::~KMXDHContainer()
{
    // Children first, in reverse, while this element (their parent) is still whole.
    while (!m_children.empty())
        m_children.pop_back();
}

bool KMXDHContainer::HandleContainerParameter(const std::string& name, const std::string& value)
{
    if (name == "CHILDREN") {
        int count = 0;
        // The count is printed with %d in the messages; no real page comes near the bound.
        if (!TakeNumber(name, value, 0, std::numeric_limits<int>::max(), count))
            return false;
        m_childrenCount = static_cast<unsigned>(count);
        return true;
    }
    return HandleSizeParameter(name, value);
}

const char* KMXDHContainer::ParseChildren(const char* pos)
{
    const char* p = ParseParameters(pos);
    if (!p) {
        wxLogError(wxS("failed to parse container, ID %d"), GetId());
        return nullptr;
    }
    const int count = static_cast<int>(m_childrenCount);
    if (*p == '\0') {
        if (count > 0) {
            wxLogError(wxS("Unexpected end of input. %d children missing"), count);
            return nullptr;
        }
        return p;
    }
    for (int i = 1; i <= count; ++i) {
        p = KMXDSkipSpace(p);
        if (*p == '\0') {
            // With CHILDREN 3 and the text ending after one child, i is 2 and 3 - 2 + 1 = 2 are
            // reported missing.
            wxLogError(wxS("Unexpected end of input. %d children missing"), count - i + 1);
            return nullptr;
        }
        const KMXDHandler::plug* childPlug = KMXDFindPlug(p);
        if (!childPlug)
            return nullptr;
        // Checked before the child is created, as each level of nesting is also a level of
        // recursion on the stack.
        if (GetDepth() + 1 > KMXD_MAX_DEPTH) {
            wxLogError(wxS("elements can only be nested %d levels deep!"), KMXD_MAX_DEPTH);
            return nullptr;
        }
        // Owned here until it has parsed, so a failed child is freed on return.
        std::unique_ptr<KMXDHandler> child(childPlug->Create(this));
        const char* behind = child->Parse(p);
        if (!behind) {
            wxLogError(wxS("Error parsing the child nr. %d of the container, ID %d!"), i,
                       GetId());
            return nullptr;
        }
        m_children.push_back(std::move(child));
        p = behind;
    }
    return p;
}
