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

namespace ovk {

wxDEFINE_EVENT(WTEVT_LOG, WTEvent);

std::atomic<bool> WTLog::s_debugEnabled{false};

WTLog::WTLog()
{
    Bind(WTEVT_LOG, &WTLog::OnEvent, this);
}

WTLog::~WTLog() = default;

WTLog& WTLog::Get()
{
    static WTLog* const instance = new WTLog;
    return *instance;
}

void WTLog::Post(int level, const wxString& text)
{
    WTEvent event(WTEVT_LOG, 0);
    event.SetInt(level);
    event.SetString(text);
    wxQueueEvent(&Get(), event.Clone());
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

void WTLog::OnEvent(WTEvent& event)
{
    OnLogEvent(event.GetInt(), event.GetString());
}

WTMainWindow* WTLog::FindMainWindow()
{
    if (wxTheApp == nullptr)
        return nullptr;
    return dynamic_cast<WTMainWindow*>(wxTheApp->GetTopWindow());
}

void WTLog::OnLogEvent(int level, const wxString& text)
{
    WTMainWindow* main = FindMainWindow();
    // A repeat only counts in the log; it opens no bubble of its own.
    bool fresh = true;
    if (main != nullptr && main->GetLogWindow() != nullptr)
        fresh = main->GetLogWindow()->AddEntry(level, text);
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
