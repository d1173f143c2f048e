#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/search/DeviceSearch.h"

#include <wx/panel.h>

#include <functional>
#include <vector>

namespace ovk {

class KMXHtmlWindow;
class KMXListBox;
class OVKEvent;

// The top of the client area: the page that says what the controller is attached to (a
// recording, the restricted mode, the instrument, or an invitation to search) and, below it,
// the list of instruments a search found. It runs the device search, turns the page's links
// into events for the main frame, passes the search's events on to its parent and reports the
// instrument the user picked, or the first one a search found, as a device-chosen event.
class DevicePanel : public wxPanel
{
public:
    // Name of the configuration key with extra serial names to search (comma-separated).
    static constexpr const char* kExtraPortsKey = DeviceSearch::kExtraPortsKey;
    static constexpr int kListHeight = 150;
    static constexpr int kPageHeight = 80;

    DevicePanel(const DeviceData& device, const wxString& archive, wxWindow* parent, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxTAB_TRAVERSAL, const wxString& name = "devicepanel");
    ~DevicePanel() override;

    // A search on every interface; the found list is emptied and unfolded.
    int StartSearch();
    // A search on one device's interface only, with its baud rate or address. It does not
    // wait for the search: the result arrives as events, and the GUI stays responsive.
    int SearchOnInterface(const DeviceData& device);
    void StopSearch();
    // A search for one instrument (model and serial number) over every port, waited for: the
    // instruments it found, which also fill the found list. The caller connects one itself,
    // so this search's end chooses none.
    DeviceDataArray SearchFor(const DeviceData& wanted);
    // The ports a search must leave alone (the controller's own open link holds them).
    void SetHeldPorts(std::function<std::vector<wxString>()> heldPorts) { m_heldPorts = std::move(heldPorts); }
    bool IsSearching() const { return m_search.IsRunning(); }

    void SetDisconnected();
    void EnableSearch(bool enable);
    void EnableLinks(bool enable);
    bool AreLinksEnabled() const;
    void SetRecordFile(const wxString& file, int recordState);
    void SetRestricted(bool restricted);
    void SetDevice(const DeviceData& device, bool connected);
    // Not connected, with the reason under the identification.
    void SetDeviceProblem(const DeviceData& device, const wxString& problem);
    DeviceDataArray GetFoundDevices() const;
    void ShowSearchList(bool show);
    bool IsSearchListShown() const { return m_listShown; }

    // One of the page's links; false for a target the panel does not know (ignored).
    bool HandleLink(const wxString& link);

    KMXHtmlWindow* GetPage() const { return m_page; }
    KMXListBox* GetList() const { return m_list; }
    const DeviceData& GetDevice() const { return m_device; }
    // The page as plain text (what the user reads).
    wxString GetStateText() const;

private:
    void PrepareSearch();
    void Post(const wxEvent& event);
    void PostLinkEvent(wxEventType type);
    void Choose(const DeviceData& device);
    void OnLink(wxCommandEvent& event);
    void OnDeviceFound(OVKEvent& event);
    void OnSearchComplete(OVKEvent& event);
    void OnMessage(OVKEvent& event);
    void ForwardEvent(OVKEvent& event);
    void OnDeviceSelected(wxCommandEvent& event);

    DeviceSearch m_search;
    // The thread id of a SearchFor search, whose end chooses no device; 0 when none.
    int m_choosesNone = 0;
    wxString m_archive;
    DeviceData m_device;
    KMXListBox* m_list = nullptr;
    KMXHtmlWindow* m_page = nullptr;
    bool m_listShown = false;
    std::function<std::vector<wxString>()> m_heldPorts;
};

} // namespace ovk
