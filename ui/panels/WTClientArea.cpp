#include "ui/panels/WTClientArea.h"

#include "core/WTAppContext.h"
#include "instrument/OVKEvent.h"
#include "ui/panels/DevicePanel.h"
#include "ui/panels/KMXHtmlWindow.h"
#include "ui/WTApp.h"
#include "ui/panels/WTDeviceEvents.h"
#include "ui/panels/WTExpander.h"
#include "appbase/WTHtmlText.h"
#include "ui/panels/WTHtmlWindow.h"
#include "ui/WTLog.h"
#include "ui/panels/WTPluginPanel.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>

#include <charconv>

namespace ovk {

namespace {

// Counted from 0, so the frame's status bar needs at least two fields; GetStatusText and
// SetStatusText check this.
constexpr int kStatusField = 1;

} // namespace

WTClientArea::WTClientArea(wxWindow* parent, bool restricted)
    : WTBubbleArea(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER | wxTAB_TRAVERSAL, "panel")
{
    auto* box = new wxBoxSizer(wxVERTICAL);
    const wxString archive = ResourceArchive();
    if (restricted) {
        m_devicePanel = new DevicePanel(DeviceData(), archive, this, kDevicePanelId, wxDefaultPosition,
                                        wxDefaultSize, wxTAB_TRAVERSAL, "devicepanel");
        m_devicePanel->SetRecordFile(wxString(), 0);
        m_devicePanel->SetRestricted(true);
    } else {
        // A recording named on the command line is what the panel shows, not the last device;
        // a project names its own instrument, so the stored one is only a hint.
        const auto* app = dynamic_cast<const WTApp*>(wxTheApp);
        DeviceData device;
        // Without a WTApp, as when another application object hosts the window, the stored device
        // is used as it is. With a recording named, the device stays the default one.
        if (app == nullptr || !app->IsRecordingNamed())
            device = ReadDeviceParams();
        if (app != nullptr && app->IsProjectNamed())
            device.Invalidate();
        m_devicePanel = new DevicePanel(device, archive, this, kDevicePanelId, wxDefaultPosition, wxDefaultSize,
                                        wxTAB_TRAVERSAL, "devicepanel");
    }
    // Proportion 0 keeps the panel at its own height; the expander below gets 1 and takes what is
    // left.
    box->Add(m_devicePanel, 0, wxEXPAND);

    m_expander = new WTExpander(this, wxID_ANY);
    m_pluginPanel = new WTPluginPanel(m_expander, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                      wxString());
    m_pluginPanel->SetMinSize(wxSize(-1, kPluginPanelHeight));
    m_pluginPanel->SetResourceArchive(archive);
    m_expander->SetPanel(m_pluginPanel);
    box->Add(m_expander, 1, wxEXPAND);

    Bind(OVKEVT_DEVICE_FOUND, &WTClientArea::OnDeviceFound, this);
    Bind(OVKEVT_PROGRESS, &WTClientArea::OnSearchProgress, this);
    Bind(OVKEVT_SEARCH_COMPLETE, &WTClientArea::OnSearchComplete, this);
    Bind(OVKEVT_THREAD_END, &WTClientArea::OnSearchEnd, this);
    Bind(wxEVT_HTML_LINK_CLICKED, &WTClientArea::OnBubbleLink, this);
    SetSizer(box);
    Layout();
    // Comes last, since the commands work on the panels created above.
    RegisterTestCommands();
}

WTClientArea::~WTClientArea() = default;

DeviceData WTClientArea::ReadDeviceParams()
{
    wxString idn;
    wxString port;
    long type = KMX_IF_NONE;
    long baud = -1;
    // Get(false) does not create a configuration when there is none. A missing entry leaves its
    // variable alone, so the defaults above, KMX_IF_NONE and -1, reach the description.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->Read("/device/params/idn", &idn);
        config->Read("/device/params/type", &type);
        config->Read("/device/params/port", &port);
        config->Read("/device/params/baud", &baud);
    }
    return DeviceData(idn, port, baud, static_cast<int>(type));
}

wxString WTClientArea::ResourceArchive()
{
    return WTAppContext::Get().GetExecutableDir() + "/dist/kmxlistbox.rsc";
}

