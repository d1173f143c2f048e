#pragma once

#include "core/WTEvent.h"

namespace ovk {

// Events of the plug-in host's own threads, besides WTEVT_PLUGIN_MESSAGE:
//  WTEVT_PLUGIN_ACCEPTED  the server accepted a connection of this user; int = descriptor
//  WTEVT_PLUGIN_REFUSED   the server closed connections; string = why (for the log), int = how
//                         many were refused since the last line of that kind
//  WTEVT_PLUGIN_GONE      a reader ended because its connection broke; int = plug-in number,
//                         string = why
//  WTEVT_PROGRAM_ENDED    a plug-in program started for viewing a recording has ended (posted
//                         by the thread that reaped it)
wxDECLARE_EVENT(WTEVT_PLUGIN_ACCEPTED, WTEvent);
wxDECLARE_EVENT(WTEVT_PLUGIN_REFUSED, WTEvent);
wxDECLARE_EVENT(WTEVT_PLUGIN_GONE, WTEvent);
wxDECLARE_EVENT(WTEVT_PROGRAM_ENDED, WTEvent);

} // namespace ovk
