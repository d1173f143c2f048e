#pragma once

#include "core/WTNumberFormat.h"
#include "core/WTRequest.h"
#include "core/WTValueFormatter.h"

#include <vector>

#include <wx/string.h>

namespace ovk {

// One single value of the request list: which request it belongs to, how it is shown and
// what it is called. Its position in the value list is its column in every record.
struct WTValueEntry
{
    int requestIndex = 0;
    WTValueFormatter formatter;
    wxString label;
};

// The plug-in's request list, exactly as the controller last sent it, and the value list
// built from it: for each request, one entry per element, requests in list order.
class WTValueList
{
public:
    // Unless the user chose another number format, plug-in windows show six significant
    // digits with a decimal comma; times in GMT.
    static constexpr int kDigits = WTNumberFormat::kDefaultDigits;
    static constexpr char kSeparator = WTNumberFormat::kDefaultSeparator;

    // The format of the floating-point values from now on (the entries are rebuilt). Bit
    // fields keep their full length of kDigits characters: the digit count is about
    // precision, and a shorter bit text would hide bits.
    void SetNumberFormat(const WTNumberFormat& format);
    const WTNumberFormat& GetNumberFormat() const { return m_format; }

    // Replaces the request list and rebuilds the value list from it.
    void SetRequests(const std::vector<WTRequest>& requests);

    const std::vector<WTRequest>& GetRequests() const { return m_requests; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Null for an index outside the list.
    const WTValueEntry* GetEntry(int index) const;
    WTValueEntry* GetEntry(int index);

    // The label of that value; empty outside the list.
    wxString GetLabel(int index) const;
    // The value in that column's format; empty outside the list.
    wxString Format(int index, double value);

    // The value index of the first value of the first request equal to `request`; 0 when
    // none is.
    int IndexOfRequest(const WTRequest& request) const;

private:
    void Rebuild();

    std::vector<WTRequest> m_requests;
    std::vector<WTValueEntry> m_entries;
    WTNumberFormat m_format;
};

} // namespace ovk
