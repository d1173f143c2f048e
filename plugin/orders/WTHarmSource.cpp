/*
 * Turns the application's current source into bar magnitudes. Update picks the mode, bar count and
 * newest record and drops the held maximum to the base; GetY and GetYRange then read by that mode
 * and record, so it has to run again whenever either changes. Both pass what they read through
 * Shown, so reading the bars is also what raises maxHold.
 */
#include "plugin/orders/WTHarmSource.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugSrc.h"
#include "core/WTRequest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <wx/filename.h>

namespace ovk {

// NaN stays a gap and leaves the hold alone; -5 becomes 5 and may raise it; 0 becomes 1e-6, as it
// has no logarithm.
double WTHarmSource::Shown(double v)
{
    if (std::isnan(v))
        return v;
    const double m = std::fabs(v);
    if (m == 0.0)
        return kBase;
    maxHold = std::max(maxHold, m);
    return m;
}

double WTHarmSource::GetY(unsigned int index)
{
    WTPlugSrc* src = WTPlugApp::Get().GetSource();
    if (!src || src->GetCount() <= 0 || index > unsigned(INT_MAX))
        return std::nan("");
    return Shown(fileMode ? src->GetValue(int(index), 0) : src->GetValue(int(lastRecord), int(index)));
}

const char* WTHarmSource::GetLabel(unsigned int index)
{
    // One buffer serves every call, so a label lasts only until the next one.
    static char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", index);
    return buffer;
}

bool WTHarmSource::GetYRange(unsigned int first, unsigned int n, double* out)
{
    std::fill(out, out + n, std::nan(""));
    WTPlugSrc* src = WTPlugApp::Get().GetSource();
    if (!src || src->GetCount() <= 0 || first > unsigned(INT_MAX))
        return true;
    // Keeps first + m within int; entries past the cap stay NaN.
    const unsigned int m = std::min(n, unsigned(INT_MAX) - first);
    if (fileMode) {
        src->GetValues(int(first), int(m), 0, out);
    } else {
        // One copy of the newest record; values beyond it stay missing.
        const int values = src->GetValueCount(int(lastRecord));
        // Sized to the whole record before GetRecord fills it. With 4 values, first 2 and n 5, out
        // gets values 2 and 3, then three NaN.
        m_record.assign(size_t(std::max(values, 0)), std::nan(""));
        if (!m_record.empty() && src->GetRecord(int(lastRecord), m_record.data()))
            for (unsigned int i = 0; i < m && size_t(first) + i < m_record.size(); ++i)
                out[i] = m_record[size_t(first) + i];
    }
    for (unsigned int i = 0; i < m; ++i)
        out[i] = Shown(out[i]);
    return true;
}

bool WTHarmSource::ShowsAsHarmonics(const WTRequest& request)
{
    // A script variable's request names its own place ("VAR? (i:i)"), whatever range it carries.
    return request.GetMinList() >= 0 && request.GetMaxList() >= request.GetMinList() &&
           !request.GetRequestString().Upper().Contains("VAR");
}

namespace {

bool IsHarmonicsFile(const WTPlugSrc* src)
{
    // GetExt leaves out the dot, and the comparison respects case.
    return src && src->GetName() != "SHARED_MEMORY" && wxFileName(src->GetName()).GetExt() == "wth";
}

} // namespace

bool WTHarmSource::ShowsOrders()
{
    WTPlugApp& app = WTPlugApp::Get();
    const auto& requests = app.GetRequestList();
    return !requests.empty() && (IsHarmonicsFile(app.GetSource()) || ShowsAsHarmonics(requests.front()));
}

void WTHarmSource::Update()
{
    WTPlugApp& app = WTPlugApp::Get();
    WTPlugSrc* src = app.GetSource();
    fileMode = IsHarmonicsFile(src);
    if (src) {
        const int records = std::max(src->GetCount(), 0);
        const auto& requests = app.GetRequestList();
        const bool shown = fileMode || (!requests.empty() && ShowsAsHarmonics(requests.front()));
        count = fileMode ? unsigned(records) : shown ? unsigned(app.GetValueList().GetCount()) : 0u;
        // No records and one record both give 0, so the readers check GetCount first.
        lastRecord = records > 0 ? unsigned(records - 1) : 0u;
    } else {
        count = 0;
        lastRecord = 0;
    }
    maxHold = kBase;
}

} // namespace ovk
