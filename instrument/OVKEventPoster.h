#pragma once

#include "instrument/OVKEvent.h"

namespace ovk {

// Posts worker events to one window; several threads may post through one poster at once,
// since every post builds its own event.
class OVKEventPoster
{
public:
    OVKEventPoster() = default;
    OVKEventPoster(wxEvtHandler* target, bool silent) : m_target(target), m_silent(silent) {}

    int SetTarget(wxEvtHandler* target, bool silent);
    wxEvtHandler* GetTarget() const { return m_target; }
    bool IsSilent() const { return m_silent; }

    int Post(int code, const wxString& message, wxEventType type, int threadId, int tag);
    int PostProgress(int code, const wxString& message, int threadId, int tag);
    int PostFound(int code, const wxString& message, const DeviceData& device, int threadId, int tag);
    int PostSearchComplete(int count, const wxString& message, int threadId, int tag);
    int PostMessage(int level, const wxString& message, int threadId, int tag);

private:
    int PostEvent(int code, const wxString& message, wxEventType type, const DeviceData& device, int threadId,
                  int tag);

    wxEvtHandler* m_target = nullptr;
    bool m_silent = false;
};

} // namespace ovk
