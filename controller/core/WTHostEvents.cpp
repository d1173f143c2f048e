/*
 * Defines the event types that the header only declares; a second definition elsewhere would fail
 * at link time.
 */
#include "controller/core/WTHostEvents.h"

namespace ovk {

wxDEFINE_EVENT(WTEVT_PLUGIN_ACCEPTED, WTEvent);
wxDEFINE_EVENT(WTEVT_PLUGIN_REFUSED, WTEvent);
wxDEFINE_EVENT(WTEVT_PLUGIN_GONE, WTEvent);
wxDEFINE_EVENT(WTEVT_PROGRAM_ENDED, WTEvent);

} // namespace ovk
