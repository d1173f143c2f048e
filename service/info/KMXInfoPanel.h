#pragma once

#include "instrument/io/DeviceData.h"
#include "ui/panels/KMXPageTheme.h"

#include <wx/panel.h>

#include <vector>

class wxHtmlWindow;

namespace ovk {

class KMXHtmlWindow;

// The device information page: the model's picture from the resource archive, the
// instrument's identity and interface, and the clamps it has recognised on each power
// channel, asked once over a connection of the panel's own.
class KMXInfoPanel : public wxPanel
{
public:
    KMXInfoPanel(const DeviceData& device, const wxString& archive, wxWindow* parent, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxTAB_TRAVERSAL, const wxString& name = wxString());

    // Asks the instrument and shows the page.
    void BuildPage();
    const wxString& GetPageText() const { return m_page; }
    wxHtmlWindow* GetHtml() const;

    // The page for the identity and the two clamp answers ("idni1?;idni2?..." and
    // "idnu1?;..."): every text from the instrument is escaped.
    // The page's colours are the theme's (those of the controller's own pages).
    static wxString BuildPageText(const DeviceData& device, const wxString& archive, const std::vector<int>& channels,
                                  const wxString& currentClamps, const wxString& voltageClamps,
                                  const KMXPageTheme& theme = KMXPageTheme());
    // An answer's parts between ";", empty ones skipped, double quotes removed.
    static std::vector<wxString> SplitAnswer(const wxString& answer);

private:
    // The page in the theme's colours, again when the theme changes.
    void ShowPage();

    DeviceData m_device;
    wxString m_archive;
    KMXHtmlWindow* m_html = nullptr;
    wxString m_page;
    // What the instrument answered when the page was built: a theme change shows it again
    // without asking the instrument (the controller holds the connection by then).
    std::vector<int> m_channels;
    wxString m_current;
    wxString m_voltage;
};

} // namespace ovk
