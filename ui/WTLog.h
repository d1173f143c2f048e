#pragma once

#include "core/WTEvent.h"

#include <wx/event.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include <wx/timer.h>

namespace ovk {

class WTMainWindow;

// The log event: id 0, integer = level, text = the message. Its clone (made on the posting
// thread) owns a copy of the text.
wxDECLARE_EVENT(WTEVT_LOG, WTEvent);

// The controller's one place for reporting to the user, callable from any thread. Every call
// queues its entry and posts an event when none is on its way; on the GUI thread the entries go
// to the main frame's log window and, by level, into a message bubble or a modal box, only
// after the handler that logged has returned, in posting order.
//
// A flood of entries (a peer that makes the controller log, tens of thousands at once) must
// not hold the GUI thread: the toolkit hands queued events over in one go, without drawing or
// answering in between, so the entries are not events of their own. The GUI thread takes them
// for at most kSliceMs at a time, shows the log window's rows and the bubbles once per slice,
// and then rests while a timer waits, so the window draws and answers and the flood's other
// work goes on between slices. An entry equal to one of the latest waiting counts there, and
// the waiting entries are bounded by the log window's rows (the oldest give way, as they
// would in the window).
//
// The log does not translate: pass texts that have already been through the catalogue.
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

    // Bubbles open at once at most. When they are all open a later error (a lost instrument is
    // one) takes the place of the oldest; a later warning or message goes to the log window
    // only.
    static constexpr size_t kMaxBubbles = 4;
    // While a flood lasts its bubbles are made at most this often
    // (each is a window of its own), from the latest entries; otherwise, and once it is over,
    // with their rows.
    static constexpr int kBubbleGapMs = 250;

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

    // The GUI thread's share of a flood before it draws and answers again.
    static constexpr int kSliceMs = 20;
    // A take that filled its slice or took this many entries is a flood's. After it the log
    // rests kRestFactor times as long as the take worked (at most kMaxRestMs): in a flood it
    // has a fifth of the GUI thread, and the entries that would only push each other out of
    // the window's rows give way in the queue unshown.
    static constexpr size_t kFloodEntries = 100;
    static constexpr int kRestFactor = 4;
    static constexpr int kMaxRestMs = 200;
    // Entries waiting for the GUI thread at most: as many as the log window keeps.
    static constexpr size_t kMaxWaiting = 1000;
    // A waiting entry equal to one of this many latest counts there.
    static constexpr size_t kWaitingRepeatWindow = 8;

    // Posts an entry of any level (the functions above use it); `times` > 1 stands for that
    // many equal entries, counted on one row.
    static void Post(int level, const wxString& text, int times = 1);

    // GUI thread: shows one entry (`times` equal ones).
    void OnLogEvent(int level, const wxString& text, int times = 1);

    // Entries waiting for the GUI thread.
    size_t GetWaitingCount();

    ~WTLog() override;

private:
    struct Waiting
    {
        int level;
        wxString text;
        int times;
    };

    WTLog();
    void OnEvent(WTEvent& event);
    void OnSliceTimer(wxTimerEvent& event);
    // Takes the waiting entries, or, while the log rests, sets the timer for when it is over.
    void TakeWhenDue();
    void StartSliceTimer(int ms);
    // Shows waiting entries for at most kSliceMs; a timer takes the rest.
    void TakeWaiting();
    void Show(const Waiting& entry, bool& listChanged);
    // Keeps an entry's bubble for the next ShowBubbles, as ShowBubble would treat it.
    void KeepBubble(int level, const wxString& text);
    // Makes the bubbles kept; unless `now`, only when the last were made kBubbleGapMs ago.
    // The milliseconds until they may be made when they were held back, else 0.
    int ShowBubbles(bool now);
    // The box of an entry, or its bubble at once (`fresh`: it made a row of its own).
    static void ShowEntry(WTMainWindow* main, int level, const wxString& text, bool fresh);
    static void ShowBubble(WTMainWindow* main, int level, const wxString& text);
    // The main frame: the application's top window when it is one. Looked up at every entry,
    // not only when the instance was made, so that a log used before the frame existed still
    // reaches it later.
    static WTMainWindow* FindMainWindow();

    static std::atomic<bool> s_debugEnabled;

    std::mutex m_lock;             // guards m_waiting and m_eventPosted
    std::deque<Waiting> m_waiting; // oldest first
    bool m_eventPosted = false;
    bool m_taking = false;         // GUI thread: inside TakeWaiting (a box's loop may re-enter)
    // GUI thread: bubbles not made yet, oldest first, and when the last were made.
    std::deque<Waiting> m_bubblesDue;
    size_t m_bubblesGivingWay = 0; // open bubbles that give way to those due
    std::chrono::steady_clock::time_point m_bubblesShown{};
    std::unique_ptr<wxTimer> m_slice; // made at its first use, when the application exists
    std::chrono::steady_clock::time_point m_nextTake{}; // GUI thread: the end of the rest
};

} // namespace ovk
