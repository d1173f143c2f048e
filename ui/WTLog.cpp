#include "ui/WTLog.h"

#include "ui/WTBubbleArea.h"
#include "ui/WTLogWnd.h"
#include "ui/WTMainWindow.h"
#include "appbase/modal/WTModal.h"
#include "ui/WTMsgBubble.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>

namespace ovk {

wxDEFINE_EVENT(WTEVT_LOG, WTEvent);

std::atomic<bool> WTLog::s_debugEnabled{false};

WTLog::WTLog()
{
    Bind(WTEVT_LOG, &WTLog::OnEvent, this);
    Bind(wxEVT_TIMER, &WTLog::OnSliceTimer, this);
}

WTLog::~WTLog() = default;

WTLog& WTLog::Get()
{
    static WTLog* const instance = new WTLog;
    return *instance;
}

void WTLog::Post(int level, const wxString& text, int times)
{
    WTLog& log = Get();
    std::lock_guard<std::mutex> hold(log.m_lock);
    std::deque<Waiting>& waiting = log.m_waiting;
    const size_t look = std::min(waiting.size(), kWaitingRepeatWindow);
    bool counted = false;
    for (size_t k = waiting.size(); k-- > waiting.size() - look;) {
        if (waiting[k].level == level && waiting[k].text == text) {
            // Counted on the one before, which moves to the end: the entries stay in the order
            // they last came, as the window's rows do.
            Waiting repeated = std::move(waiting[k]);
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(k));
            repeated.times += std::max(1, times);
            waiting.push_back(std::move(repeated));
            counted = true;
            break;
        }
    }
    if (!counted) {
        waiting.push_back(Waiting{level, text, std::max(1, times)});
        if (waiting.size() > kMaxWaiting) {
            // A box is a question to the person and is never dropped.
            for (auto it = waiting.begin(); it != waiting.end(); ++it) {
                if (it->level != kErrorBox && it->level != kWarningBox) {
                    waiting.erase(it);
                    break;
                }
            }
        }
    }
    if (!log.m_eventPosted) {
        log.m_eventPosted = true;
        WTEvent event(WTEVT_LOG, 0);
        event.SetInt(level);
        wxQueueEvent(&log, event.Clone());
    }
}

size_t WTLog::GetWaitingCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_waiting.size();
}

void WTLog::Error(const wxString& text)
{
    Post(kError, text);
}

void WTLog::Warning(const wxString& text)
{
    Post(kWarning, text);
}

void WTLog::Message(const wxString& text)
{
    Post(kMessage, text);
}

void WTLog::ErrorBox(const wxString& text)
{
    Post(kErrorBox, text);
}

void WTLog::WarningBox(const wxString& text)
{
    Post(kWarningBox, text);
}

void WTLog::Debug(const wxString& text)
{
    Post(kDebug, text);
}

void WTLog::DebugIfEnabled(const wxString& text)
{
    if (IsDebugEnabled())
        Post(kDebug, text);
}

void WTLog::SetDebugEnabled(bool enabled)
{
    s_debugEnabled.store(enabled);
}

bool WTLog::IsDebugEnabled()
{
    return s_debugEnabled.load();
}

void WTLog::OnEvent(WTEvent&)
{
    TakeWhenDue();
}

void WTLog::OnSliceTimer(wxTimerEvent&)
{
    TakeWhenDue();
}

void WTLog::TakeWhenDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextTake) {
        // Resting: what comes meanwhile waits, and the oldest of a flood give way in the
        // queue as they would in the window.
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(m_nextTake - now);
        StartSliceTimer(static_cast<int>(rest.count()));
        return;
    }
    TakeWaiting();
}

void WTLog::StartSliceTimer(int ms)
{
    if (!m_slice)
        m_slice = std::make_unique<wxTimer>(this);
    m_slice->StartOnce(std::max(1, ms));
}

void WTLog::TakeWaiting()
{
    // A box's own loop runs while an entry is shown: the entries after it wait for it to close,
    // so that they come in posting order.
    if (m_taking)
        return;
    m_taking = true;
    using Clock = std::chrono::steady_clock;
    // The work done, without the time a box waited for the person.
    Clock::duration worked{};
    bool listChanged = false;
    bool more = false;
    size_t taken = 0;
    for (;;) {
        Waiting entry;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_waiting.empty()) {
                m_eventPosted = false;
                break;
            }
            if (worked >= std::chrono::milliseconds(kSliceMs)) {
                more = true;
                break;
            }
            entry = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        ++taken;
        const auto start = Clock::now();
        Show(entry, listChanged);
        if (entry.level != kErrorBox && entry.level != kWarningBox)
            worked += Clock::now() - start;
    }
    // A flood: the slice was full, or took many entries.
    const bool flood = more || taken >= kFloodEntries;
    const auto start = Clock::now();
    if (listChanged)
        if (WTMainWindow* main = FindMainWindow(); main && main->GetLogWindow())
            main->GetLogWindow()->ShowNewEntries();
    const int bubblesIn = ShowBubbles(!flood);
    const auto end = Clock::now();
    worked += end - start;
    m_taking = false;
    // After a flood's take the GUI thread is the rest's for a while: the toolkit draws and
    // answers, and the flood's other work (the plug-in messages that make it log) goes on.
    // A few entries are shown as they come.
    m_nextTake = flood ? end + std::min<Clock::duration>(worked * kRestFactor, std::chrono::milliseconds(kMaxRestMs))
                       : end;
    // The rest of the entries by a timer: not as an event, which the toolkit would hand over
    // in the same go. Bubbles held back come with the next take, or by themselves.
    const int rest = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(m_nextTake - end).count());
    if (more)
        StartSliceTimer(rest);
    else if (bubblesIn > 0)
        StartSliceTimer(std::max(rest, bubblesIn));
}

