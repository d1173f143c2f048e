/*
 * Stores a check box's parameters from the description and has the factory, if there is one,
 * create the widget.
 */
#include "dialogdesc/KMXDHCheck.h"

#include "dialogdesc/KMXDWidgetFactory.h"

#include <limits>

wxObject* KMXDHCheck::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateCheck(*this) : nullptr;
}

bool KMXDHCheck::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "LABEL") {
        m_label = TakeText(value);
        return true;
    }
    // The full int range passes here; a VALUE of 2 is accepted but reads as unchecked.
    if (name == "VALUE")
        return TakeNumber(name, value, std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max(), m_value);
    if (name == "IFACE") {
        m_iface = TakeText(value);
        return true;
    }
    return HandleSizeParameter(name, value);
}
