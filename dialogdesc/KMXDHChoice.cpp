/*
 * Parses a CHOICE whose children are its items, and gives access to them by index. Parse first
 * lets the container read the line and its children, then checks the result, so a CHOICE that
 * parsed has OPTION children only and an ACTIVE that fits them. The factory creates the widget.
 */
#include "dialogdesc/KMXDHChoice.h"

#include "dialogdesc/KMXDHOption.h"
#include "dialogdesc/KMXDWidgetFactory.h"

#include <wx/log.h>

#include <limits>

const char* KMXDHChoice::Parse(const char* pos)
{
    // ACTIVE is checked after this call because the CHILDREN count is known only then; with
    // CHILDREN 3 it may be -1 to 2.
    const char* p = ParseChildren(pos);
    if (!p)
        return nullptr;
    // Out of range fails without a message of its own: the enclosing container reports it.
    if (m_active < -1 || (m_active >= 0 && static_cast<unsigned>(m_active) >= GetChildrenCount()))
        return nullptr;
    for (std::size_t i = 0; i < GetChildCount(); ++i) {
        if (GetChild(i)->kind() != KMXD_OPTION) {
            wxLogError(wxS("a choice can only have OPTION children"));
            return nullptr;
        }
    }
    return p;
}

KMXDHOption* KMXDHChoice::GetOption(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= GetChildCount())
        return nullptr;
    KMXDHandler* child = GetChild(static_cast<std::size_t>(i));
    // The kind check is what makes the static_cast valid.
    return child->kind() == KMXD_OPTION ? static_cast<KMXDHOption*>(child) : nullptr;
}

wxObject* KMXDHChoice::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateChoice(*this) : nullptr;
}

bool KMXDHChoice::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "ACTIVE")
        return TakeNumber(name, value, std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max(), m_active);
    return HandleContainerParameter(name, value);
}
