/*
 * Connects a plug-in window to the events of its application object and to a refresh timer. A
 * start event resets the record count and starts the timer at its shortest interval; each tick
 * then lets the leaf redraw through OnNewData and picks the next interval from how many records
 * came since the last tick. The handlers for a changed source or request list only reset that
 * count.
 */
#include "plugin/framework/gui/WTSharedPluginFrame.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugEvents.h"
#include "plugin/framework/WTPlugLimits.h"
#include "plugin/framework/WTPlugSrc.h"

#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

namespace ovk {

WTSharedPluginFrame::WTSharedPluginFrame(const wxString& title, const wxSize& size)
    : WTPluginFrame(title, size)
    , m_interval(WTPlugLimits::kRefreshMinMs)
    , m_minimum(WTPlugLimits::kRefreshMinMs)
    , m_maximum(WTPlugLimits::kRefreshMaxMs)
    , m_step(WTPlugLimits::kRefreshStepMs)
    , m_timer(this, WTPlugLimits::kRefreshStepMs, WTPlugLimits::kRefreshMinMs,
              WTPlugLimits::kRefreshMaxMs)
    , m_title(title)
{
    wxApp* app = wxTheApp;
    // The plug-in events are bound on the application, not on the frame. The private forwarders
    // registered here call the virtual handlers, so a leaf's override is reached without a binding
    // of its own.
    app->Bind(wtEVT_PLUGIN_START, &WTSharedPluginFrame::OnStartStopEvent, this);
    app->Bind(wtEVT_PLUGIN_STOP, &WTSharedPluginFrame::OnStartStopEvent, this);
    app->Bind(wtEVT_PLUGIN_VALUES_ADDED, &WTSharedPluginFrame::OnAddedEvent, this);
    app->Bind(wtEVT_PLUGIN_VALUES_CHANGED, &WTSharedPluginFrame::OnChangedEvent, this);
    Bind(wxEVT_TIMER, &WTSharedPluginFrame::OnTimer, this);
}

WTSharedPluginFrame::~WTSharedPluginFrame()
{
    m_timer.Stop();
    wxApp* app = wxTheApp;
    // The application can outlive the frame, so bindings left in place would call into a destroyed
    // object. With no application left there is nothing to unbind.
    if (!app)
        return;
    app->Unbind(wtEVT_PLUGIN_START, &WTSharedPluginFrame::OnStartStopEvent, this);
    app->Unbind(wtEVT_PLUGIN_STOP, &WTSharedPluginFrame::OnStartStopEvent, this);
    app->Unbind(wtEVT_PLUGIN_VALUES_ADDED, &WTSharedPluginFrame::OnAddedEvent, this);
    app->Unbind(wtEVT_PLUGIN_VALUES_CHANGED, &WTSharedPluginFrame::OnChangedEvent, this);
}

void WTSharedPluginFrame::DropThemeDefaults()
{
    // A value with its m_has flag set was given to the frame explicitly and stays; one without it
    // is only a kept theme default.
    if (!m_hasFont)
        m_font = wxNullFont;
    if (!m_hasFgCol)
        m_foregroundColour = wxNullColour;
    if (!m_hasBgCol)
        m_backgroundColour = wxNullColour;
}

void WTSharedPluginFrame::KeepThemeDefaults()
{
    // The getters return a valid member as it is, so without dropping the old copies first they
    // would hand back the previous theme's values.
    DropThemeDefaults();
    m_font = GetFont();
    m_foregroundColour = GetForegroundColour();
    m_backgroundColour = GetBackgroundColour();
    if (m_keepsThemeDefaults)
        return;
    // The handler below calls this method again; the flag keeps it from being bound once more at
    // each theme change.
    m_keepsThemeDefaults = true;
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        KeepThemeDefaults();
        event.Skip();
    });
}

void WTSharedPluginFrame::OnSourceChanged(WTEvent& event)
{
    event.Skip();
    // The next tick measures from zero: a source then holding 50 records counts as 50 new ones.
    m_lastCount = 0;
}

void WTSharedPluginFrame::OnRequestListChanged(WTRqListChangeEvent& event)
{
    event.Skip();
    m_lastCount = 0;
}

void WTSharedPluginFrame::OnRequestRangesChanged(WTRqListChangeEvent& event)
{
    event.Skip();
    m_lastCount = 0;
}

void WTSharedPluginFrame::OnConnected(WTEvent& event)
{
    event.Skip();
    if (event.GetEventType() != wtEVT_PLUGIN_CONNECTED)
        return;
    Enable(true);
    // Built from the stored title, so another connection replaces the ID instead of appending a
    // second one.
    SetTitle(wxString::Format("%s (ID: %d)", m_title, WTPlugApp::Get().GetPluginId()));
}

wxMenuBar* WTSharedPluginFrame::MakeMenuBar()
{
    wxMenuBar* bar = WTPluginFrame::MakeMenuBar();
    const int index = bar->FindMenu(_("File"));
    if (index != wxNOT_FOUND) {
        wxMenu* file = bar->GetMenu(size_t(index));
        file->Insert(0, kCmdRequestValue, _("Request value"));
        file->Insert(1, kCmdRemoveValue, _("Remove value"));
        file->InsertSeparator(2);
    }
    return bar;
}

wxToolBar* WTSharedPluginFrame::MakeToolBar()
{
    wxToolBar* tools = WTPluginFrame::MakeToolBar();
    tools->SetToolBitmapSize(wxSize(22, 22));
    tools->AddTool(kCmdRequestValue, _("Request value"), LoadToolIcon("add.png"),
                   _("Request a value"), wxITEM_NORMAL);
    return tools;
}

void WTSharedPluginFrame::OnCommand(wxCommandEvent& event)
{
    WTPluginFrame::OnCommand(event);
    if (event.GetId() == kCmdRequestValue || event.GetId() == kCmdRemoveValue)
        WTPlugApp::Get().OpenValueSelection();
}

void WTSharedPluginFrame::OnStartStop(WTEvent& event)
{
    event.Skip();
    if (event.GetEventType() == wtEVT_PLUGIN_START) {
        m_lastCount = 0;
        m_interval = m_minimum;
        m_timer.Start(m_interval);
    } else {
        m_timer.Stop();
        // Draws what came after the last tick, since no further tick follows.
        OnNewData();
    }
}

void WTSharedPluginFrame::OnTimer(wxTimerEvent&)
{
    OnNewData();
    const WTPlugSrc* source = WTPlugApp::Get().GetSource();
    const int n = source ? source->GetCount() : 0;
    // With 120 records at the last tick and 150 now, the difference passed is 30; a missing source
    // counts as 0 records.
    m_interval = WTAdaptInterval(m_interval, n - m_lastCount, m_minimum, m_maximum, m_step);
    m_timer.Start(m_interval);
    m_lastCount = n;
}

} // namespace ovk
