/*
 * Defines once the event types and run-time class information that the header only declares.
 */
#include "dialogdesc/dialog/KMXDEvents.h"

wxDEFINE_EVENT(wxEVT_KMX_ACTION, wxActionEvent);
wxDEFINE_EVENT(wxEVT_KMX_VALUE_EDITED, ovk::KMXRemoteEvent);
wxDEFINE_EVENT(wxEVT_KMX_EDIT_DONE, ovk::KMXRemoteEvent);

wxIMPLEMENT_DYNAMIC_CLASS(wxActionEvent, wxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(ovk::KMXRemoteEvent, wxEvent);
