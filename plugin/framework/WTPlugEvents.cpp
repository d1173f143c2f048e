#include "plugin/framework/WTPlugEvents.h"

namespace ovk {

// Defined in this order, so that the types are registered in it at start-up.
wxDEFINE_EVENT(wtEVT_PLUGIN_SOURCE_CHANGED, WTEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_CONNECTED, WTEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_CLOSE, WTEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_START, WTEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_STOP, WTEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_VALUES_ADDED, WTRqListChangeEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_VALUES_CHANGED, WTRqListChangeEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_SAVE_CONFIG, WTLoadSaveEvent);
wxDEFINE_EVENT(wtEVT_PLUGIN_LOAD_CONFIG, WTLoadSaveEvent);

} // namespace ovk
