/*
 * Defines the trigger event's three event types and its entry in wxWidgets' run-time class
 * information.
 */
#include "recording/triggers/TriggerEvent.h"

namespace ovk {

wxIMPLEMENT_DYNAMIC_CLASS(TriggerEvent, wxEvent);

wxDEFINE_EVENT(EVT_TRIGGER_RECORD_START, TriggerEvent);
wxDEFINE_EVENT(EVT_TRIGGER_RECORD_STOP, TriggerEvent);
wxDEFINE_EVENT(EVT_TRIGGER_FETCH_SAMPLING_VALUES, TriggerEvent);

} // namespace ovk
