/*
 * Takes the size and border parameters that sizable elements share, within fixed bounds, and
 * passes other names on to the common handling.
 */
#include "dialogdesc/KMXDHSizable.h"

bool KMXDHSizable::HandleSizeParameter(const std::string& name, const std::string& value)
{
    if (name == "W")
        return TakeNumber(name, value, 0, kMaxWeight, m_w);
    if (name == "H")
        return TakeNumber(name, value, 0, kMaxWeight, m_h);
    if (name == "BORDER")
        return TakeNumber(name, value, 0, kMaxBorder, m_border);
    return HandleCommonParameter(name, value);
}
