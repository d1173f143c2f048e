#pragma once

#include "core/WTPluginDescription.h"
#include "ui/panels/KMXPageTheme.h"

#include <wx/panel.h>

#include <vector>

namespace ovk {

class WTHtmlWindow;

// The plug-in launcher: an HTML page with one entry per installed plug-in program, two to a
// row, each with its icon as the start link, its name in bold and its description below, and
// the maker's logo at the end. A click on an entry reaches the main frame as a
// WTEVT_HTML_LINK_CLICKED event "kmx://plugins/start?<program>". Names, descriptions and paths
// come from the packages and are escaped; the program path in the link is percent-encoded,
// so the link carries it back exactly.
class WTPluginPanel : public wxPanel
{
public:
    WTPluginPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                  const wxString& name = wxPanelNameStr);
    ~WTPluginPanel() override;

    // The resource archive of the logo (default "dist/kmxlistbox.rsc").
    void SetResourceArchive(const wxString& archive);
    // Appends a copy and rebuilds the page.
    void AddPlugin(const WTPluginDescription& description);
    void BuildPage();

    const std::vector<WTPluginDescription>& GetDescriptions() const { return m_descriptions; }
    WTHtmlWindow* GetHtmlView() const { return m_html; }
    const wxString& GetPageText() const { return m_page; }

    // In the theme's colours (the system's for the panel's own page).
    static wxString BuildPageText(const std::vector<WTPluginDescription>& descriptions, const wxString& archive,
                                  const KMXPageTheme& theme = KMXPageTheme());
    // The start link of a program: "kmx://plugins/start?" and the path, with every character
    // that could end the attribute or change the link's meaning percent-encoded.
    static wxString StartLink(const wxString& programPath);

private:
    void OnSystemColours(wxSysColourChangedEvent& event);

    WTHtmlWindow* m_html = nullptr;
    KMXPageTheme m_theme;
    std::vector<WTPluginDescription> m_descriptions;
    wxString m_archive = "dist/kmxlistbox.rsc";
    wxString m_page;
};

} // namespace ovk
