/*
 * Turns a small state record into one HTML page and shows it in a window that grows to fit it. The
 * state setters change fields of m_state and end in BuildPage, which has BuildPageText compose the
 * whole page anew and loads it when the text differs from the page shown. FitHeightToPage then
 * adapts the window's least height and lays out its ancestors. Clicks leave as command events
 * through OnLinkClicked and do not change the state here.
 */
#include "ui/panels/KMXHtmlWindow.h"

#include "ui/panels/KMXListBox.h"
#include "ui/panels/WTDeviceEvents.h"
#include "appbase/WTHtmlText.h"

#include <wx/intl.h>

#include <algorithm>

namespace ovk {

namespace {

wxString Bold(const wxString& html)
{
    return "<font size=+1><b>" + html + "</b></font>";
}

wxString Link(const wxString& target, const wxString& text)
{
    return "<a href=" + target + ">" + HtmlEscape(text) + "</a>";
}

// A link, or as many blanks as its text is long, so that hiding the links keeps the page's
// layout.
wxString LinkOrBlanks(bool shown, const wxString& target, const wxString& text)
{
    if (shown)
        return Link(target, text);
    // Ordinary blanks would collapse into one in HTML, hence a non-breaking one for each
    // character: a hidden "setup" leaves five.
    wxString blanks;
    for (size_t i = 0; i < text.length(); ++i)
        blanks += "&nbsp;";
    return blanks;
}

wxString SearchCell(bool shown, const wxString& target, const wxString& text)
{
    return "<tr><td nowrap valign=middle>" + Bold(LinkOrBlanks(shown, target, text)) + "</td></tr>";
}

// The interface type decides the last line: a serial device on COM3 at 9600 gives "COM3, 9600
// baud". A type without a case gives an empty string, and the page then lacks this cell.
wxString Identification(const DeviceData& device, const KMXPageTheme& theme)
{
    wxString where;
    switch (device.GetInterfaceType()) {
    case KMX_IF_SERIAL:
        where = HtmlEscape(device.GetPort()) + ", " + wxString::Format(_("%ld baud"), device.GetParameter());
        break;
    case KMX_IF_GPIB:
    case KMX_IF_GPIB_BUFFERED:
        where = HtmlEscape(device.GetPort()) + ", " + HtmlEscape(_("primary address")) + " " +
                wxString::Format("%ld", device.GetParameter());
        break;
    default:
        return wxString();
    }
    return "<td width=80%><font size=+1 color=\"" + KMXPageTheme::Hex(theme.GetText()) + "\"><b>" +
           HtmlEscape(device.GetModel()) + ", SN: " +
           HtmlEscape(device.GetSerialNumber()) + "<br>Firmware: " + HtmlEscape(device.GetFirmware()) + "<br>" +
           where + "</b></font></td>";
}

} // namespace

KMXHtmlWindow::KMXHtmlWindow(const wxString& archive, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style, const wxString& name)
    : wxHtmlWindow(parent, id, pos, size, style, name)
{
    // The handlers come before the first BuildPage, since SetPage loads the page's pictures from
    // the zip archive while it parses.
    KMXListBox::AddResourceHandlers();
    m_state.archive = archive;
    m_state.theme = KMXPageTheme::FromSystem();
    Bind(wxEVT_SYS_COLOUR_CHANGED, &KMXHtmlWindow::OnSystemColours, this);
    BuildPage();
}

void KMXHtmlWindow::OnSystemColours(wxSysColourChangedEvent& event)
{
    m_state.theme = KMXPageTheme::FromSystem();
    BuildPage();
    event.Skip();
}

void KMXHtmlWindow::SetDevice(const DeviceData& device, bool connected)
{
    m_state.device = device;
    m_state.connected = connected;
    // The problem and the recording belong to what was shown before. The record file must go,
    // because BuildPageText would otherwise put it ahead of the new device.
    m_state.problem.clear();
    m_state.recordFile.clear();
    m_state.recordState = 0;
    BuildPage();
}

void KMXHtmlWindow::SetRecordFile(const wxString& file, int recordState)
{
    m_state.recordFile = file;
    m_state.recordState = recordState;
    BuildPage();
}

void KMXHtmlWindow::SetProblem(const wxString& problem)
{
    m_state.problem = problem;
    BuildPage();
}

void KMXHtmlWindow::SetConnected(bool connected)
{
    m_state.connected = connected;
    if (connected)
        m_state.problem.clear();
    BuildPage();
}

void KMXHtmlWindow::SetRestricted(bool restricted)
{
    m_state.restricted = restricted;
    BuildPage();
}

void KMXHtmlWindow::ShowSearchLink(bool show)
{
    m_state.searchLink = show;
    BuildPage();
}

void KMXHtmlWindow::ShowSearchResults(bool show)
{
    m_state.searchResults = show;
    BuildPage();
}

void KMXHtmlWindow::EnableDeviceLinks(bool enable)
{
    m_state.deviceLinks = enable;
    BuildPage();
}

void KMXHtmlWindow::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    if (GetParent() == nullptr)
        return;
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, 0);
    click.SetString(link.GetHref());
    click.SetEventObject(this);
    QueueUpwards(GetParent()->GetEventHandler(), click);
}

void KMXHtmlWindow::BuildPage()
{
    const wxString page = BuildPageText(m_state);
    if (page == m_page)
        return;
    m_page = page;
    SetPage(m_page);
    FitHeightToPage();
}

