/*
 * Reads a BOXSIZER line and its children, and builds the sizer through the factory, or nothing
 * when there is none.
 */
#include "dialogdesc/KMXDHBoxSizer.h"

#include "dialogdesc/KMXDWidgetFactory.h"

#include <limits>

const char* KMXDHBoxSizer::Parse(const char* pos)
{
    return ParseChildren(pos);
}

wxObject* KMXDHBoxSizer::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateBoxSizer(*this) : nullptr;
}

bool KMXDHBoxSizer::HandleParameter(const std::string& name, const std::string& value)
{
    // Any int passes, since any value but 0 means vertical.
    if (name == "ORIENT")
        return TakeNumber(name, value, std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max(), m_orient);
    return HandleContainerParameter(name, value);
}
