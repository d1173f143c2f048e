/*
 * Turns a list of plug-in descriptions into one HTML page and shows it. A new description, another
 * archive or changed system colours first update their member, then BuildPage makes the whole text
 * anew, keeps it in m_page and hands it to the view. BuildPageText and StartLink work from their
 * arguments alone, so they need no window.
 */
#include "ui/panels/WTPluginPanel.h"

#include "ui/panels/KMXHtmlWindow.h"
#include "ui/panels/KMXListBox.h"
#include "appbase/WTHtmlText.h"
#include "ui/panels/WTHtmlWindow.h"

#include <wx/sizer.h>

namespace ovk {

WTPluginPanel::WTPluginPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
    KMXListBox::AddResourceHandlers();
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_html = new WTHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxHW_DEFAULT_STYLE | wxHW_NO_SELECTION, "wthtmlwindow");
    box->Add(m_html, 1, wxEXPAND);
    SetSizer(box);
    if (size != wxDefaultSize)
        SetSize(size);
    box->SetSizeHints(this);
    // The theme has to be read before the first BuildPage, which takes its colours from m_theme.
    m_theme = KMXPageTheme::FromSystem();
    Bind(wxEVT_SYS_COLOUR_CHANGED, &WTPluginPanel::OnSystemColours, this);
    BuildPage();
}

void WTPluginPanel::OnSystemColours(wxSysColourChangedEvent& event)
{
    m_theme = KMXPageTheme::FromSystem();
    BuildPage();
    // Skipping lets the default handling of the colour change go on.
    event.Skip();
}

WTPluginPanel::~WTPluginPanel() = default;

void WTPluginPanel::SetResourceArchive(const wxString& archive)
{
    m_archive = archive;
    BuildPage();
}

void WTPluginPanel::AddPlugin(const WTPluginDescription& description)
{
    m_descriptions.push_back(description);
    BuildPage();
}

wxString WTPluginPanel::StartLink(const wxString& programPath)
{
    wxString link = "kmx://plugins/start?";
    for (wxUniChar c : programPath) {
        const wxUint32 v = c.GetValue();
        if (v <= 0x20 || v == 0x7F || v == '%' || v == '"' || v == '\'' || v == '<' || v == '>' || v == '&' ||
            v == '#' || v == '?')
            link += wxString::Format("%%%02X", static_cast<unsigned>(v));
        else
            link += c;
    }
    return link;
}

wxString WTPluginPanel::BuildPageText(const std::vector<WTPluginDescription>& descriptions, const wxString& archive,
                                      const KMXPageTheme& theme)
{
    wxString page = theme.Body(KMXPageTheme::kPlain, wxString()) + "<table width=100%>";
    for (size_t i = 0; i < descriptions.size(); ++i) {
        const WTPluginDescription& d = descriptions[i];
        if (i % 2 == 0)
            page += "<tr>";
        // The name starts the plug-in as the icon does: it is what a user reads and aims at.
        const wxString anchor = "<a href=\"" + HtmlEscape(StartLink(d.programPath)) + "\">";
        // Icon and name sit in separate cells, so each gets its own copy of the anchor.
        page += "<td width=50% valign=bottom align=left><table cellspacing=1 cellpadding=1 width=100%><tr><td>" +
                anchor + "<img src=\"" + HtmlEscape(d.iconPath) + "\"></a></td><td valign=top width=100%>" +
                anchor + "<strong>" + HtmlEscape(d.name) + "</strong></a><br>" + HtmlEscape(d.description) +
                "</td></tr></table></td>";
        // Closes the row after its second cell, or after the last entry: of three entries, index 2
        // opens a second row and closes it with a single cell.
        if (i % 2 == 1 || i + 1 == descriptions.size())
            page += "</tr>";
    }
    page += "<tr><td colspan=2><hr noshade size=2 width=100% color=\"" + KMXPageTheme::Hex(theme.GetLink()) +
            "\"></td></tr>";
    page += "<tr><td colspan=2 align=right><img src=\"" + KMXHtmlWindow::ResourceSource(archive, "ovklogo.png") +
            "\"></td></tr>";
    page += "</table></body></html>";
    return page;
}

void WTPluginPanel::BuildPage()
{
    m_page = BuildPageText(m_descriptions, m_archive, m_theme);
    m_html->SetPage(m_page);
}

} // namespace ovk
