/*
 * Shows the instrument's setup pages in a notebook and keeps them in step with it. Start probes
 * the instrument once, then fetches the pages and arms a one-shot timer for polling. Page commands
 * arrive in OnAction after they were written, with their outcome; a poll can still bring a later
 * refusal, which is shown on the widget that sent last. A menu change, reported by a poll or
 * caused by a command, leads to RebuildPages, which replaces the leading pages and arms the timer
 * again. This all runs on the window's own thread, so each exchange is bounded by a time limit.
 */
#include "dialogdesc/dialog/wxRemoteSetupPanel.h"

#include "dialogdesc/dialog/KMXDEvents.h"
#include "dialogdesc/KMXDRemoteProtocol.h"
#include "dialogdesc/dialog/wxKMXDialog.h"
#include "instrument/io/KMXIOBase.h"

#include <wx/artprov.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>


wxRemoteSetupPanel::wxRemoteSetupPanel(wxWindow* parent, ovk::KMXIOBase* io, int timeoutMs)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "remoteSetup"),
      m_io(io),
      m_timeoutMs(timeoutMs),
      m_timer(this, kTimerId)
{
    Bind(wxEVT_KMX_ACTION, &wxRemoteSetupPanel::OnAction, this);
    Bind(wxEVT_TIMER, &wxRemoteSetupPanel::OnTimer, this, kTimerId);
    Bind(wxEVT_KMX_VALUE_EDITED, &wxRemoteSetupPanel::OnEditHint, this);
    Bind(wxEVT_KMX_EDIT_DONE, &wxRemoteSetupPanel::OnEditDone, this);
    m_box = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_box);
}

wxRemoteSetupPanel::~wxRemoteSetupPanel()
{
    // The timer sends its events to this panel, so it is stopped before the panel goes.
    m_timer.Stop();
}

bool wxRemoteSetupPanel::Start()
{
    // A second call repeats neither the probe nor the pages, it returns the first result.
    if (m_started)
        return m_supported;
    m_started = true;
    m_supported = IsSupported();
    if (m_supported) {
        m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(600, 300), 0, "notebook");
        // A link that ended (a plug-in's controller gone) ends the fetching: each page would
        // wait its full time limit for nothing.
        for (size_t n = 0; n < std::size(KMXD_PAGES) && m_io->IsOpen(); ++n)
            AddPage(n, false);
        m_box->Add(m_notebook, 1, wxEXPAND | wxFIXED_MINSIZE, 0);
        m_status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE, "staticText");
        m_box->Add(m_status, 0, wxEXPAND | wxALL, 5);
        // Does nothing if a page failed above, since AddPage then cleared m_polling.
        ScheduleNextPoll();
    } else {
        m_polling = false;
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_OTHER)), 0);
        row->Add(new wxStaticText(this, wxID_ANY,
                                  _("The connected device doesn't support remote\ncontrol via menu settings!")),
                 1, wxEXPAND | wxALL, 10);
        m_box->Add(row, 1, wxEXPAND | wxALL, 1);
    }
    m_box->SetSizeHints(this);
    Layout();
    return m_supported;
}

wxKMXDialog* wxRemoteSetupPanel::GetPage(size_t n) const
{
    if (m_notebook == nullptr || n >= m_notebook->GetPageCount())
        return nullptr;
    // The cast holds because AddPage puts only wxKMXDialog pages into this notebook.
    return static_cast<wxKMXDialog*>(m_notebook->GetPage(n));
}

wxString wxRemoteSetupPanel::GetStatus() const
{
    return m_status ? m_status->GetLabel() : wxString();
}

void wxRemoteSetupPanel::StopPolling()
{
    // Stopping the timer alone would not last: a rebuild ends in ScheduleNextPoll, which looks at
    // this flag.
    m_polling = false;
    m_timer.Stop();
}

void wxRemoteSetupPanel::AddPage(size_t n, bool insert)
{
    // The page's constructor fetches and builds, so this line waits for the instrument. The new
    // page is added without being selected.
    auto* page = new wxKMXDialog(m_notebook, wxID_ANY, KMXD_PAGES[n].query, m_io, m_timeoutMs);
    if (insert)
        m_notebook->InsertPage(n, page, KMXD_PAGES[n].label, false);
    else
        m_notebook->AddPage(page, KMXD_PAGES[n].label, false);
    // One page that did not arrive or parse ends polling for the whole panel.
    if (!page->IsParsed())
        m_polling = false;
}

bool wxRemoteSetupPanel::IsSupported()
{
    if (m_io == nullptr || !m_io->IsOpen())
        return false;
    const KMXRemoteLimits& limits = KMXRemoteLimits::Get();
    std::string reply;
    // A reply of any length decides; only silence is asked again. A late answer to an
    // earlier probe is read away before the probe goes out again.
    for (int attempt = 0; attempt < m_probeAttempts && reply.empty(); ++attempt) {
        // A negative result ends the probing at once; an empty reply without an error uses up one
        // attempt.
        if (m_io->Ask(KMXD_PROBE_QUERY, reply, limits.probeWriteMs, limits.probeReadMs) < 0)
            return false;
    }
    return KMXDProbeSupported(reply);
}

