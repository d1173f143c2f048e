#pragma once

#include "core/WTEvent.h"
#include "instrument/OVKEvent.h"

// The events of the client area's panels for the main frame: a device was chosen (carrying its
// description), the found-device list was shown or hidden, the device panel's links for the
// device information, the remote setup and reconnecting, and a link clicked in the plug-in
// launcher (a command event whose text is the link's target). All of them are queued with
// unlimited upward propagation, so they reach the frame through the client area.
wxDECLARE_EVENT(OVKEVT_DEVICE_CHOSEN, ovk::OVKEvent);
wxDECLARE_EVENT(WTEVT_SEARCH_LIST_TOGGLED, ovk::WTEvent);
wxDECLARE_EVENT(WTEVT_DEVICE_INFO, ovk::WTEvent);
wxDECLARE_EVENT(WTEVT_REMOTE_SETUP, ovk::WTEvent);
wxDECLARE_EVENT(WTEVT_RECONNECT, ovk::WTEvent);
wxDECLARE_EVENT(WTEVT_HTML_LINK_CLICKED, wxCommandEvent);

#define EVT_OVK_DEVICE_CHOSEN(func) \
    wx__DECLARE_EVT0(OVKEVT_DEVICE_CHOSEN, wxEVENT_HANDLER_CAST(ovk::OVKEventFunction, func))
#define EVT_WT_DEVICE_EVENT(type, func) \
    wx__DECLARE_EVT0(type, wxEVENT_HANDLER_CAST(ovk::WTEventFunction, func))

namespace ovk {
typedef void (wxEvtHandler::*OVKEventFunction)(OVKEvent&);
typedef void (wxEvtHandler::*WTEventFunction)(WTEvent&);

// Queues a copy of `event` for `target` with unlimited upward propagation.
void QueueUpwards(wxEvtHandler* target, const wxEvent& event);
} // namespace ovk
