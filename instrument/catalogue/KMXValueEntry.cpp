#include "instrument/catalogue/KMXValueEntry.h"

#include "core/WTRequest.h"

namespace ovk {

// Declared with the request record; defined here so that programs without the catalogue do
// not need it.
bool WTRequest::SetFromValue(const KMXValueEntry& entry, int channel, int minlist, int maxlist)
{
    const KMXMeasuringValue& value = entry.GetValue();
    Set(value.GetName(), entry.GetQuery(), value.GetModes(), value.GetDatatype(),
        value.GetUnit(), channel, minlist, maxlist);
    return true;
}

} // namespace ovk
