#pragma once

#include "instrument/DeviceData.h"
#include "instrument/DeviceSearch.h"

#include <wx/panel.h>

class wxStaticText;

namespace ovk {

class KMXListBox;
class OVKEvent;

// The least of the device panel: one line that says which instrument the controller is
// connected to (or that none is), the list of instruments a search found, and the device
// search itself. A device the user picks, or the first one a search finds, goes to the main
// frame as a device-chosen event.
class WTDeviceStatusPanel : public wxPanel
{
public:
    // Name of the configuration key with extra serial names to search (comma-separated).
    static constexpr const char* kExtraPortsKey = "/device/extraports";

    WTDeviceStatusPanel(wxWindow* parent, wxWindowID id, const wxString& archivePath);
    ~WTDeviceStatusPanel() override;

    void SetConnected(const DeviceData& device, bool connected);
    void SetRestricted(bool restricted);
    // A search on every interface; the found list is emptied and shown.
    int StartSearch();
    // A search on one device's interface only, with its baud rate or address.
    int SearchOnInterface(const DeviceData& device);
    void StopSearch();
    bool IsSearching() const { return m_search.IsRunning(); }
    KMXListBox* GetList() { return m_list; }
    DeviceDataArray GetFoundDevices() const;
    // The state line as shown.
    wxString GetStateText() const;

private:
    void PrepareSearch();
    void ShowList(bool show);
    void Choose(const DeviceData& device);
    void OnDeviceFound(OVKEvent& event);
    void OnSearchComplete(OVKEvent& event);
    void OnSearchMessage(OVKEvent& event);
    void OnThreadEnd(OVKEvent& event);
    void OnSelected(wxCommandEvent& event);

    wxStaticText* m_state = nullptr;
    KMXListBox* m_list = nullptr;
    DeviceSearch m_search;
    bool m_restricted = false;
};

} // namespace ovk
