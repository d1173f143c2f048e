#include "plugin/curves/wxPlotSource.h"

#include "plugin/framework/WTPlugSrc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace ovk {

double wxPlotSource::GetY(unsigned int index)
{
    WTPlugSrc* src = m_current ? m_current() : nullptr;
    if (!src || index > unsigned(INT_MAX))
        return std::nan("");
    return src->GetValue(int(index), 0);
}

const char* wxPlotSource::GetLabel(unsigned int index)
{
    static char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", index);
    return buffer;
}

bool wxPlotSource::GetYRange(unsigned int first, unsigned int n, double* out)
{
    WTPlugSrc* src = m_current ? m_current() : nullptr;
    if (!src || first > unsigned(INT_MAX)) {
        std::fill(out, out + n, std::nan(""));
        return true;
    }
    // Records are addressed by int: what lies beyond reads as missing.
    const unsigned int room = unsigned(INT_MAX) - first;
    const unsigned int m = std::min(n, room);
    src->GetValues(int(first), int(m), 0, out);
    std::fill(out + m, out + n, std::nan(""));
    return true;
}

} // namespace ovk
