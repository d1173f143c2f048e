/*
 * Carries one worker report to a window: a number, a text, a device record, and the thread id and
 * tag that tell the receiver which worker sent it. The event type decides how the number is read;
 * a finished search, for example, puts its count there. A poster fills the fields before queuing,
 * and handlers read them from the queued clone.
 */
#pragma once

#include "instrument/io/DeviceData.h"

#include <wx/event.h>

namespace ovk {

// The event through which worker threads (search, connect, settings transfer, report)
// report to windows.
class OVKEvent : public wxEvent
{
public:
    OVKEvent(wxEventType type = wxEVT_NULL, int id = 0);
    OVKEvent(const OVKEvent& other);
    ~OVKEvent() override = default;
    // wxWidgets queues this copy, so a new field must also be added to the copy constructor or it
    // arrives with its default.
    wxEvent* Clone() const override { return new OVKEvent(*this); }

    int GetCode() const { return m_code; }
    void SetCode(int code) { m_code = code; }
    wxString GetMessage() const { return m_message; }
    void SetMessage(const wxString& message) { m_message = message; }
    DeviceData GetDeviceData() const { return m_device; }
    void SetDeviceData(const DeviceData& device) { m_device = device; }
    int GetThreadId() const { return m_threadId; }
    void SetThreadId(int id) { m_threadId = id; }
    int GetTag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

private:
    int m_code = 0;
    wxString m_message;
    DeviceData m_device;
    int m_threadId = 0;
    int m_tag = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(OVKEvent);
};

} // namespace ovk

wxDECLARE_EVENT(OVKEVT_THREAD_START, ovk::OVKEvent);
wxDECLARE_EVENT(OVKEVT_THREAD_END, ovk::OVKEvent);
wxDECLARE_EVENT(OVKEVT_PROGRESS, ovk::OVKEvent);
wxDECLARE_EVENT(OVKEVT_DEVICE_FOUND, ovk::OVKEvent);
wxDECLARE_EVENT(OVKEVT_SEARCH_COMPLETE, ovk::OVKEvent);
wxDECLARE_EVENT(OVKEVT_MESSAGE, ovk::OVKEvent);
