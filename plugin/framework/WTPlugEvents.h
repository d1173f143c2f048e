#pragma once

#include "core/WTEvent.h"

namespace ovk {

// What the application object raises for its windows, one type per controller message that
// concerns them. Every event is processed synchronously on the application object; windows
// bind their handlers there.
wxDECLARE_EVENT(wtEVT_PLUGIN_SOURCE_CHANGED, WTEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_CONNECTED, WTEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_CLOSE, WTEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_START, WTEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_STOP, WTEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_VALUES_ADDED, WTRqListChangeEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_VALUES_CHANGED, WTRqListChangeEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_SAVE_CONFIG, WTLoadSaveEvent);
wxDECLARE_EVENT(wtEVT_PLUGIN_LOAD_CONFIG, WTLoadSaveEvent);

} // namespace ovk
