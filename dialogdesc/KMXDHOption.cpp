/*
 * Parses one item of a CHOICE and refuses an OPTION anywhere else, including at the top level,
 * where there is no parent.
 */
#include "dialogdesc/KMXDHOption.h"

#include <wx/log.h>

const char* KMXDHOption::Parse(const char* pos)
{
    if (!GetParent() || GetParent()->kind() != KMXD_CHOICE) {
        wxLogError(wxS("OPTION can only be within CHOICE!"));
        return nullptr;
    }
    return ParseParameters(pos);
}

bool KMXDHOption::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "LABEL") {
        m_label = TakeText(value);
        return true;
    }
    if (name == "IFACE") {
        m_iface = TakeText(value);
        return true;
    }
    // An item is not sizable, so W, H and BORDER are not handled here.
    return HandleCommonParameter(name, value);
}
