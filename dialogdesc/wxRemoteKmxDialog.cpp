/*
 * Shows the menu pages that an instrument describes as a notebook and keeps them in step with the
 * device. The constructor probes the instrument and builds either the pages or a warning. From
 * then on there are two ways to a rebuild: a widget's action that sent a command, and a timed poll
 * that reports a changed menu. Both end in RebuildPages, which stops the timer, replaces pages and
 * starts the next polling round. m_rebuilding keeps the two from overlapping, and m_polling ends
 * the polling once a page fails to parse.
 */
#include "dialogdesc/wxRemoteKmxDialog.h"

#include "dialogdesc/KMXDEvents.h"
#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/KMXDRemoteProtocol.h"
#include "dialogdesc/wxKMXDialog.h"
#include "instrument/KMXIOBase.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstring>

wxRemoteKmxDialog::wxRemoteKmxDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     ovk::KMXIOBase* io, int timeoutMs, const wxPoint& pos,
                                     const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name),
      m_io(io),
      m_timeoutMs(timeoutMs),
      m_timer(this, kTimerId)
{
    Bind(wxEVT_KMX_ACTION, &wxRemoteKmxDialog::OnAction, this);
    Bind(wxEVT_TIMER, &wxRemoteKmxDialog::OnTimer, this, kTimerId);
    auto* box = new wxBoxSizer(wxVERTICAL);
    if (IsSupported()) {
        m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(600, 300), 0, "notebook");
        for (size_t n = 0; n < std::size(KMXD_PAGES); ++n)
            AddPage(n, false);
        box->Add(m_notebook, 1, wxEXPAND | wxFIXED_MINSIZE, 0);
        m_status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE, "status");
        box->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
        // The timer fires once and each round starts the next, so a slow poll can't stack up
        // further ones. If a page above failed to parse, the first tick returns without starting
        // another.
        m_timer.StartOnce(KMXRemoteLimits::Get().pollIntervalMs);
    } else {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_OTHER)), 0);
        row->Add(new wxStaticText(this, wxID_ANY,
                                  _("The connected device doesn't support remote\ncontrol via menu settings!")),
                 1, wxEXPAND | wxALL, 10);
        box->Add(row, 1, wxEXPAND | wxALL, 1);
    }
    // With wxID_CANCEL the dialog's own handling closes it, for this button and for Escape alike.
    auto* close = new wxButton(this, wxID_CANCEL, _("Close"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
    close->SetDefault();
    box->Add(close, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(box);
}

wxRemoteKmxDialog::~wxRemoteKmxDialog()
{
    m_timer.Stop();
}

// A selection of wxNOT_FOUND cast to size_t becomes a huge index and gives null here, which
// RebuildPages relies on. The static cast holds because AddPage puts only wxKMXDialog pages into
// the notebook.
wxKMXDialog* wxRemoteKmxDialog::GetPage(size_t n) const
{
    if (m_notebook == nullptr || n >= m_notebook->GetPageCount())
        return nullptr;
    return static_cast<wxKMXDialog*>(m_notebook->GetPage(n));
}

wxString wxRemoteKmxDialog::GetStatus() const
{
    return m_status ? m_status->GetLabel() : wxString();
}

void wxRemoteKmxDialog::AddPage(size_t n, bool insert)
{
    auto* page = new wxKMXDialog(m_notebook, wxID_ANY, KMXD_PAGES[n].query, m_io, m_timeoutMs);
    if (insert)
        m_notebook->InsertPage(n, page, KMXD_PAGES[n].label, false);
    else
        m_notebook->AddPage(page, KMXD_PAGES[n].label, false);
    if (!page->IsParsed())
        m_polling = false;
}

bool wxRemoteKmxDialog::IsSupported()
{
    if (m_io == nullptr || !m_io->IsOpen())
        return false;
    const KMXRemoteLimits& limits = KMXRemoteLimits::Get();
    const size_t length = std::strlen(KMXD_PROBE_QUERY);
    // A short write counts as no support. After a full write the reply text alone decides.
    if (m_io->Writev(KMXD_PROBE_QUERY, length, limits.probeWriteMs) != static_cast<int>(length))
        return false;
    std::string reply;
    m_io->ReadUntilEOS(reply, "\n", limits.probeReadMs, '"');
    return KMXDProbeSupported(reply);
}

bool wxRemoteKmxDialog::PollStatus()
{
    if (m_io == nullptr)
        return false;
    char drain[4096];
    // Discards input left from earlier traffic, which would otherwise be read as the answer to
    // this poll.
    while (m_io->Read(drain, sizeof drain) > 0) {
    }
    const KMXRemoteLimits& limits = KMXRemoteLimits::Get();
    const size_t length = std::strlen(KMXD_POLL_QUERY);
    if (m_io->Writev(KMXD_POLL_QUERY, length, limits.pollWriteMs) != static_cast<int>(length))
        return false;
    std::string reply;
    m_io->ReadUntilEOS(reply, "\n", limits.pollReadMs, '"');
    const KMXDPollState state = KMXDParsePoll(reply);
    if (state.refused) {
        wxLogWarning(_("The instrument refused the value: %s"), state.reason);
        // The poll does not say which setting was refused, so the widget that acted last is
        // marked. It may be gone by now; ShowProblem then shows the text in the status line only.
        ShowProblem(m_lastSender.get(), wxString::Format(_("The instrument refused the value: %s"), state.reason));
    }
    return state.menuChanged;
}

void wxRemoteKmxDialog::ShowProblem(wxWindow* sender, const wxString& text)
{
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

void wxRemoteKmxDialog::OnTimer(wxTimerEvent&)
{
    if (m_rebuilding || !m_polling)
        return;
    // Only one branch restarts the timer here; a second start after a rebuild would be redundant.
    if (PollStatus())
        RebuildPages(); // starts the next round itself
    else
        m_timer.StartOnce(KMXRemoteLimits::Get().pollIntervalMs);
}

void wxRemoteKmxDialog::OnAction(wxActionEvent& event)
{
    wxWindow* sender = event.GetSender();
    // Remembered before the outcome is looked at, so that a refusal found by a later poll can be
    // traced to this widget.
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
        if (wxDynamicCast(sender, wxTextCtrl))
            sender->SetBackgroundColour(wxColour(255, 255, 255));
        else
            sender->SetBackgroundColour(wxNullColour);
        sender->SetForegroundColour(wxDynamicCast(sender, wxTextCtrl) ? *wxBLACK : wxNullColour);
        sender->UnsetToolTip();
        sender->Refresh();
    }
    if (m_status)
        m_status->SetLabel(wxString());
    // Must stay last: the rebuild can delete the sender. An action without a command text changes
    // nothing on the instrument and needs no rebuild.
    if (!event.GetText().empty())
        RebuildPages();
}

void wxRemoteKmxDialog::RebuildPages()
{
    if (m_notebook == nullptr || m_rebuilding)
        return;
    m_timer.Stop();
    // The widget it refers to may be deleted below.
    m_lastSender = nullptr;
    // Blocks input to the application's windows until the function returns, as the pages are being
    // replaced meanwhile.
    wxWindowDisabler disabler;
    wxBusyCursor busy;
    Freeze();
    m_rebuilding = true;
    // Both the outer and the inner selection are read now, because deleting pages loses them.
    const int selected = m_notebook->GetSelection();
    wxKMXDialog* current = GetPage(static_cast<size_t>(selected));
    const int inner = current ? current->GetSavedInnerPage() : -1;
    for (size_t n = 0; n < static_cast<size_t>(KMXD_REBUILT_PAGES); ++n) {
        // Deleting page 0 moves page 1 to index 0, and inserting the new page at 0 pushes it back
        // to 1. The order of the pages is thus kept throughout, including those beyond
        // KMXD_REBUILT_PAGES.
        m_notebook->DeletePage(n);
        AddPage(n, true);
    }
    if (selected != wxNOT_FOUND) {
        m_notebook->SetSelection(static_cast<size_t>(selected));
        if (wxKMXDialog* page = GetPage(static_cast<size_t>(selected)))
            page->SelectInnerPage(inner);
    }
    Layout();
    Fit();
    Thaw();
    m_rebuilding = false;
    // A page that failed to parse during this rebuild has cleared m_polling, and the polling then
    // ends here.
    if (m_polling)
        m_timer.StartOnce(KMXRemoteLimits::Get().pollIntervalMs);
}
