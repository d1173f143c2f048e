#pragma once

#include "recording/triggers/RecordingTrigger.h"

#include <wx/datetime.h>

namespace ovk {

// Fires once per arming, at the first evaluation that lies outside the recording start time
// plus or minus its span (so a negative span fires as soon as the start is known).
class DurationTrigger : public RecordingTrigger
{
public:
    DurationTrigger() = default;
    DurationTrigger(const wxTimeSpan& span, int action) : RecordingTrigger(action), m_span(span) {}

    // "durationtrigger": "action", "duration" (whole seconds, at least two digits: "05",
    // "-05", "5400"; milliseconds are dropped).
    bool WriteXml(TiXmlElement* element) const override;
    // False without "action", or without a "duration" that is a complete decimal number.
    bool ReadXml(const TiXmlElement* element);

    // "after timespan of 0 days, 01 hours, 30 minutes, 00 seconds stop recording".
    wxString GetDescription() const;

    const wxTimeSpan& GetSpan() const { return m_span; }

    static wxString FormatSeconds(const wxTimeSpan& span);

private:
    wxTimeSpan m_span;
};

} // namespace ovk
