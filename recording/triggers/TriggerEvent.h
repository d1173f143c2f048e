#pragma once

#include <wx/event.h>

namespace ovk {

// What a fired trigger posts to the controller. The event type names the action; the text
// stays empty. Clone copies the text so that the event can be queued from the acquisition
// thread.
class TriggerEvent : public wxEvent
{
public:
    explicit TriggerEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxEvent(id, type) {}
    TriggerEvent(const TriggerEvent& other) : wxEvent(other), m_text(other.m_text.Clone()) {}

    wxEvent* Clone() const override { return new TriggerEvent(*this); }

    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }

private:
    wxString m_text;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(TriggerEvent);
};

wxDECLARE_EVENT(EVT_TRIGGER_RECORD_START, TriggerEvent);
wxDECLARE_EVENT(EVT_TRIGGER_RECORD_STOP, TriggerEvent);
wxDECLARE_EVENT(EVT_TRIGGER_FETCH_SAMPLING_VALUES, TriggerEvent);

} // namespace ovk
