#pragma once

#include "instrument/io/DeviceData.h"
#include "ui/panels/KMXPageTheme.h"

#include <wx/html/htmlwin.h>

namespace ovk {

// What the device panel's page shows. Every field is set through KMXHtmlWindow's setters.
struct KMXPageState
{
    wxString archive;         // resource archive of the page's pictures
    DeviceData device;        // the instrument shown
    wxString recordFile;      // the recording written or viewed; empty when none
    bool connected = false;
    wxString problem;         // why the instrument shown is not connected; empty when none
    bool searchLink = false;  // the search links are shown
    bool searchResults = false; // the found-device list is unfolded
    bool deviceLinks = false; // the instrument's own links (information, setup, connect)
    bool restricted = false;
    int recordState = 0;      // 0 none, 1 recording, 2 step recording, 3 waiting, 4 viewing
    KMXPageTheme theme;       // the window's: the system's, followed when it changes
};

// The device panel's small HTML page: the file being recorded or viewed, the restricted mode,
// the instrument with its picture, identification and interface, or an invitation to search.
// Every text that came from outside (identification, port, file name) is escaped, so it shows
// as written and cannot add markup or links. The window never follows a link: a click becomes
// a left-click command event (text = the link's target) queued for the parent.
class KMXHtmlWindow : public wxHtmlWindow
{
public:
    KMXHtmlWindow(const wxString& archive, wxWindow* parent, wxWindowID id = wxID_ANY,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION, const wxString& name = "htmlWindow");

    // Also empties the record file and sets the record state to 0.
    void SetDevice(const DeviceData& device, bool connected);
    void SetRecordFile(const wxString& file, int recordState);
    void SetConnected(bool connected);
    void SetProblem(const wxString& problem);
    void SetRestricted(bool restricted);
    void ShowSearchLink(bool show);
    void ShowSearchResults(bool show);
    void EnableDeviceLinks(bool enable);
    bool AreDeviceLinksEnabled() const { return m_state.deviceLinks; }
    // The least height; the window is taller when its page needs it.
    void SetMinimumHeight(int height);

    const KMXPageState& GetState() const { return m_state; }
    // The page last built.
    const wxString& GetPageText() const { return m_page; }

    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

    // The page for a state (the first rule that applies wins: record file, restricted mode,
    // valid device, search).
    static wxString BuildPageText(const KMXPageState& state);
    // The translated text in front of the file name for a record state (empty for 0 and
    // unknown states).
    static wxString RecordStateText(int recordState);
    // The instrument's picture: "<model>-4.png" or "<model>-4off.png" for the three models,
    // "scpidevice-4.png" for any other.
    static wxString PictureName(const wxString& model, bool connected);
    // "file:<archive>#zip:<member>", ready for an attribute.
    static wxString ResourceSource(const wxString& archive, const wxString& member);

private:
    void BuildPage();
    void OnSystemColours(wxSysColourChangedEvent& event);
    void FitHeightToPage();

    KMXPageState m_state;
    wxString m_page;
    int m_minHeight = 0;
};

} // namespace ovk
