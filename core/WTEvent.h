#pragma once

#include "core/WTRequest.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include <wx/event.h>

class TiXmlDocument;

namespace ovk {

class WTPluginConnection;

// The event that carries this system's payloads from worker threads to windows. Posting
// clones it; the clone owns copies of the text and the requests but never the client data,
// whose owner the event type fixes (a heap WTMessage for plug-in messages, an answer flag
// for the watchdog's events).
class WTEvent : public wxEvent
{
public:
    explicit WTEvent(wxEventType type = wxEVT_NULL, int id = 0);
    WTEvent(const WTEvent& other);

    wxEvent* Clone() const override { return new WTEvent(*this); }

    int GetInt() const { return m_int; }
    void SetInt(int value) { m_int = value; }
    const wxString& GetString() const { return m_text; }
    void SetString(const wxString& text) { m_text = text; }
    void* GetClientData() const { return m_clientData; }
    void SetClientData(void* data) { m_clientData = data; }

    const std::vector<WTRequest>& GetRequests() const { return m_requests; }
    std::vector<WTRequest>& GetRequests() { return m_requests; }
    void SetRequests(const std::vector<WTRequest>& requests) { m_requests = requests; }

private:
    int m_int = 0;
    wxString m_text;
    void* m_clientData = nullptr;
    std::vector<WTRequest> m_requests;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(WTEvent);
};

// One acknowledgement the watchdog is waiting for and the plug-ins that still owe it.
struct WTWatchdogEntry
{
    int32_t kind = 0; // 0x1 stop, 0x2 close, 0x4 configuration
    // The phase of that kind the answers were asked for in (a new one at each stop, close or
    // configuration request): a report waits and is acted on only while that phase lasts.
    int32_t phase = 0;
    time_t since = 0; // from when its plug-ins owe the answer (whole calendar seconds)
    std::vector<WTPluginConnection*> plugins;
    // The same plug-ins by number: the watchdog keeps and compares numbers only, since a
    // record's address may be taken by a later connection.
    std::vector<int32_t> numbers;
};
using WTWatchdogEntryList = std::vector<WTWatchdogEntry>;

wxDECLARE_EVENT(WTEVT_PLUGIN_MESSAGE, WTEvent);

class WTWatchdogEvent;
wxDECLARE_EVENT(WTEVT_WATCHDOG_PING, WTWatchdogEvent);
wxDECLARE_EVENT(WTEVT_WATCHDOG_REPORT, WTWatchdogEvent);

// The ping hands the GUI thread the watchdog's own list to fill (so the clone that is
// delivered refers to the same list); a report carries its own copy, because the watchdog
// goes on changing its list while the report waits in the queue.
class WTWatchdogEvent : public WTEvent
{
public:
    WTWatchdogEvent(wxEventType type, WTWatchdogEntryList* entries);
    WTWatchdogEvent(const WTWatchdogEvent& other) = default;

    wxEvent* Clone() const override { return new WTWatchdogEvent(*this); }

    // The ping's kept pointer, or the address of the own copy for every other type.
    WTWatchdogEntryList* GetData();

private:
    WTWatchdogEntryList* m_data = nullptr;
    WTWatchdogEntryList m_entries;
};

// A plug-in configuration to load, or the document to fill when saving; never owned.
class WTLoadSaveEvent : public WTEvent
{
public:
    explicit WTLoadSaveEvent(wxEventType type = wxEVT_NULL, int id = 0) : WTEvent(type, id) {}
    WTLoadSaveEvent(const WTLoadSaveEvent& other) = default;

    wxEvent* Clone() const override { return new WTLoadSaveEvent(*this); }

    TiXmlDocument* GetDocument() const { return m_document; }
    void SetDocument(TiXmlDocument* document) { m_document = document; }

private:
    TiXmlDocument* m_document = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(WTLoadSaveEvent);
};

// The inherited requests hold a plug-in's whole request list, the changed list what was
// added or changed.
class WTRqListChangeEvent : public WTEvent
{
public:
    explicit WTRqListChangeEvent(wxEventType type = wxEVT_NULL, int id = 0) : WTEvent(type, id) {}
    WTRqListChangeEvent(const WTRqListChangeEvent& other) = default;

    wxEvent* Clone() const override { return new WTRqListChangeEvent(*this); }

    const std::vector<WTRequest>& GetChanged() const { return m_changed; }
    void SetChanged(const std::vector<WTRequest>& changed) { m_changed = changed; }
    int32_t GetFlag() const { return m_flag; }
    void SetFlag(int32_t flag) { m_flag = flag; }

private:
    std::vector<WTRequest> m_changed;
    int32_t m_flag = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(WTRqListChangeEvent);
};

} // namespace ovk
