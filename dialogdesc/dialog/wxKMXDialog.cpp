/*
 * Fetches one page's description over the instrument connection, builds its widgets, and writes
 * the commands they produce. The constructor does the fetching and building in one go, so it
 * blocks until the answer or the time limit, and callers then read IsFetched and IsParsed. Later,
 * OnAction writes each command and passes the outcome to the window holding the notebook. The
 * selected inner page is recorded as it changes, so that a rebuilt page can be put back on it.
 */
#include "dialogdesc/dialog/wxKMXDialog.h"

#include "dialogdesc/dialog/KMXDEvents.h"
#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/KMXDRemoteProtocol.h"
#include "dialogdesc/dialog/wxKMXDPanel.h"
#include "instrument/io/KMXIOBase.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>


namespace {

// The first window named "KMXDHNotebook" below root, depth first.
wxNotebook* FindInnerNotebook(wxWindow* root)
{
    for (wxWindow* child : root->GetChildren()) {
        // CreateNotebook gives its notebooks this name. The match ends the search even if the cast
        // yields null.
        if (child->GetName() == "KMXDHNotebook")
            return dynamic_cast<wxNotebook*>(child);
        if (wxNotebook* found = FindInnerNotebook(child))
            return found;
    }
    return nullptr;
}

} // namespace

wxKMXDialog::wxKMXDialog(wxWindow* parent, wxWindowID id, const char* query, ovk::KMXIOBase* io, int timeoutMs)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      m_io(io),
      m_timeoutMs(timeoutMs)
{
    // Init is virtual, but during construction this class's version runs, not an override in a
    // derived class.
    Init();
    Bind(wxEVT_KMX_ACTION, &wxKMXDialog::OnAction, this);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &wxKMXDialog::OnNotebookPageChanged, this);
    std::string text;
    m_fetched = FetchDescription(query, text);
    text = KMXDPageText(text);
    Refresh();
    if (!m_fetched) {
        // A description cut off by the time limit would build as a smaller page that looks
        // whole: it is reported and nothing is built.
        wxString what(query, wxConvISO8859_1);
        // The query ends in a line feed, which Trim takes off for the message.
        what.Trim();
        wxLogError(_("The instrument did not send the description of the page (%s)."), what);
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(new wxStaticText(this, wxID_ANY, _("The instrument did not send this page.")), 0, wxALL, 10);
        SetSizer(box);
        m_parsed = false;
        return;
    }
    m_parsed = BuildPanel(text);
}

void wxKMXDialog::Init()
{
    m_parsed = false;
    m_panel = nullptr;
    m_savedInnerPage = -1;
}

bool wxKMXDialog::FetchDescription(const char* query, std::string& text)
{
    text.clear();
    if (m_io == nullptr)
        return false;
    // Only a result of 1 counts as a whole description; the probe and the poll, by contrast, fail
    // only on a negative result.
    Refresh();
    // In step first: the late answer to a page asked before is never taken for this one.
    return m_io->Ask(query, text, m_timeoutMs, m_timeoutMs) == 1;
}

bool wxKMXDialog::BuildPanel(const std::string& text)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxKMXDPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                              "panel");
    if (!m_panel->Parse(text.c_str())) {
        // The box does not own the panel yet, so only the box is deleted. m_panel stays set as a
        // child of this window; IsParsed tells whether it was built.
        delete box;
        return false;
    }
    box->Add(m_panel, 1, wxEXPAND | wxALL, 5);
    box->SetSizeHints(this);
    SetSizer(box);
    return true;
}

// Returns whether there is an inner notebook, not whether the selection changed. An n of -1,
// meaning nothing saved, becomes 4294967295 as a 32-bit unsigned and fails the range test, so the
// page chosen by the description stays.
bool wxKMXDialog::SelectInnerPage(int n)
{
    wxNotebook* book = FindInnerNotebook(this);
    if (book == nullptr)
        return false;
    if (static_cast<unsigned>(n) < book->GetPageCount())
        book->SetSelection(static_cast<size_t>(n));
    return true;
}

void wxKMXDialog::OnNotebookPageChanged(wxBookCtrlEvent& event)
{
    // Saves the selection of the first notebook found, the same one SelectInnerPage later sets.
    if (wxNotebook* book = FindInnerNotebook(this))
        m_savedInnerPage = book->GetSelection();
    (void)event; // goes no further: the outer notebook must not see the inner one's changes
}

void wxKMXDialog::OnAction(wxActionEvent& event)
{
    // A refused value is not written, only passed on for display. A leading '!' marks a command
    // that changes the menu: "!AB" is written as "AB" and a line feed, 3 bytes, and its text is
    // kept. For other commands the text is emptied, which tells the holder that no rebuild is
    // needed.
    if (event.GetRefusal().empty()) {
        std::string command = KMXDToLatin1(event.GetText()) + "\n";
        const bool menu = !command.empty() && command[0] == '!';
        if (menu)
            command.erase(0, 1);
        const int written = m_io ? m_io->WriteInStep(command.data(), command.size(), m_timeoutMs, m_timeoutMs) : -1;
        if (written != static_cast<int>(command.size())) {
            wxString what = event.GetText();
            wxLogError(_("The setting \"%s\" did not reach the instrument within %d ms."), what, m_timeoutMs);
            event.SetWriteFailed(true);
        }
        if (!menu)
            event.SetText(wxString());
    }
    wxWindow* book = GetParent();
    wxWindow* holder = book ? book->GetParent() : nullptr;
    // The holder may delete this page while handling the event. Queueing a copy lets this handler
    // return first.
    if (holder)
        wxQueueEvent(holder, event.Clone());
}
