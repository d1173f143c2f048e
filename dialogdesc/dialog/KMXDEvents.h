#pragma once

// The events by which a setup page reports to the window that holds it: the command it wrote
// (wxActionEvent) and the edited state of a text control (ovk::KMXRemoteEvent).

#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/window.h>

class wxActionEvent;
wxDECLARE_EVENT(wxEVT_KMX_ACTION, wxActionEvent);

// The command a widget's change makes. The event travels queued from the panel to the page
// and on to the holder, and a rebuild may destroy the widget meanwhile: the widget is held by
// a weak reference, never as the event's object.
class wxActionEvent : public wxEvent
{
public:
    wxActionEvent() : wxEvent(0, wxEVT_KMX_ACTION) {}
    wxEvent* Clone() const override { return new wxActionEvent(*this); }

    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }
    // None once the widget is gone.
    wxWindow* GetSender() const { return m_sender.get(); }
    void SetSender(wxWindow* sender) { m_sender = sender; }
    // The instrument did not take the whole command within the page's time limit.
    bool WriteFailed() const { return m_writeFailed; }
    void SetWriteFailed(bool failed) { m_writeFailed = failed; }
    // Why nothing was sent (a value the instrument cannot take); empty when it was sent.
    const wxString& GetRefusal() const { return m_refusal; }
    void SetRefusal(const wxString& reason) { m_refusal = reason; }

private:
    wxString m_text;
    wxWeakRef<wxWindow> m_sender;
    bool m_writeFailed = false;
    wxString m_refusal;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(wxActionEvent);
};

namespace ovk {

class KMXRemoteEvent;
}
wxDECLARE_EVENT(wxEVT_KMX_VALUE_EDITED, ovk::KMXRemoteEvent);
wxDECLARE_EVENT(wxEVT_KMX_EDIT_DONE, ovk::KMXRemoteEvent);

namespace ovk {

// A text control went into or out of its edited state; travels up like a command event.
class KMXRemoteEvent : public wxEvent
{
public:
    KMXRemoteEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxEvent(id, type)
    {
        m_propagationLevel = wxEVENT_PROPAGATE_MAX;
    }
    wxEvent* Clone() const override { return new KMXRemoteEvent(*this); }

    int GetInt() const { return m_int; }
    void SetInt(int n) { m_int = n; }
    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }
    void* GetPointer() const { return m_pointer; }
    void SetPointer(void* p) { m_pointer = p; }

private:
    int m_int = 0;
    wxString m_text;
    void* m_pointer = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(KMXRemoteEvent);
};

} // namespace ovk
