/*
 * Stores the pairs of a SPIN line and passes those it does not know to the sizable base; the
 * window itself comes from the document's widget factory.
 */
#include "dialogdesc/KMXDHSpin.h"

#include "dialogdesc/KMXDWidgetFactory.h"

#include <limits>

wxObject* KMXDHSpin::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateSpin(*this) : nullptr;
}

bool KMXDHSpin::HandleParameter(const std::string& name, const std::string& value)
{
    // With the full int range only numbers that int cannot hold are refused.
    constexpr int lo = std::numeric_limits<int>::min();
    constexpr int hi = std::numeric_limits<int>::max();
    if (name == "VALUE")
        return TakeNumber(name, value, lo, hi, m_value);
    if (name == "MIN")
        return TakeNumber(name, value, lo, hi, m_min);
    if (name == "MAX")
        return TakeNumber(name, value, lo, hi, m_max);
    if (name == "IFACE") {
        m_iface = TakeText(value);
        return true;
    }
    return HandleSizeParameter(name, value);
}
