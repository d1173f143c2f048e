/*
 * Connects a background device search with the page and list that show its results. The search
 * sends its events to this panel, whose handlers update the list or page and then post most of
 * them on to the parent. A device becomes the current one either by a click in the list or when a
 * search completes with results, and both ways end in Choose. Each search start goes through
 * PrepareSearch, which stops the previous one and refreshes the port settings. The m_listShown
 * flag keeps the page's search links and the folded state of the list in step.
 */
#include "ui/panels/DevicePanel.h"

#include "instrument/io/KMXDevice.h"
#include "instrument/TextUtil.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "ui/panels/KMXListBox.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/WTLog.h"
#include "appbase/modal/WTModal.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

namespace ovk {

DevicePanel::DevicePanel(const DeviceData& device, const wxString& archive, wxWindow* parent, wxWindowID id,
                         const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_archive(archive), m_device(device)
{
    SetBackgroundColour(wxColour(113, 154, 214));
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_page = new KMXHtmlWindow(archive, this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION, "htmlWindow");
    m_page->SetMinimumHeight(kPageHeight);
    box->Add(m_page, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);
    m_list = new KMXListBox(archive, this);
    // Folded: no height, and hidden, so that the toolkit is never asked to draw it at zero size.
    m_list->SetMinSize(wxSize(-1, 0));
    m_list->Hide();
    // Proportion 1 gives the list the height left over by the page, which has proportion 0 and so
    // keeps its own height.
    box->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2);
    m_page->SetDevice(device, false);
    SetSizer(box);

    m_search.SetEventTarget(this, false);
    Bind(OVKEVT_DEVICE_FOUND, &DevicePanel::OnDeviceFound, this);
    Bind(OVKEVT_MESSAGE, &DevicePanel::OnMessage, this);
    Bind(OVKEVT_PROGRESS, &DevicePanel::ForwardEvent, this);
    Bind(OVKEVT_THREAD_END, &DevicePanel::ForwardEvent, this);
    Bind(OVKEVT_SEARCH_COMPLETE, &DevicePanel::OnSearchComplete, this);
    m_list->Bind(wxEVT_LISTBOX, &DevicePanel::OnDeviceSelected, this);
    Bind(wxEVT_COMMAND_LEFT_CLICK, &DevicePanel::OnLink, this);

    // The last used instrument is looked for on its own interface.
    if (device.IsValid()) {
        SearchOnInterface(device);
        m_page->ShowSearchLink(false);
    }
    Layout();
}

// The search reports to this panel, so it is stopped while the panel and its child windows still
// exist.
DevicePanel::~DevicePanel()
{
    m_search.Stop();
}

// Both port lists are read again before every search, so a link opened or a setting changed since
// the last one counts. Get(false) does not create a configuration object; without one the extra
// ports are an empty string.
void DevicePanel::PrepareSearch()
{
    m_search.Stop();
    // The controller's own link holds its port: probing it would break the connection.
    m_search.SetSkipPorts(m_heldPorts ? m_heldPorts() : std::vector<wxString>());
    wxConfigBase* config = wxConfigBase::Get(false);
    m_search.SetExtraPortsFrom(config ? config->Read(kExtraPortsKey, wxString()) : wxString());
}

int DevicePanel::StartSearch()
{
    PrepareSearch();
    // Emptied before the start, because OnSearchComplete takes row 0 as the device to choose and
    // it must not be left from an earlier search.
    m_list->Clear();
    ShowSearchList(true);
    return m_search.Start(wxString(), wxString(), wxString(), wxString(), wxString(), wxString());
}

int DevicePanel::SearchOnInterface(const DeviceData& device)
{
    PrepareSearch();
    const int result = m_search.StartOnInterface(device.GetPort(), wxString::Format("%ld", device.GetParameter()));
    m_page->ShowSearchResults(false);
    return result;
}

// Blocks the caller until the search thread is done. If the search cannot be started the result is
// an empty array, and the list has already been cleared.
DeviceDataArray DevicePanel::SearchFor(const DeviceData& wanted)
{
    PrepareSearch();
    m_list->Clear();
    if (m_search.Start(wxString(), wanted.GetModel(), wanted.GetSerialNumber(), wxString(), wxString(), wxString()) != 0)
        return DeviceDataArray();
    m_search.Wait();
    // Noted before control returns to the event loop: when the completion event with this id is
    // handled later, OnSearchComplete leaves the choice to the caller.
    m_choosesNone = m_search.GetLastThreadId();
    return m_search.GetLastFound();
}

void DevicePanel::StopSearch()
{
    m_search.Stop();
}

// Only the display changes; m_device keeps the last instrument, so GetDevice still returns it.
void DevicePanel::SetDisconnected()
{
    m_page->SetConnected(false);
    m_list->SetSelection(wxNOT_FOUND);
}

// Disabling also folds the list, but enabling does not unfold it again; that takes a link, a new
// search or a call of ShowSearchList.
void DevicePanel::EnableSearch(bool enable)
{
    m_page->ShowSearchResults(m_listShown);
    m_page->ShowSearchLink(enable);
    if (!enable)
        ShowSearchList(false);
}

// Not symmetrical: disabling also hides the search link and folds the list, while enabling turns
// on the device links alone. EnableSearch(true) brings the search link back. Freeze and Thaw make
// the several changes appear as one.
void DevicePanel::EnableLinks(bool enable)
{
    Freeze();
    m_page->EnableDeviceLinks(enable);
    if (!enable) {
        m_page->ShowSearchResults(m_listShown);
        m_page->ShowSearchLink(false);
        ShowSearchList(false);
    }
    Thaw();
}

bool DevicePanel::AreLinksEnabled() const
{
    return m_page->AreDeviceLinksEnabled();
}

void DevicePanel::SetRecordFile(const wxString& file, int recordState)
{
    m_page->SetRecordFile(file, recordState);
}

void DevicePanel::SetRestricted(bool restricted)
{
    m_page->SetRestricted(restricted);
}

// Posts no device-chosen event, so the parent can call this while answering one without starting a
// loop.
void DevicePanel::SetDevice(const DeviceData& device, bool connected)
{
    m_device = device;
    m_page->SetDevice(device, connected);
}

void DevicePanel::SetDeviceProblem(const DeviceData& device, const wxString& problem)
{
    m_device = device;
    m_page->SetDevice(device, false);
    m_page->SetProblem(problem);
}

DeviceDataArray DevicePanel::GetFoundDevices() const
{
    return m_list->GetDevices();
}

void DevicePanel::ShowSearchList(bool show)
{
    // Folding a folded list changes nothing else: the frame keeps the size the user gave it.
    if (show == m_listShown) {
        m_page->ShowSearchResults(show);
        return;
    }
    Freeze();
    m_page->ShowSearchResults(show);
    m_list->SetMinSize(wxSize(-1, show ? kListHeight : 0));
    m_list->Show(show);
    m_listShown = show;
    Thaw();
    // Layout runs from the inside out: this panel, its parent, then the top-level window, whose
    // sizer needs the list's new minimum height of 150 or 0.
    Layout();
    if (GetParent())
        GetParent()->Layout();
    wxWindow* top = wxGetTopLevelParent(this);
    if (top && top != this && top->GetSizer()) {
        // SetSizeHints sets the window's minimum size and also resizes the window to fit, so a
        // real fold or unfold replaces a size the user dragged.
        top->GetSizer()->SetSizeHints(top);
        top->Layout();
    }
}

// The toggled event is posted here and not in ShowSearchList, so the parent hears of a fold the
// user clicked, but not of one made by StartSearch, EnableSearch or EnableLinks.
bool DevicePanel::HandleLink(const wxString& link)
{
    if (link == "kmx://search") {
        StartSearch();
    } else if (link == "kmx://hidesearch") {
        ShowSearchList(false);
        PostLinkEvent(WTEVT_SEARCH_LIST_TOGGLED);
    } else if (link == "kmx://showsearch") {
        ShowSearchList(true);
        PostLinkEvent(WTEVT_SEARCH_LIST_TOGGLED);
    } else if (link == "kmx://info") {
        PostLinkEvent(WTEVT_DEVICE_INFO);
    } else if (link == "kmx://reconnect") {
        PostLinkEvent(WTEVT_RECONNECT);
    } else if (link == "kmx://setup") {
        PostLinkEvent(WTEVT_REMOTE_SETUP);
    } else {
        return false;
    }
    return true;
}

wxString DevicePanel::GetStateText() const
{
    // One line: the page's lines joined, blanks collapsed.
    wxString text;
    // The '\0' turns off wxSplit's escape character, so a backslash in the page's text is kept.
    // Lines left empty after trimming are dropped: "A", " " and "B" become "A | B".
    for (wxString line : wxSplit(m_page->ToText(), '\n', '\0')) {
        line.Replace(wxString(wxUniChar(0xA0)), " ");
        line.Trim(true).Trim(false);
        if (!line.empty())
            text += (text.empty() ? "" : " | ") + line;
    }
    return text;
}

// Without a parent the event is dropped.
void DevicePanel::Post(const wxEvent& event)
{
    if (GetParent())
        QueueUpwards(GetParent()->GetEventHandler(), event);
}

void DevicePanel::PostLinkEvent(wxEventType type)
{
    WTEvent event(type, 0);
    event.SetEventObject(this);
    Post(event);
}

void DevicePanel::Choose(const DeviceData& device)
{
    OVKEvent chosen(OVKEVT_DEVICE_CHOSEN, 0);
    chosen.SetDeviceData(device);
    chosen.SetEventObject(this);
    Post(chosen);
}

void DevicePanel::OnLink(wxCommandEvent& event)
{
    HandleLink(event.GetString());
}

void DevicePanel::OnDeviceFound(OVKEvent& event)
{
    // The row is added before the event goes on, since OnSearchComplete later looks for the first
    // device in this list.
    m_list->AddDevice(event.GetDeviceData());
    Post(event);
}

void DevicePanel::OnSearchComplete(OVKEvent& event)
{
    // With m_choosesNone at 7, the completion of thread 7 chooses nothing and resets the mark to
    // 0. A completion with id 5 is treated as an ordinary search and leaves the 7 in place for its
    // own event.
    const bool choose = m_choosesNone == 0 || event.GetThreadId() != m_choosesNone;
    if (!choose)
        m_choosesNone = 0;
    if (choose && event.GetCode() > 0 && m_list->GetItemCount() > 0) {
        Freeze();
        m_device = m_list->GetDevice(0);
        m_list->SetSelection(0);
        m_page->SetDevice(m_device, true);
        // Choose posts before the completion event is posted below, so the device is announced
        // ahead of the end of the search.
        Choose(m_device);
        Thaw();
    }
    Post(event);
}

void DevicePanel::OnMessage(OVKEvent& event)
{
    const int code = event.GetCode();
    // A note of the search (no GPIB library on this machine) comes with every search: a line
    // in the log, not a box to click away each time. It is told here, once: passed on, the
    // frame would tell it again as a message of its own.
    if (code == 2) {
        WTLog::Warning(event.GetMessage());
        return;
    }
    // Code 1 is a warning and -1 an error; any other code that gets here, 0 for example, is shown
    // as information.
    const wxString caption = code == 1 ? _("Warning") : (code == -1 ? _("Error") : _("Information"));
    WTMessageBox(event.GetMessage(), caption, wxOK, this);
    Post(event);
}

void DevicePanel::ForwardEvent(OVKEvent& event)
{
    // The search thread's own end (tag 0; the probe threads end with tag 1), and only of the
    // search still held: an older one's end may arrive after a new search started. Waiting
    // frees the finished thread, so that the next search can start.
    if (event.GetEventType() == OVKEVT_THREAD_END && event.GetTag() == 0 &&
        event.GetThreadId() == m_search.GetThreadId())
        m_search.Wait();
    Post(event);
}

void DevicePanel::OnDeviceSelected(wxCommandEvent& event)
{
    const int row = event.GetSelection();
    // A selection event may carry wxNOT_FOUND, which is -1; the check also keeps the cast to
    // size_t from turning it into a huge index.
    if (row < 0 || static_cast<size_t>(row) >= m_list->GetItemCount())
        return;
    // The user's pick ends the search: left running, it could complete later and have
    // OnSearchComplete replace the pick with row 0.
    m_search.Stop();
    Freeze();
    m_device = m_list->GetDevice(static_cast<size_t>(row));
    m_page->SetDevice(m_device, true);
    Choose(m_device);
    Layout();
    Thaw();
}

} // namespace ovk