// The model must match exactly, case included. An unknown model gets 0 for both, so OnDeviceFound
// raises neither complaint for a firmware of 0 or more.
void WTClientArea::FirmwareOf(const wxString& model, double& least, double& recommended)
{
    struct Row
    {
        const char* model;
        double least;
        double recommended;
    };
    static const Row kRows[] = {{"KMX2", 3.125, 3.131}, {"KMX6", 2.111, 2.119}, {"KMX8", 4.066, 4.075}};
    least = 0;
    recommended = 0;
    for (const Row& row : kRows) {
        if (model == row.model) {
            least = row.least;
            recommended = row.recommended;
        }
    }
}

// from_chars reads a point as the decimal sign under any locale but skips no leading blanks, hence
// the strip. It stops at the first character that does not fit: "3.131b" gives 3.131. Text without
// a leading number gives 0, which counts as older than the least version of each known model.
double WTClientArea::ParseFirmware(const wxString& text)
{
    const std::string s = text.Strip(wxString::both).ToStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

void WTClientArea::ExpandPluginPanel()
{
    m_expander->Expand(true);
}

void WTClientArea::CollapsePluginPanel()
{
    // Folded for a start, the window keeps the height the user gave it.
    m_expander->Expand(false, false);
}

bool WTClientArea::IsPluginPanelExpanded() const
{
    return m_expander->IsExpanded();
}

wxString WTClientArea::GetStatusText() const
{
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(const_cast<WTClientArea*>(this)));
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    return bar && bar->GetFieldsCount() > kStatusField ? bar->GetStatusText(kStatusField) : wxString();
}

void WTClientArea::SetStatusText(const wxString& text)
{
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (bar && bar->GetFieldsCount() > kStatusField)
        bar->SetStatusText(text, kStatusField);
}

void WTClientArea::OnSearchProgress(OVKEvent&)
{
    const wxString searching = _("Searching for devices");
    wxString text = GetStatusText();
    // The text in the bar is the only memory of the progress: the first event writes it and the
    // next ones append a point each, so three events give "Searching for devices..". If other text
    // has replaced it, the count starts anew.
    if (!text.Contains(searching))
        text = searching;
    else
        text += ".";
    SetStatusText(text);
}

void WTClientArea::OnSearchEnd(OVKEvent& event)
{
    // The search thread's end (tag 0); a probe thread's end (tag 1) changes nothing.
    if (event.GetTag() < 1)
        SetStatusText(wxString());
}

void WTClientArea::OnSearchComplete(OVKEvent& event)
{
    SetStatusText(wxString());
    const int found = event.GetCode();
    // A search that found nothing turns the panel's search on again; with one or more devices it
    // is left as it is.
    if (found < 1)
        m_devicePanel->EnableSearch(true);
    WTLog::Message(SearchOutcomeText(found));
}

void WTClientArea::OnDeviceFound(OVKEvent& event)
{
    const DeviceData device = event.GetDeviceData();
    WTLog::Message(_("Found device: ") + HtmlEscape(device.ToString()));
    double least = 0;
    double recommended = 0;
    FirmwareOf(device.GetModel(), least, recommended);
    // A KMX2 with 3.128 passes the least 3.125 but not the recommended 3.131, so it gets the
    // warning alone; with 3.100 it gets the box and the warning, as the two checks are
    // independent.
    const double firmware = ParseFirmware(device.GetFirmware());
    if (least > firmware) {
        // A modal box shows plain text: the description goes in as it is.
        WTLog::ErrorBox(wxString::Format(_("The detected device: %s needs at least a firmware of version %.3lf or "
                                           "higher. Please load an up-to-date version from the OVK website."),
                                         device.ToString(), least));
    }
    if (recommended > firmware) {
        WTLog::Warning(wxString::Format(_("For the detected device: %s we recommend a newer firmware of version "
                                          "%.3lf or higher. To use all features of this Wattora version, please "
                                          "load an up-to-date version from the OVK website."),
                                        HtmlEscape(device.ToString()), recommended));
    }
}

