/*
 * Shows a busy cursor and a status text from WaitBegins until WaitEnds, which the wait budget
 * calls on its observer. The m_pushed flag keeps the two balanced, so the cursor and the status
 * text are each pushed once and popped once.
 */
#include "controller/WTCtrlWaitView.h"

#include "appbase/modal/WTTestHooks.h"
#include "instrument/io/KMXWaitBudget.h"

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

namespace ovk {

namespace {

// A test reads what the window shows while it answers no query: written in the wait.
void ReportShown(wxStatusBar* bar)
{
    if (!WTTestHooks::IsActive())
        return;
    wxString text;
    text << "busy=" << (wxIsBusy() ? 1 : 0) << "\n";
    if (bar != nullptr && bar->GetFieldsCount() > WTCtrlWaitView::kField)
        text << "status=" << bar->GetStatusText(WTCtrlWaitView::kField) << "\n";
    WTTestHooks::Report("waiting", text);
}

} // namespace

WTCtrlWaitView::WTCtrlWaitView(wxFrame& frame) : m_frame(frame)
{
    KMXWaitBudget::SetObserver(this);
    if (WTTestHooks::IsActive())
        WTTestHooks::AddCommand("waitscreenshot", [this](const wxString& path) { m_screenshot = path; });
}

WTCtrlWaitView::~WTCtrlWaitView()
{
    // The observer is withdrawn first, so no new wait can reach the object while it is being
    // destroyed.
    KMXWaitBudget::SetObserver(nullptr);
    // Replaces the command with an empty one, because the earlier lambda holds this object's
    // address.
    if (WTTestHooks::IsActive())
        WTTestHooks::AddCommand("waitscreenshot", [](const wxString&) {});
    if (m_pushed)
        WaitEnds();
}

void WTCtrlWaitView::WaitBegins(const wxString& what)
{
    // A wait begun inside another is ignored: the first text stays, and the first WaitEnds clears
    // it.
    if (m_pushed)
        return;
    m_pushed = true;
    wxBeginBusyCursor();
    wxStatusBar* bar = m_frame.GetStatusBar();
    if (bar != nullptr && bar->GetFieldsCount() > kField) {
        bar->PushStatusText(what, kField);
        bar->Update();
    }
    ReportShown(bar);
    if (!m_screenshot.empty()) {
        WTTestHooks::SaveScreenshot(m_screenshot, &m_frame);
        // Cleared after use, so one command gives one picture.
        m_screenshot.clear();
    }
}

void WTCtrlWaitView::WaitEnds()
{
    if (!m_pushed)
        return;
    m_pushed = false;
    wxStatusBar* bar = m_frame.GetStatusBar();
    if (bar != nullptr && bar->GetFieldsCount() > kField)
        bar->PopStatusText(kField);
    wxEndBusyCursor();
}

} // namespace ovk
