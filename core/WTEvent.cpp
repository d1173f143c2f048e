#include "core/WTEvent.h"

namespace ovk {

wxIMPLEMENT_DYNAMIC_CLASS(WTEvent, wxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(WTLoadSaveEvent, WTEvent);
wxIMPLEMENT_DYNAMIC_CLASS(WTRqListChangeEvent, WTEvent);

wxDEFINE_EVENT(WTEVT_PLUGIN_MESSAGE, WTEvent);
wxDEFINE_EVENT(WTEVT_WATCHDOG_PING, WTWatchdogEvent);
wxDEFINE_EVENT(WTEVT_WATCHDOG_REPORT, WTWatchdogEvent);

WTEvent::WTEvent(wxEventType type, int id) : wxEvent(id, type) {}

// The clone crosses threads: give it a text buffer of its own rather than relying on how the
// toolkit's string shares storage.
WTEvent::WTEvent(const WTEvent& other)
    : wxEvent(other), m_int(other.m_int), m_text(other.m_text.wc_str(), other.m_text.length()),
      m_clientData(other.m_clientData), m_requests(other.m_requests)
{
}

WTWatchdogEvent::WTWatchdogEvent(wxEventType type, WTWatchdogEntryList* entries) : WTEvent(type, -1)
{
    if (type == WTEVT_WATCHDOG_PING)
        m_data = entries;
    else if (entries)
        m_entries = *entries;
}

WTWatchdogEntryList* WTWatchdogEvent::GetData()
{
    return GetEventType() == WTEVT_WATCHDOG_PING ? m_data : &m_entries;
}

} // namespace ovk