bool wxRemoteSetupPanel::PollStatus()
{
    if (m_io == nullptr)
        return false;
    const KMXRemoteLimits& limits = KMXRemoteLimits::Get();
    std::string reply;
    if (m_io->Ask(KMXD_POLL_QUERY, reply, limits.pollWriteMs, limits.pollReadMs) < 0)
        return false;
    // One reply can carry both a refusal and a menu change, so the refusal is shown first and the
    // change returned. False also covers a failed exchange, after which OnTimer simply tries again
    // next round.
    const KMXDPollState state = KMXDParsePoll(reply);
    if (state.refused) {
        wxLogWarning(_("The instrument refused the value: %s"), state.reason);
        ShowProblem(m_lastSender.get(),
                    wxString::Format("%s (%s)", _("The value was not accepted by the KMX"), state.reason));
    }
    return state.menuChanged;
}

void wxRemoteSetupPanel::ShowProblem(wxWindow* sender, const wxString& text)
{
    // The sender is null when nothing was sent since the last rebuild or its window is gone; the
    // status line then carries the message alone.
    if (sender != nullptr) {
        sender->SetBackgroundColour(wxColour(255, 0, 0));
        sender->SetForegroundColour(*wxWHITE);
        sender->SetToolTip(text);
        sender->Refresh();
    }
    if (m_status)
        m_status->SetLabel(text);
    Refresh();
}

void wxRemoteSetupPanel::ScheduleNextPoll()
{
    // One round at a time, the interval after each: a slow instrument leaves the window usable.
    if (m_polling)
        m_timer.StartOnce(KMXRemoteLimits::Get().pollIntervalMs);
}

void wxRemoteSetupPanel::OnTimer(wxTimerEvent&)
{
    if (m_rebuilding || !m_polling)
        return;
    // RebuildPages arms the timer itself when it is done, so only the other branch does it here.
    if (PollStatus())
        RebuildPages();
    else
        ScheduleNextPoll();
}

void wxRemoteSetupPanel::OnAction(wxActionEvent& event)
{
    wxWindow* sender = event.GetSender();
    // Remembered even for a command that succeeded, since a refusal by the instrument arrives only
    // with a later poll.
    m_lastSender = sender;
    if (!event.GetRefusal().empty()) {
        ShowProblem(sender, event.GetRefusal());
        return;
    }
    if (event.WriteFailed()) {
        ShowProblem(sender, _("The instrument did not take the setting."));
        return;
    }
    // Sent: a colour left from an earlier refusal goes; the poll shows a new one.
    if (sender != nullptr) {
        const bool text = dynamic_cast<wxTextCtrl*>(sender) != nullptr;
        // Text fields go back to the white and black that KMXDShowEdited uses; a null colour
        // returns other widgets to the theme's own.
        sender->SetBackgroundColour(text ? wxColour(255, 255, 255) : wxNullColour);
        sender->SetForegroundColour(text ? *wxBLACK : wxNullColour);
        sender->UnsetToolTip();
        sender->Refresh();
    }
    if (m_status)
        m_status->SetLabel(wxString());
    // The page leaves the text filled only for a menu command. The sender is not touched after
    // this, as the rebuild may delete it.
    if (!event.GetText().empty())
        RebuildPages();
}

void wxRemoteSetupPanel::OnEditHint(ovk::KMXRemoteEvent&)
{
    if (m_status && !m_rebuilding)
        m_status->SetLabel(_("Press the 'return' key to send the changed value to the KMX"));
}

void wxRemoteSetupPanel::OnEditDone(ovk::KMXRemoteEvent&)
{
    // While pages are being rebuilt, queued notices from their fields leave the status line alone.
    if (m_status && !m_rebuilding)
        m_status->SetLabel(wxString());
}

void wxRemoteSetupPanel::RebuildPages()
{
    if (m_notebook == nullptr || m_rebuilding)
        return;
    m_timer.Stop();
    // The last sender may sit on a page about to be deleted.
    m_lastSender = nullptr;
    // Fetching takes time, so input to the program's windows is blocked and the busy cursor shown
    // until this function returns.
    wxWindowDisabler disabler;
    wxBusyCursor busy;
    Freeze();
    m_rebuilding = true;
    const int selected = m_notebook->GetSelection();
    // With no page selected, -1 becomes the largest size_t, GetPage returns null and inner stays
    // -1.
    wxKMXDialog* current = GetPage(static_cast<size_t>(selected));
    const int inner = current ? current->GetSavedInnerPage() : -1;
    for (size_t n = 0; n < static_cast<size_t>(KMXD_REBUILT_PAGES); ++n) {
        // Deleting and inserting at the same index keeps the order: with n = 1, the old page 2
        // moves to 1 and back to 2. Pages from KMXD_REBUILT_PAGES on are kept as they are.
        m_notebook->DeletePage(n);
        AddPage(n, true);
    }
    // Deleting pages moves the selection, so the outer page is restored first and then the inner
    // one within it.
    if (selected != wxNOT_FOUND) {
        m_notebook->SetSelection(static_cast<size_t>(selected));
        if (wxKMXDialog* page = GetPage(static_cast<size_t>(selected)))
            page->SelectInnerPage(inner);
    }
    Layout();
    Thaw();
    // Cleared before the timer is armed, because OnTimer returns without arming it again while
    // this is set.
    m_rebuilding = false;
    ScheduleNextPoll();
}