void KMXHtmlWindow::FitHeightToPage()
{
    // The page has no scroll bars: it grows to show all of its content (the instrument's links
    // add a row under the picture), never below its minimum.
    const wxHtmlContainerCell* cell = GetInternalRepresentation();
    if (cell == nullptr)
        return;
    // Two pixels are added to the content's height: with a minimum of 100, content of 120 gives
    // 122 and content of 80 gives 100. The height can thus shrink again.
    const int wanted = std::max(m_minHeight, cell->GetHeight() + 2);
    if (wanted == GetMinSize().GetHeight())
        return;
    SetMinSize(wxSize(GetMinSize().GetWidth(), wanted));
    // A new minimum has no effect until the sizers above run again. Each ancestor drops its cached
    // best size before its layout, up to and including the top-level window.
    for (wxWindow* w = GetParent(); w != nullptr; w = w->GetParent()) {
        w->InvalidateBestSize();
        w->Layout();
        if (w->IsTopLevel())
            break;
    }
}

void KMXHtmlWindow::SetMinimumHeight(int height)
{
    m_minHeight = height;
    SetMinSize(wxSize(GetMinSize().GetWidth(), height));
    FitHeightToPage();
}

wxString KMXHtmlWindow::RecordStateText(int recordState)
{
    switch (recordState) {
    case 1: return _("recording to file:");
    case 2: return _("step recording to file:");
    case 3: return _("waiting for start event, recording to file:");
    case 4: return _("viewing recorded file:");
    default: return wxString();
    }
}

// Compared in lower case, so "KMX6" gives "kmx6-4.png" when connected and "kmx6-4off.png" when
// not. The picture for other models has one form, so the connection does not matter there.
wxString KMXHtmlWindow::PictureName(const wxString& model, bool connected)
{
    const wxString lower = model.Lower();
    if (lower != "kmx2" && lower != "kmx6" && lower != "kmx8")
        return "scpidevice-4.png";
    return lower + (connected ? "-4.png" : "-4off.png");
}

wxString KMXHtmlWindow::ResourceSource(const wxString& archive, const wxString& member)
{
    return HtmlEscape("file:" + archive + "#zip:" + member);
}

// Depends on the state passed and the translations alone, which lets BuildPage compare texts to
// see whether anything changed. Body opens the html and body tags, so each branch must close them
// itself.
wxString KMXHtmlWindow::BuildPageText(const KMXPageState& s)
{
    const auto picture = [&s](const wxString& member) { return ResourceSource(s.archive, member); };
    const auto body = [&s](KMXPageTheme::Tint tint, const wxString& background) {
        return s.theme.Body(tint, background);
    };
    if (!s.recordFile.empty()) {
        return body(KMXPageTheme::kRecord, picture("background_ovk_orange.png")) + "<table><tr><td></td><td><img src=\"" +
               picture("binaryfile.png") + "\"></td><td><table><tr><td nowrap>" +
               Bold(HtmlEscape(RecordStateText(s.recordState))) + "</td></tr><tr><td nowrap>" +
               Bold(HtmlEscape(s.recordFile)) + "</td></tr></table></td></tr></table></body></html>";
    }
    if (s.restricted) {
        return body(KMXPageTheme::kPlain, wxString()) + "<table><tr><td nowrap>" + Bold(HtmlEscape(_("Restricted mode"))) +
               "</td></tr><tr><td nowrap>" + HtmlEscape(_("You can only have one Wattora accessing devices")) +
               "</td></tr></table></body></html>";
    }
    if (s.device.IsValid()) {
        wxString image = "<img src=\"" + picture(PictureName(s.device.GetModel(), s.connected)) + "\">";
        if (s.connected && s.deviceLinks)
            image = "<a href=kmx://info>" + image + "</a>";
        // Without the instrument's links their row stays, blank: the page keeps its height, so
        // the launcher below does not move under the pointer when the links come or go.
        const wxString links = s.connected ? LinkOrBlanks(s.deviceLinks, "kmx://setup", _("setup"))
                                           : LinkOrBlanks(s.deviceLinks, "kmx://reconnect", _("connect"));
        const wxString instrument = "<table><tr><td align=center>" + image + "</td></tr><tr><td align=center nowrap>" +
                                    Bold(links) + "</td></tr></table>";
        // One flag shows or blanks both links, while searchResults only picks the wording and
        // target of the second: hide while the list is unfolded, show while it is folded.
        const wxString search =
            "<table>" + SearchCell(s.searchLink, "kmx://search", _("search for devices")) +
            (s.searchResults ? SearchCell(s.searchLink, "kmx://hidesearch", _("hide search results"))
                             : SearchCell(s.searchLink, "kmx://showsearch", _("show search results"))) +
            "</table>";
        return body(s.connected ? KMXPageTheme::kConnected : KMXPageTheme::kDisconnected,
                    picture(s.connected ? "background_ovk_green.png" : "background_ovk_grey.png")) +
               "<table width=100%><tr><td>" + instrument + "</td>" + Identification(s.device, s.theme) + "<td>" +
               search + "</td></tr></table>" +
               (s.connected || s.problem.empty() ? wxString() : Bold(HtmlEscape(s.problem))) + "</body></html>";
    }
    // With no valid device the search link is there whatever searchLink says, and a problem text
    // is left out.
    return body(KMXPageTheme::kDisconnected, picture("background_ovk_grey.png")) + Bold(Link("kmx://search", _("search for KMX devices"))) +
           "</body></html>";
}

} // namespace ovk
