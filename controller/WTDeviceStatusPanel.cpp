/*
 * Shows the connection state and, during a search, the list of instruments found. The search
 * thread reports to the panel by events: found devices go into the list, and the completion event
 * or a click on a row leads to Choose, which queues the chosen device to the parent window. The
 * panel does not connect by itself; it shows whatever state SetConnected is given. Each new search
 * first stops the running one and sets its ports anew.
 */
#include "controller/WTDeviceStatusPanel.h"

#include "controller/KMXListBox.h"
#include "controller/WTDeviceEvents.h"
#include "controller/core/WTInstrumentConnection.h"
#include "instrument/KMXDevice.h"
#include "instrument/TextUtil.h"
#include "instrument/WTKMXBase.h"
#include "ui/WTLog.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace ovk {

WTDeviceStatusPanel::WTDeviceStatusPanel(wxWindow* parent, wxWindowID id, const wxString& archivePath)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "devicepanel")
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_state = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "devicestate");
    wxFont font = m_state->GetFont();
    font.MakeBold().MakeLarger();
    m_state->SetFont(font);
    box->Add(m_state, 0, wxALL | wxEXPAND, 10);
    m_list = new KMXListBox(archivePath, this, wxID_ANY);
    box->Add(m_list, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizer(box);
    ShowList(false);
    SetConnected(DeviceData(), false);

    m_search.SetEventTarget(this, false);
    Bind(OVKEVT_DEVICE_FOUND, &WTDeviceStatusPanel::OnDeviceFound, this);
    Bind(OVKEVT_SEARCH_COMPLETE, &WTDeviceStatusPanel::OnSearchComplete, this);
    Bind(OVKEVT_MESSAGE, &WTDeviceStatusPanel::OnSearchMessage, this);
    Bind(OVKEVT_THREAD_END, &WTDeviceStatusPanel::OnThreadEnd, this);
    m_list->Bind(wxEVT_LISTBOX, &WTDeviceStatusPanel::OnSelected, this);
}

WTDeviceStatusPanel::~WTDeviceStatusPanel()
{
    // The search sends its events to this panel, so it is stopped before the panel's parts are
    // destroyed.
    m_search.Stop();
}

// The first case that fits decides the text: connected, then restricted mode, then a known but
// unconnected device, then none. In restricted mode a valid unconnected device is therefore not
// named.
void WTDeviceStatusPanel::SetConnected(const DeviceData& device, bool connected)
{
    wxString text;
    if (connected) {
        KMXDevice described(device);
        text = wxString::Format(_("Connected to %s"), described.GetDescription());
    } else if (m_restricted) {
        text = _("Restricted mode: only recordings can be viewed.");
    } else if (device.IsValid()) {
        KMXDevice described(device);
        text = wxString::Format(_("Not connected: %s"), described.GetDescription());
    } else {
        text = _("No instrument connected. Use \"Search for devices\" in the Device menu.");
    }
    m_state->SetLabel(text);
    Layout();
}

void WTDeviceStatusPanel::SetRestricted(bool restricted)
{
    m_restricted = restricted;
    // While an instrument is connected its text stays, and the flag shows at the next SetConnected
    // call that reports no connection.
    if (!IsDeviceConnected())
        SetConnected(DeviceData(), false);
}

wxString WTDeviceStatusPanel::GetStateText() const
{
    return m_state->GetLabel();
}

void WTDeviceStatusPanel::ShowList(bool show)
{
    Freeze();
    m_list->SetMinSize(wxSize(-1, 150));
    m_list->Show(show);
    Thaw();
    Layout();
    if (GetParent())
        GetParent()->Layout();
    wxWindow* top = wxGetTopLevelParent(this);
    if (top && top->GetSizer()) {
        // The frame grows to hold the list but keeps a size the user gave it.
        const wxSize min = top->GetSizer()->GetMinSize();
        top->SetMinClientSize(min);
        const wxSize now = top->GetClientSize();
        // Grows each direction separately: with a minimum of 400x300, a client area of 500x200
        // becomes 500x300, and one of 600x400 is left alone.
        if (now.x < min.x || now.y < min.y)
            top->SetClientSize(wxSize(std::max(now.x, min.x), std::max(now.y, min.y)));
        top->Layout();
    }
}

