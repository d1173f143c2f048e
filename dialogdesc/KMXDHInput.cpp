/*
 * Fills and creates the text input for INPUT, DATE and TIME alike: the latter two inherit both
 * methods, so a parameter added here applies to all three.
 */
#include "dialogdesc/KMXDHInput.h"

#include "dialogdesc/KMXDWidgetFactory.h"

wxObject* KMXDHInput::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateInput(*this) : nullptr;
}

bool KMXDHInput::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "VALUE") {
        m_value = TakeText(value);
        return true;
    }
    if (name == "MULTILINE") {
        m_multiline = TakeFlag(value);
        return true;
    }
    if (name == "IFACE") {
        m_iface = TakeText(value);
        return true;
    }
    return HandleSizeParameter(name, value);
}
