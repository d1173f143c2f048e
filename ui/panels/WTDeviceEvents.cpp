/*
 * Gives the panels' event types their definitions and posts copies of events that climb the window
 * tree.
 */
#include "ui/panels/WTDeviceEvents.h"

wxDEFINE_EVENT(OVKEVT_DEVICE_CHOSEN, ovk::OVKEvent);
wxDEFINE_EVENT(WTEVT_SEARCH_LIST_TOGGLED, ovk::WTEvent);
wxDEFINE_EVENT(WTEVT_DEVICE_INFO, ovk::WTEvent);
wxDEFINE_EVENT(WTEVT_REMOTE_SETUP, ovk::WTEvent);
wxDEFINE_EVENT(WTEVT_RECONNECT, ovk::WTEvent);
wxDEFINE_EVENT(WTEVT_HTML_LINK_CLICKED, wxCommandEvent);

namespace ovk {

void QueueUpwards(wxEvtHandler* target, const wxEvent& event)
{
    if (target == nullptr)
        return;
    wxEvent* copy = event.Clone();
    copy->ResumePropagation(wxEVENT_PROPAGATE_MAX);
    // The queue owns and deletes the copy, so the caller's event may end first.
    wxQueueEvent(target, copy);
}

} // namespace ovk
