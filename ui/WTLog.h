#pragma once

#include "core/WTEvent.h"

#include <wx/event.h>

#include <atomic>

namespace ovk {

class WTMainWindow;

// The log event: id 0, integer = level, text = the message. Its clone (made on the posting
// thread) owns a copy of the text.
wxDECLARE_EVENT(WTEVT_LOG, WTEvent);

// The controller's one place for reporting to the user, callable from any thread. Every call
// posts an event; on the GUI thread the entry goes to the main frame's log window and, by
// level, into a message bubble or a modal box, only after the handler that logged has
// returned, in posting order. The log does not translate: pass texts that have already been
// through the catalogue.
class WTLog : public wxEvtHandler
{
public:
    enum Level
    {
        kError = 0,      // log window and error bubble
        kWarning = 1,    // log window and warning bubble
        kMessage = 2,    // log window and message bubble
        kErrorBox = 3,   // log window and modal "Error" box
        kWarningBox = 4, // log window and modal "Warning" box
        kDebug = 5,      // log window only
    };

    // Bubbles open at once at most; later entries go to the log window only.
    static constexpr size_t kMaxBubbles = 4;

    // The one instance; created on first use (thread-safe) and never deleted.
    static WTLog& Get();

    static void Error(const wxString& text);
    static void Warning(const wxString& text);
    static void Message(const wxString& text);
    static void ErrorBox(const wxString& text);
    static void WarningBox(const wxString& text);
    static void Debug(const wxString& text);
    // A debug entry only when "/settings/logdebug" is on. The setting is mirrored in an atomic
    // flag (the configuration store has no lock of its own and worker threads call this):
    // the application object loads it at start-up, whoever writes the setting calls
    // SetDebugEnabled.
    static void DebugIfEnabled(const wxString& text);
    static void SetDebugEnabled(bool enabled);
    static bool IsDebugEnabled();

    // Posts an entry of any level (the functions above use it).
    static void Post(int level, const wxString& text);

    // GUI thread: shows one entry.
    void OnLogEvent(int level, const wxString& text);

    ~WTLog() override;

private:
    WTLog();
    void OnEvent(WTEvent& event);
    // The main frame: the application's top window when it is one. Looked up at every entry,
    // not only when the instance was made, so that a log used before the frame existed still
    // reaches it later.
    static WTMainWindow* FindMainWindow();

    static std::atomic<bool> s_debugEnabled;
};

} // namespace ovk
