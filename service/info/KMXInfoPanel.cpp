#include "service/info/KMXInfoPanel.h"

#include "instrument/drivers/KMXConfigDevice.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "appbase/WTHtmlText.h"

#include <wx/intl.h>
#include <wx/sizer.h>

namespace ovk {

namespace {

// Characters of a port path on one line of the identity table: what the dialog's default
// width leaves beside the model's picture.
constexpr size_t kPathLineChars = 28;

wxString Row(const wxString& label, const wxString& value)
{
    return "<tr><td><strong>" + label + ":</strong></td><td><strong>" + HtmlEscape(value) + "</strong></td></tr>";
}

// The page breaks lines only at blanks: a port path (a pseudo-terminal's lies deep in a
// temporary folder) would run past the window's right edge. It is broken after its
// separators into lines of at most `width` characters, a longer piece hard at the width.
wxString WrappedPath(const wxString& path, size_t width)
{
    std::vector<wxString> lines(1);
    wxString piece;
    const auto place = [&] {
        if (!lines.back().empty() && lines.back().length() + piece.length() > width)
            lines.emplace_back();
        // Here the line is empty or the piece fits; only a piece wider than a line is cut.
        while (lines.back().length() + piece.length() > width) {
            const size_t room = width - lines.back().length();
            lines.back() += piece.Left(room);
            piece = piece.Mid(room);
            lines.emplace_back();
        }
        lines.back() += piece;
        piece.clear();
    };
    for (wxUniChar c : path) {
        piece += c;
        if (c == '/' || c == '\\' || c == '.' || c == '_' || c == '-' || c == ':')
            place();
    }
    place();
    wxString html;
    for (const wxString& line : lines) {
        if (line.empty())
            continue;
        if (!html.empty())
            html += "<br>";
        html += HtmlEscape(line);
    }
    return html;
}

} // namespace

KMXInfoPanel::KMXInfoPanel(const DeviceData& device, const wxString& archive, wxWindow* parent, wxWindowID id,
                           const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), m_device(device), m_archive(archive)
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    m_html = new KMXHtmlWindow(archive, this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                               "htmlWindow");
    box->Add(m_html, 1, wxEXPAND);
    SetSizer(box);
    // The page window builds the device panel's page on a theme change; this page is shown
    // again after it, in the new colours.
    m_html->Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        event.Skip();
        CallAfter([this] { ShowPage(); });
    });
    BuildPage();
    box->SetSizeHints(this);
}

std::vector<wxString> KMXInfoPanel::SplitAnswer(const wxString& answer)
{
    std::vector<wxString> parts;
    for (wxString part : wxSplit(answer, ';', '\0')) {
        if (part.empty())
            continue;
        part.Replace("\"", "");
        parts.push_back(part);
    }
    return parts;
}

wxString KMXInfoPanel::BuildPageText(const DeviceData& device, const wxString& archive,
                                     const std::vector<int>& channels, const wxString& currentClamps,
                                     const wxString& voltageClamps, const KMXPageTheme& theme)
{
    wxString identity = "<table><tr><font size=+1><td><strong>" + _("Device") + ":</strong></td><td><strong>" +
                        HtmlEscape(device.GetModel()) + "</strong></td></font></tr>";
    identity += Row(_("SerialNo"), device.GetSerialNumber());
    identity += Row(_("Firmware"), device.GetFirmware());
    identity += "<tr><td><strong>" + _("Interface") + ":</strong></td><td><strong>" +
                WrappedPath(device.GetPort(), kPathLineChars) + "</strong></td></tr>";
    if (device.GetInterfaceType() == KMX_IF_SERIAL)
        identity += Row(_("Baudrate"), wxString::Format("%ld", device.GetBaudRate()));
    else if (device.GetInterfaceType() == 1 || device.GetInterfaceType() == 2)
        identity += Row(_("Primary Address"), wxString::Format("%ld", device.GetPrimaryAddress()));
    identity += "<font></table>";

    wxString page = theme.Body(KMXPageTheme::kPlain, wxString()) + "<h5>" + _("Device information") + "</h5>";
    page += "<table><tr><td valign=center><img src=\"" +
            HtmlEscape("file:" + archive + "#zip:" + device.GetModel().Lower() + ".png") +
            "\"></td><td valign=top>" + identity + "</td></tr></table>";

    page += "<h5>" + _("Clamps") + "</h5><table><tr><td nowrap><strong>" + _("Channels") +
            "</strong></td><td nowrap><strong>" + _("Current Clamps") + "</strong></td><td nowrap><strong>" +
            _("Voltage Clamps") + "</strong></td></tr>";
    const std::vector<wxString> current = SplitAnswer(currentClamps);
    const std::vector<wxString> voltage = SplitAnswer(voltageClamps);
    // One row per channel at most: parts beyond the channel list belong to no channel.
    for (size_t i = 0; i < current.size() && i < voltage.size() && i < channels.size(); ++i) {
        page += "<tr><td>" + _("Channel") + wxString::Format(" %d", channels[i]) + "</td><td>" +
                HtmlEscape(current[i]) + "</td><td>" + HtmlEscape(voltage[i]) + "</td></tr>";
    }
    page += "</table></body></html>";
    return page;
}

wxHtmlWindow* KMXInfoPanel::GetHtml() const
{
    return m_html;
}

void KMXInfoPanel::BuildPage()
{
    KMXConfigDevice link(m_device);
    wxString current, voltage;
    std::vector<int> channels;
    if (link.Open() == 0) {
        link.SetLanguage(1);
        link.SendCommand("frmt 0");
        channels = link.GetPowerChannels();
        wxString currentQuery, voltageQuery;
        for (int channel : channels) {
            currentQuery += wxString::Format("%sidni%d?", currentQuery.empty() ? "" : ";", channel);
            voltageQuery += wxString::Format("%sidnu%d?", voltageQuery.empty() ? "" : ";", channel);
        }
        // A failed query leaves the error list in the answer: no clamps are shown for it.
        if (!channels.empty()) {
            if (link.Query(currentQuery, current) != 0)
                current.clear();
            if (link.Query(voltageQuery, voltage) != 0)
                voltage.clear();
        }
        link.Close();
    }
    m_channels = channels;
    m_current = current;
    m_voltage = voltage;
    ShowPage();
}

void KMXInfoPanel::ShowPage()
{
    m_page = BuildPageText(m_device, m_archive, m_channels, m_current, m_voltage, KMXPageTheme::FromSystem());
    m_html->SetPage(m_page);
}

} // namespace ovk