void WTDeviceStatusPanel::PrepareSearch()
{
    m_search.Stop();
    std::vector<wxString> skip;
    // The connected instrument's port is in use by the main link, so the search has to leave it
    // out.
    if (IsDeviceConnected())
        skip.push_back(GetCurrentDriver()->GetDeviceData().GetPort());
    m_search.SetSkipPorts(skip);
    std::vector<wxString> extra;
    // Get(false) does not create a configuration object, so without one there are simply no extra
    // ports. Empty pieces are dropped: "A,,B" gives the two ports A and B.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        for (const wxString& name : SplitString(config->Read(kExtraPortsKey, wxString()), ","))
            if (!name.empty())
                extra.push_back(name);
    }
    m_search.SetExtraPorts(extra);
}

int WTDeviceStatusPanel::StartSearch()
{
    PrepareSearch();
    m_list->Clear();
    ShowList(true);
    return m_search.Start(wxString(), wxString(), wxString(), wxString(), wxString(), wxString());
}

// Searches one port with the device's parameter passed as decimal text. Unlike StartSearch it
// neither clears nor shows the list, so a device found is added to the rows already there.
int WTDeviceStatusPanel::SearchOnInterface(const DeviceData& device)
{
    PrepareSearch();
    return m_search.StartOnInterface(device.GetPort(), wxString::Format("%ld", device.GetParameter()));
}

void WTDeviceStatusPanel::StopSearch()
{
    m_search.Stop();
}

DeviceDataArray WTDeviceStatusPanel::GetFoundDevices() const
{
    return m_list->GetDevices();
}

// The event is queued, so the parent handles it after the current handler has returned. The queue
// takes ownership of what it is given, hence the heap clone of the local event; the propagation
// level lets it climb on from the parent to the windows above.
void WTDeviceStatusPanel::Choose(const DeviceData& device)
{
    OVKEvent chosen(OVKEVT_DEVICE_CHOSEN, 0);
    chosen.SetDeviceData(device);
    chosen.SetEventObject(this);
    chosen.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    wxQueueEvent(GetParent()->GetEventHandler(), chosen.Clone());
}

void WTDeviceStatusPanel::OnDeviceFound(OVKEvent& event)
{
    m_list->AddDevice(event.GetDeviceData());
}

void WTDeviceStatusPanel::OnSearchComplete(OVKEvent& event)
{
    // A positive code with a filled list takes the first device without asking; a code of 0 or
    // less logs that nothing was found. A positive code with an empty list does neither.
    if (event.GetCode() > 0 && m_list->GetItemCount() > 0) {
        m_list->SetSelection(0);
        // Selecting a row in code does not count as the user's click, so the choice is made
        // explicitly.
        Choose(m_list->GetDevice(0));
    } else if (event.GetCode() <= 0) {
        WTLog::Message(_("No instrument found."));
    }
}

void WTDeviceStatusPanel::OnSearchMessage(OVKEvent& event)
{
    WTLog::Message(event.GetMessage());
}

void WTDeviceStatusPanel::OnThreadEnd(OVKEvent& event)
{
    // The search thread's own end (tag 0; the probe threads end with tag 1), and only of the
    // search still held: an older one's end may arrive after a new search started.
    if (event.GetTag() == 0 && event.GetThreadId() == m_search.GetThreadId())
        m_search.Wait();
}

void WTDeviceStatusPanel::OnSelected(wxCommandEvent& event)
{
    const int row = event.GetSelection();
    // The test for a negative row comes before the cast, since -1 (no selection) would turn into a
    // huge unsigned number.
    if (row < 0 || static_cast<size_t>(row) >= m_list->GetItemCount())
        return;
    // The search ends before the choice is queued, so it is no longer probing ports when the
    // parent acts on it.
    m_search.Stop();
    Choose(m_list->GetDevice(static_cast<size_t>(row)));
}

} // namespace ovk
