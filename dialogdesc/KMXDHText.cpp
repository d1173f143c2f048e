/*
 * Keeps LABEL itself, hands other pairs to the sizable base and leaves making the window to the
 * document's widget factory.
 */
#include "dialogdesc/KMXDHText.h"

#include "dialogdesc/KMXDWidgetFactory.h"

wxObject* KMXDHText::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateText(*this) : nullptr;
}

bool KMXDHText::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "LABEL") {
        m_label = TakeText(value);
        return true;
    }
    return HandleSizeParameter(name, value);
}
