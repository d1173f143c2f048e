/*
 * Turns worker reports into queued window events. The public methods differ in the event type and
 * in whether a device travels along; they end in one private method that builds and queues the
 * event. Target and silence are plain members without a lock, so they have to be set before
 * threads post.
 */
#include "instrument/OVKEventPoster.h"

namespace ovk {

int OVKEventPoster::SetTarget(wxEvtHandler* target, bool silent)
{
    m_target = target;
    m_silent = silent;
    return 0;
}

// Returns -1 without a target and 0 otherwise, also when silent: a silenced post counts as done,
// and a missing target is reported even in silent mode.
int OVKEventPoster::PostEvent(int code, const wxString& message, wxEventType type, const DeviceData& device,
                              int threadId, int tag)
{
    if (!m_target)
        return -1;
    if (m_silent)
        return 0;
    OVKEvent event(type, 0);
    event.SetCode(code);
    event.SetMessage(message.Clone()); // the copy crosses threads
    event.SetDeviceData(device);
    event.SetThreadId(threadId);
    event.SetTag(tag);
    // Queues a clone and returns without waiting for the handler, so the local event may end here.
    m_target->AddPendingEvent(event);
    return 0;
}

int OVKEventPoster::Post(int code, const wxString& message, wxEventType type, int threadId, int tag)
{
    return PostEvent(code, message, type, DeviceData(), threadId, tag);
}

int OVKEventPoster::PostProgress(int code, const wxString& message, int threadId, int tag)
{
    return PostEvent(code, message, OVKEVT_PROGRESS, DeviceData(), threadId, tag);
}

int OVKEventPoster::PostFound(int code, const wxString& message, const DeviceData& device, int threadId, int tag)
{
    return PostEvent(code, message, OVKEVT_DEVICE_FOUND, device, threadId, tag);
}

// The count travels in the event's code field.
int OVKEventPoster::PostSearchComplete(int count, const wxString& message, int threadId, int tag)
{
    return PostEvent(count, message, OVKEVT_SEARCH_COMPLETE, DeviceData(), threadId, tag);
}

int OVKEventPoster::PostMessage(int level, const wxString& message, int threadId, int tag)
{
    return PostEvent(level, message, OVKEVT_MESSAGE, DeviceData(), threadId, tag);
}

} // namespace ovk
