/*
 * Stores a button's LABEL and IFACE, passes other parameters on to the size handling, and creates
 * the button only when a factory is present.
 */
#include "dialogdesc/KMXDHButton.h"

#include "dialogdesc/KMXDWidgetFactory.h"

wxObject* KMXDHButton::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateButton(*this) : nullptr;
}

bool KMXDHButton::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "LABEL") {
        m_label = TakeText(value);
        return true;
    }
    if (name == "IFACE") {
        m_iface = TakeText(value);
        return true;
    }
    return HandleSizeParameter(name, value);
}
