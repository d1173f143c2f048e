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
    for (size_t k = waiting.size() - look; k < waiting.size() && !counted; ++k) {
        if (waiting[k].level == level && waiting[k].text == text) {
            waiting[k].times += std::max(1, times);
            counted = true;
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
    TakeWaiting();
}

void WTLog::OnSliceTimer(wxTimerEvent&)
{
    TakeWaiting();
}

void WTLog::TakeWaiting()
{
    // A box's own loop runs while an entry is shown: the entries after it wait for it to close,
    // so that they come in posting order.
    if (m_taking)
        return;
    m_taking = true;
    const auto start = std::chrono::steady_clock::now();
    bool listChanged = false;
    bool more = false;
    for (;;) {
        Waiting entry;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_waiting.empty()) {
                m_eventPosted = false;
                break;
            }
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kSliceMs)) {
                more = true;
                break;
            }
            entry = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        Show(entry, listChanged);
    }
    if (listChanged)
        if (WTMainWindow* main = FindMainWindow(); main && main->GetLogWindow())
            main->GetLogWindow()->ShowNewEntries();
    m_taking = false;
    // The rest after the toolkit has drawn and answered: not as an event, which it would hand
    // over in the same go.
    if (more) {
        if (!m_slice)
            m_slice = std::make_unique<wxTimer>(this);
        m_slice->StartOnce(1);
    }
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
    if (box && listChanged && main && main->GetLogWindow()) {
        // The rows so far are in the window before the box waits.
        main->GetLogWindow()->ShowNewEntries();
        listChanged = false;
    }
    ShowEntry(main, entry.level, entry.text, fresh);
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
        // Beyond a few open bubbles the rest is in the log only: each bubble is a window of
        // its own, and a flood of them would keep the toolkit from answering.
        if (fresh && main != nullptr && main->GetBubbleArea() != nullptr &&
            main->GetBubbleArea()->GetBubbles().size() < kMaxBubbles) {
            WTBubbleArea* area = main->GetBubbleArea();
            area->AddBubble(new WTMsgBubble(area, level, text));
        }
        break;
    }
}

} // namespace ovk