void WTLog::Show(const Waiting& entry, bool& listChanged)
{
    WTMainWindow* main = FindMainWindow();
    bool fresh = true;
    if (main != nullptr && main->GetLogWindow() != nullptr) {
        fresh = main->GetLogWindow()->AppendEntry(entry.level, entry.text, entry.times);
        listChanged = true;
    }
    const bool box = entry.level == kErrorBox || entry.level == kWarningBox;
    if (!box) {
        if (fresh && entry.level != kDebug)
            KeepBubble(entry.level, entry.text);
        return;
    }
    // The rows and bubbles so far are on screen before the box waits.
    if (listChanged && main && main->GetLogWindow()) {
        main->GetLogWindow()->ShowNewEntries();
        listChanged = false;
    }
    ShowBubbles(true);
    ShowEntry(main, entry.level, entry.text, fresh);
}

void WTLog::KeepBubble(int level, const wxString& text)
{
    WTMainWindow* main = FindMainWindow();
    WTBubbleArea* area = main != nullptr ? main->GetBubbleArea() : nullptr;
    if (area == nullptr)
        return;
    // What ShowBubble would do entry by entry, decided without making the windows: only those
    // still on screen when the bubbles are made are made.
    const size_t open = area->GetOpenCount();
    const size_t staying = open > m_bubblesGivingWay ? open - m_bubblesGivingWay : 0;
    if (staying + m_bubblesDue.size() >= kMaxBubbles) {
        if (level != kError)
            return;
        if (staying > 0)
            ++m_bubblesGivingWay;
        else
            m_bubblesDue.pop_front();
    }
    m_bubblesDue.push_back(Waiting{level, text, 1});
}

int WTLog::ShowBubbles(bool now)
{
    if (m_bubblesDue.empty())
        return 0;
    const auto clock = std::chrono::steady_clock::now();
    const auto due = m_bubblesShown + std::chrono::milliseconds(kBubbleGapMs);
    if (!now && clock < due)
        return static_cast<int>(std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(due - clock).count()));
    m_bubblesShown = clock;
    WTMainWindow* main = FindMainWindow();
    WTBubbleArea* area = main != nullptr ? main->GetBubbleArea() : nullptr;
    std::deque<Waiting> kept;
    kept.swap(m_bubblesDue);
    const size_t givingWay = m_bubblesGivingWay;
    m_bubblesGivingWay = 0;
    if (area == nullptr)
        return 0;
    for (size_t i = 0; i < givingWay; ++i)
        if (!area->GiveWay())
            break;
    for (const Waiting& entry : kept)
        ShowBubble(main, entry.level, entry.text);
    return 0;
}

WTMainWindow* WTLog::FindMainWindow()
{
    if (wxTheApp == nullptr)
        return nullptr;
    return dynamic_cast<WTMainWindow*>(wxTheApp->GetTopWindow());
}

void WTLog::OnLogEvent(int level, const wxString& text, int times)
{
    WTMainWindow* main = FindMainWindow();
    // A repeat only counts in the log; it opens no bubble of its own.
    bool fresh = true;
    if (main != nullptr && main->GetLogWindow() != nullptr)
        fresh = main->GetLogWindow()->AddEntry(level, text, times);
    ShowEntry(main, level, text, fresh);
}

void WTLog::ShowEntry(WTMainWindow* main, int level, const wxString& text, bool fresh)
{
    wxWindow* parent = main != nullptr ? main->GetFrame() : nullptr;

    switch (level) {
    case kWarningBox:
        WTMessageBox(text, _("Warning"), wxOK | wxICON_WARNING, parent);
        break;
    case kErrorBox:
        WTMessageBox(text, _("Error"), wxOK | wxICON_ERROR, parent);
        break;
    case kDebug:
        break;
    default:
        if (fresh)
            ShowBubble(main, level, text);
        break;
    }
}

void WTLog::ShowBubble(WTMainWindow* main, int level, const wxString& text)
{
    WTBubbleArea* area = main != nullptr ? main->GetBubbleArea() : nullptr;
    if (area == nullptr)
        return;
    // Beyond a few open bubbles the rest is in the log only: each bubble is a window of its
    // own, and a flood of them would keep the toolkit from answering. An error is never left
    // untold for bubbles that came before it (start-up messages fill them in the first
    // seconds): the oldest gives way.
    if (area->GetOpenCount() >= kMaxBubbles && !(level == kError && area->GiveWay()))
        return;
    area->AddBubble(new WTMsgBubble(area, level, text));
}

} // namespace ovk
