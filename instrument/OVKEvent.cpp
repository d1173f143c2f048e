/*
 * Defines the event types that worker threads report with, and the copying on which queued
 * delivery rests, since a pending event is a clone made through the copy constructor.
 */
#include "instrument/OVKEvent.h"

wxDEFINE_EVENT(OVKEVT_THREAD_START, ovk::OVKEvent);
wxDEFINE_EVENT(OVKEVT_THREAD_END, ovk::OVKEvent);
wxDEFINE_EVENT(OVKEVT_PROGRESS, ovk::OVKEvent);
wxDEFINE_EVENT(OVKEVT_DEVICE_FOUND, ovk::OVKEvent);
wxDEFINE_EVENT(OVKEVT_SEARCH_COMPLETE, ovk::OVKEvent);
wxDEFINE_EVENT(OVKEVT_MESSAGE, ovk::OVKEvent);

namespace ovk {

wxIMPLEMENT_DYNAMIC_CLASS(OVKEvent, wxEvent);

OVKEvent::OVKEvent(wxEventType type, int id) : wxEvent(id, type) {}

// Clone ends up here in the posting thread; the message is cloned so that source and copy share no
// string buffer.
OVKEvent::OVKEvent(const OVKEvent& other)
    : wxEvent(other), m_code(other.m_code), m_message(other.m_message.Clone()), m_device(other.m_device),
      m_threadId(other.m_threadId), m_tag(other.m_tag)
{
}

} // namespace ovk
