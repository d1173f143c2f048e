#pragma once

#include "recording/triggers/RecordingTrigger.h"

#include <wx/datetime.h>

namespace ovk {

// Fires once per arming, at the first evaluation later than its time.
class TimeTrigger : public RecordingTrigger
{
public:
    // The invalid date and time, NoAction: for reading.
    TimeTrigger() = default;
    TimeTrigger(const wxDateTime& time, int action) : RecordingTrigger(action), m_time(time) {}

    // "timetrigger": "action", "time".
    bool WriteXml(TiXmlElement* element) const override;
    // False only without "action" or "time". A "time" in none of the known forms leaves the
    // time invalid; the trigger program drops such a trigger with a warning.
    bool ReadXml(const TiXmlElement* element);

    // "at time 2009-03-02 14:30:00 start recording".
    wxString GetDescription() const;

    const wxDateTime& GetTime() const { return m_time; }

    // The stored form: local time as "2009-03-02 14:30:00", whatever the locale (whole
    // seconds; milliseconds are not kept).
    static wxString FormatXmlTime(const wxDateTime& time);
    // The stored form first, then the forms older projects wrote through the locale's "%c"
    // ("%a %b %d %H:%M:%S %Y", "%x %X", "%X %x"); each must take the whole text. The invalid
    // date and time when none does.
    static wxDateTime ParseXmlTime(const wxString& text);

private:
    wxDateTime m_time;
};

} // namespace ovk