void WTClientArea::OnBubbleLink(wxHtmlLinkEvent& event)
{
    HandleLink(event.GetLinkInfo().GetHref());
}

void WTClientArea::HandleLink(const wxString& link)
{
    if (m_devicePanel->HandleLink(link))
        return;
    if (link.StartsWith("kmx://")) {
        wxCommandEvent click(WTEVT_HTML_LINK_CLICKED, 0);
        click.SetString(link);
        click.SetEventObject(this);
        QueueUpwards(GetParent() ? GetParent()->GetEventHandler() : nullptr, click);
    } else if (link.StartsWith("help://")) {
        // The controller has no help pages yet; the link is taken, not followed.
        WTLog::Debug(wxString::Format(_("No help is available for '%s'."), link.Mid(7).Strip(wxString::both)));
    }
}

wxString WTClientArea::DescribeState() const
{
    wxString state;
    state << "devicetext=" << m_devicePanel->GetStateText() << "\n";
    // The NUL as last argument turns off wxJoin's escaping, so a link shows as it is even if it
    // holds the separator.
    state << "devicelinks=" << wxJoin(ListHtmlLinks(*m_devicePanel->GetPage()), ' ', '\0') << "\n";
    state << "devicelist=" << (m_devicePanel->IsSearchListShown() ? 1 : 0) << "\n";
    for (const DeviceData& found : m_devicePanel->GetFoundDevices())
        state << "found=" << found.GetIdnString() << " " << found.GetPort() << " " << found.GetParameter() << "\n";
    state << "expanded=" << (IsPluginPanelExpanded() ? 1 : 0) << "\n";
    state << "expander=" << m_expander->GetHeaderText() << "\n";
    for (const WTPluginDescription& d : m_pluginPanel->GetDescriptions())
        state << "launcher=" << d.name << "\t" << d.description << "\n";
    state << "launcherlinks=" << wxJoin(ListHtmlLinks(*m_pluginPanel->GetHtmlView()), '\t', '\0') << "\n";
    return state;
}

void WTClientArea::RegisterTestCommands()
{
    if (!WTTestHooks::IsActive())
        return;
    // "clicklink device|launcher <target>": a click on that link of the page as shown.
    WTTestHooks::AddCommand("clicklink", [this](const wxString& rest) {
        const wxString which = rest.BeforeFirst(' ');
        const wxString target = rest.AfterFirst(' ').Strip(wxString::both);
        // Any word but "device" selects the launcher. The casts give both branches the common base
        // type that the conditional needs.
        wxHtmlWindow* view = which == "device" ? static_cast<wxHtmlWindow*>(m_devicePanel->GetPage())
                                               : static_cast<wxHtmlWindow*>(m_pluginPanel->GetHtmlView());
        WTTestHooks::Report("clicklink", ClickHtmlLink(*view, target) ? "1" : "0");
    });
    // "screenshotall <path>": a PNG of the whole screen (the plug-ins' windows included).
    WTTestHooks::AddCommand("screenshotall", [](const wxString& path) {
        wxScreenDC screen;
        const wxSize size = screen.GetSize();
        wxBitmap bitmap(size.x, size.y);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        // The bitmap must be released from the memory context before it is saved.
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(path.Strip(wxString::both), wxBITMAP_TYPE_PNG);
        WTTestHooks::Report("screenshotall", path.Strip(wxString::both));
    });
    // "movetop <x> <y>": moves the main frame (as the user would drag it).
    WTTestHooks::AddCommand("movetop", [this](const wxString& rest) {
        long x = 0;
        long y = 0;
        // Both numbers must parse, otherwise the frame stays where it is.
        if (rest.BeforeFirst(' ').ToLong(&x) && rest.AfterFirst(' ').ToLong(&y))
            wxGetTopLevelParent(this)->Move(static_cast<int>(x), static_cast<int>(y));
    });
    // "expander": a click on the expander's header strip.
    WTTestHooks::AddCommand("expander", [this](const wxString&) {
        // ProcessEvent runs the handler at once, so the expander has reacted before the command
        // returns.
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(5, 1));
        down.SetEventObject(m_expander);
        m_expander->GetEventHandler()->ProcessEvent(down);
    });
}

} // namespace ovk
